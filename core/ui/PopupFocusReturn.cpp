#include "core/ui/PopupFocusReturn.h"

#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace pellum::ui {

void PopupFocusReturn::setWindow(QQuickWindow* window)
{
    if (m_window == window)
        return;
    QObject::disconnect(m_watch);
    m_window = window;
    m_last = window ? window->activeFocusItem() : nullptr;
    hold(nullptr);
    if (window)
        m_watch = connect(window, &QQuickWindow::activeFocusItemChanged, this, &PopupFocusReturn::focusMoved);
    emit windowChanged();
}

void PopupFocusReturn::focusMoved()
{
    QQuickItem* const now = m_window->activeFocusItem();
    QQuickItem* const before = m_last;
    m_last = now;
    if (now && inOverlay(now)) {
        // From a page into a popup; a move between popups keeps the first control.
        if (before && !inOverlay(before) && !isRoot(before))
            hold(before);
        return;
    }
    if (!now || isRoot(now)) {
        // The window let the keyboard go to another one: the popup keeps its place, and
        // gets the focus again when the window comes back.
        if (!m_window->isActive())
            return;
        QQuickItem* const back = m_held;
        hold(nullptr);
        if (back && back->isVisible() && back->isEnabled() && back->window() == m_window)
            back->forceActiveFocus(Qt::PopupFocusReason);
        return;
    }
    // The focus is on a page's control again: whoever put it there, it stays.
    hold(nullptr);
}

void PopupFocusReturn::hold(QQuickItem* item)
{
    if (m_held == item)
        return;
    m_held = item;
    emit heldChanged();
}

bool PopupFocusReturn::inOverlay(const QQuickItem* item) const
{
    // The overlay's class is not public; its name is stable across Qt 6.
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (at->inherits("QQuickOverlay"))
            return true;
    }
    return false;
}

bool PopupFocusReturn::isRoot(const QQuickItem* item) const
{
    return m_window && item == m_window->contentItem();
}

} // namespace pellum::ui
