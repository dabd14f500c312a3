/*
 * Turns pointer events into card state. Opening and closing share one timer, so each new request
 * replaces the pending one, and entering the card simply cancels the close. The static s_active
 * links the instances: show() closes an unpinned rival but gives way to a pinned one.
 */
#include "core/ui/HoverCardState.h"

namespace pellum::ui {

HoverCardState::HoverCardState(QObject* parent)
    : QObject(parent)
{
}

HoverCardState::~HoverCardState()
{
    m_timer.cancel();
    // Other instances follow this pointer, so it must not outlive the object.
    if (s_active == this)
        s_active = nullptr;
}

void HoverCardState::scheduleOpen()
{
    m_timer.cancel();
    if (m_shown)
        return;
    if (s_active && s_active != this && s_active->m_pinned)
        return;
    m_timer.start(std::chrono::milliseconds(m_openDelay), [this] { show(); });
}

void HoverCardState::scheduleClose()
{
    m_timer.cancel();
    if (!m_pinned)
        m_timer.start(std::chrono::milliseconds(m_closeDelay), [this] { close(); });
}

void HoverCardState::show()
{
    m_timer.cancel();
    if (m_shown)
        return;
    if (s_active && s_active != this) {
        if (s_active->m_pinned)
            return;
        s_active->close();
    }
    // Set before the signals, so their handlers already see this card as active().
    s_active = this;
    emit aboutToShow();
    setShown(true);
}

void HoverCardState::close()
{
    m_timer.cancel();
    writePinned(false);
    if (s_active == this)
        s_active = nullptr;
    setShown(false);
}

void HoverCardState::anchorTapped()
{
    if (!m_pinOnTap)
        return;
    if (m_shown && m_pinned) {
        close();
        return;
    }
    // show() would refuse while another card is pinned, so a tap closes that card first. If this
    // card is already open from hovering, show() only cancels its pending close.
    if (s_active && s_active != this)
        s_active->close();
    writePinned(true);
    show();
}

void HoverCardState::anchorPressed()
{
    if (!m_pinOnTap)
        close();
}

void HoverCardState::outsidePressed()
{
    if (m_pinned)
        close();
}

void HoverCardState::setPinned(bool pinned)
{
    writePinned(pinned);
    if (!pinned)
        scheduleClose();
}

void HoverCardState::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit shownChanged();
}

void HoverCardState::writePinned(bool pinned)
{
    if (m_pinned == pinned)
        return;
    m_pinned = pinned;
    emit pinnedChanged();
}

} // namespace pellum::ui
