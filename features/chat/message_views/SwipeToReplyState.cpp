/*
 * Connects the drag maths to QML: pointer positions go into the gesture, and its answers come out
 * as signals. A drag runs from dragStart() through dragUpdate() to dragEnd(), after which a timer
 * calls springStep() until the row is at rest. offsetChanged also announces claimed, springing and
 * translation, so it is emitted even when the offset itself stayed the same.
 */
#include "features/chat/message_views/SwipeToReplyState.h"

namespace pellum::chatui {

SwipeToReplyState::SwipeToReplyState(QObject* parent) : QObject(parent)
{
    m_spring.setInterval(16);
    // The time comes from the clock and not from counting ticks, so late ticks do not slow the
    // spring.
    connect(&m_spring, &QTimer::timeout, this, [this] { springStep(double(m_clock.elapsed()) / 1000.0); });
}

void SwipeToReplyState::setRightToLeft(bool rightToLeft)
{
    if (rightToLeft == m_rightToLeft)
        return;
    m_rightToLeft = rightToLeft;
    m_gesture.setRightToLeft(rightToLeft);
    emit rightToLeftChanged();
    emit offsetChanged();
}

void SwipeToReplyState::dragStart(double x, double y)
{
    m_spring.stop();
    m_gesture.start({x, y});
    emit offsetChanged();
}

void SwipeToReplyState::dragUpdate(double x, double y)
{
    const auto update = m_gesture.update({x, y});
    if (update.claimedNow)
        emit haptic(QStringLiteral("selectionClick"));
    emit offsetChanged();
    if (update.replyNow) {
        emit haptic(QStringLiteral("mediumImpact"));
        emit replyRequested();
    }
}

void SwipeToReplyState::dragEnd()
{
    if (m_gesture.end()) {
        // end() clears the flags but keeps the offset, so this is still the place of release.
        m_springFrom = m_gesture.offset();
        m_clock.start();
        m_spring.start();
    }
    emit offsetChanged();
}

void SwipeToReplyState::springStep(double seconds)
{
    // Stopping comes before the signal, so that springing already reads false when QML looks.
    if (!m_gesture.springTo(seconds, m_springFrom))
        m_spring.stop();
    emit offsetChanged();
}

} // namespace pellum::chatui
