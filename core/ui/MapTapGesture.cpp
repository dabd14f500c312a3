/*
 * Runs a small state machine over press, move and release. A first tap is held back as pending
 * while a timer runs; a second press in time and close by consumes it, otherwise flushPendingTap
 * reports it. Since a scheduled callback is not cancelled, m_tapGeneration is raised whenever a
 * pending tap is created, consumed or reported, and an outdated callback sees a different number
 * and does nothing.
 */
#include "core/ui/MapTapGesture.h"

#include "core/async/Clock.h"

#include <QtCore/QLineF>
#include <QtCore/QPointer>

namespace pellum::ui {

namespace {

qint64 nowMs()
{
    return async::Clock::now().count();
}

} // namespace

void MapTapGesture::setDoubleTapEnabled(bool enabled)
{
    if (m_doubleTapEnabled == enabled)
        return;
    m_doubleTapEnabled = enabled;
    // With double taps off there is nothing left to wait for, so a held tap is reported at once.
    if (!enabled)
        flushPendingTap();
    emit doubleTapEnabledChanged();
}

void MapTapGesture::setState(State state)
{
    // SecondDown and ZoomDragging both count as a second press, so moving between them emits no
    // signal.
    const bool wasDown = secondPressDown();
    m_state = state;
    if (wasDown != secondPressDown())
        emit secondPressDownChanged();
}

bool MapTapGesture::pendingTapStillOpen(QPointF at) const
{
    // The time runs from the first tap's release. A press exactly 300 ms later is too late, while
    // one exactly 100 pixels away still counts.
    return m_hasPendingTap && nowMs() - m_pendingTapTimeMs < kDoubleTapIntervalMs
        && QLineF(m_pendingTapAt, at).length() <= kDoubleTapSlop;
}

void MapTapGesture::flushPendingTap()
{
    if (!m_hasPendingTap)
        return;
    // Cleared before the signal, so a slot that calls back into this object can't report the same
    // tap twice.
    m_hasPendingTap = false;
    ++m_tapGeneration;
    emit tapped(m_pendingTapAt.x(), m_pendingTapAt.y());
}

void MapTapGesture::press(qreal x, qreal y)
{
    const QPointF at(x, y);
    m_pressAt = at;
    m_last = at;
    m_zoomedSoFar = 0;
    if (m_doubleTapEnabled && pendingTapStillOpen(at)) {
        m_hasPendingTap = false;
        ++m_tapGeneration;
        setState(State::SecondDown);
        return;
    }
    // A pending tap that is too old or too far away is a tap of its own and must go out before
    // release overwrites it.
    flushPendingTap();
    setState(State::FirstDown);
}

void MapTapGesture::move(qreal x, qreal y)
{
    m_last = QPointF(x, y);
    const qreal travelled = QLineF(m_pressAt, m_last).length();
    switch (m_state) {
    case State::FirstDown:
        if (travelled > kTouchSlop)
            setState(State::Dragging);
        break;
    case State::SecondDown:
        if (travelled > kTouchSlop)
            setState(State::ZoomDragging);
        else
            break;
        // The move that crosses the slop already zooms, by the whole distance since the press.
        [[fallthrough]];
    case State::ZoomDragging: {
        const qreal total = (m_last.y() - m_pressAt.y()) / kPixelsPerZoomLevel;
        // Only the change since the last report is emitted: with a press at y 200, moves to 250
        // and 300 give 0.5 and 0.5.
        const qreal delta = total - m_zoomedSoFar;
        m_zoomedSoFar = total;
        if (delta != 0)
            emit zoomDragged(delta, m_pressAt.x(), m_pressAt.y());
        break;
    }
    case State::Idle:
    case State::Dragging:
        break;
    }
}

void MapTapGesture::release()
{
    const State ended = m_state;
    // Set before any tap signal, so slots already see secondPressDown as false.
    setState(State::Idle);
    if (ended == State::SecondDown) {
        emit doubleTapped(m_pressAt.x(), m_pressAt.y());
        return;
    }
    if (ended != State::FirstDown)
        return;
    if (!m_doubleTapEnabled) {
        emit tapped(m_pressAt.x(), m_pressAt.y());
        return;
    }
    m_hasPendingTap = true;
    m_pendingTapAt = m_pressAt;
    m_pendingTapTimeMs = nowMs();
    const quint64 generation = ++m_tapGeneration;
    QPointer<MapTapGesture> self(this);
    async::Clock::schedule(async::Clock::Duration(kDoubleTapIntervalMs), [self, generation] {
        if (self && self->m_tapGeneration == generation)
            self->flushPendingTap();
    });
}

void MapTapGesture::cancel()
{
    // A release that follows finds Idle and reports nothing.
    setState(State::Idle);
}

} // namespace pellum::ui
