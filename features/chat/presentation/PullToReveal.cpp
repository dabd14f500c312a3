/*
 * Turns a drag's callbacks into a clamped pull distance and, when the drag stops, into a usage
 * count, a snap-back and at most one request to open the search. Moves and ends do nothing unless
 * a drag has started at the top.
 */
#include "features/chat/presentation/PullToReveal.h"

#include "features/chat/presentation/ChatUsage.h"

#include <QtCore/QMetaObject>

#include <algorithm>

namespace pellum::chat {

PullToReveal::PullToReveal(QObject* parent) : QObject(parent) {}

PullToReveal::PullToReveal(ChatUsage& usage, QObject* parent) : QObject(parent), m_usage(&usage) {}

void PullToReveal::setPull(double pull)
{
    if (m_pull == pull)
        return;
    m_pull = pull;
    emit pullChanged();
}

void PullToReveal::setDragging(bool dragging)
{
    if (m_dragging == dragging)
        return;
    m_dragging = dragging;
    emit draggingChanged();
}

void PullToReveal::dragStarted(bool atTop)
{
    if (!atTop)
        return;
    emit stopSnapBack();
    m_revealed = false;
    setDragging(true);
}

void PullToReveal::dragMoved(double distance)
{
    if (m_dragging)
        setPull(std::clamp(distance, 0.0, kMaxPull));
}

void PullToReveal::leftTop()
{
    if (m_dragging)
        endDrag();
}

void PullToReveal::dragEnded()
{
    if (m_dragging)
        endDrag();
}

void PullToReveal::endDrag()
{
    // Cleared first, so a dragEnded that follows leftTop finds no drag and neither counts nor
    // snaps back again.
    setDragging(false);
    const bool reveal = m_pull >= kThreshold && !m_revealed;
    if (reveal)
        m_revealed = true;
    ChatUsage* usage = ChatUsage::of(this, m_usage);
    if (usage && m_pull >= kMinCounted)
        usage->searchPulled(reveal);
    // Comes after both reads of m_pull, because the snap-back animation writes it through setPull.
    emit snapBack();
    if (reveal)
        QMetaObject::invokeMethod(this, &PullToReveal::revealRequested, Qt::QueuedConnection);
}

} // namespace pellum::chat
