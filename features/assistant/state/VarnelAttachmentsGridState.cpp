/*
 * Drives a stack of cards between a compact strip and an expanded grid from one linear progress
 * value in 0 to 1. toggle() sets the target and starts the timer, and tick() moves the progress by
 * elapsed time until it meets the target. Opacities and slides are computed from that progress on
 * request, so progressChanged tells views to read them again.
 */
#include "features/assistant/state/VarnelAttachmentsGridState.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QPointF>

#include <algorithm>

namespace pellum::assistant {

namespace {

constexpr async::Clock::Duration kFrame{16};

QEasingCurve bezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Qt starts the spline at (0, 0) itself and needs its last point at (1, 1), so only the two
    // control points vary.
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

} // namespace

VarnelAttachmentsGridState::VarnelAttachmentsGridState(QObject* parent) : QObject(parent) {}

void VarnelAttachmentsGridState::setCount(int count)
{
    count = std::max(0, count);
    if (count == m_count)
        return;
    m_count = count;
    // A list of another length gets animations of its own; one of the same length keeps them.
    m_animatedCount = count;
    emit countChanged();
    // Card fades and slides depend on the count too, so views must read them again even though the
    // progress stands still.
    emit progressChanged();
}

int VarnelAttachmentsGridState::shownCount() const
{
    return m_count <= 4 ? m_count : 3;
}

int VarnelAttachmentsGridState::overflow() const
{
    return m_count <= 4 ? 0 : m_count - 3;
}

double VarnelAttachmentsGridState::stripWidth() const
{
    // Four messages give 4 * 24 + 42 = 138; six show three cards and the box, 3 * 24 + 84 = 156.
    return shownCount() * kStep + (overflow() > 0 ? 84 : 42);
}

double VarnelAttachmentsGridState::cardEnd(int index) const
{
    return (index + (overflow() > 0 ? 1 : 0)) * kStep;
}

double VarnelAttachmentsGridState::interval(double t, double begin, double end)
{
    // Testing both ends first also keeps an empty interval from dividing by zero.
    if (t <= begin)
        return 0;
    if (t >= end)
        return 1;
    return (t - begin) / (end - begin);
}

double VarnelAttachmentsGridState::easeOut(double x)
{
    static const QEasingCurve curve = bezier(QPointF(0, 0), QPointF(0.58, 1));
    return curve.valueForProgress(x);
}

double VarnelAttachmentsGridState::easeOutCubic(double x)
{
    static const QEasingCurve curve = bezier(QPointF(0.215, 0.61), QPointF(0.355, 1));
    return curve.valueForProgress(x);
}

double VarnelAttachmentsGridState::compactOpacity() const
{
    return easeOut(interval(1 - m_progress, 0.6, 1.0));
}

double VarnelAttachmentsGridState::expandedOpacity() const
{
    return m_expanded ? easeOut(interval(m_progress, 0.0, 0.5)) : easeOut(interval(m_progress, 0.5, 1.0));
}

double VarnelAttachmentsGridState::cardOpacity(int index) const
{
    if (index < 0 || index >= m_animatedCount)
        return 1;
    // Later cards start later, each over 0.6 of the progress: card 2 of 4 has share 0.5 and fades
    // from 0.2 to 0.8.
    const double share = double(index) / m_animatedCount;
    return easeOut(interval(m_progress, 0.4 * share, std::min(1.0, 0.6 + 0.4 * share)));
}

double VarnelAttachmentsGridState::cardSlide(int index) const
{
    if (index < 0 || index >= m_animatedCount)
        return 0;
    const double share = double(index) / m_animatedCount;
    return 0.25 * (1 - easeOutCubic(interval(m_progress, 0.35 * share, std::min(1.0, 0.55 + 0.35 * share))));
}

void VarnelAttachmentsGridState::toggle()
{
    if (m_expanded) {
        m_expanded = false;
        m_target = 0;
    } else {
        m_expanded = true;
        m_showExpanded = true;
        m_target = 1;
    }
    emit stateChanged();
    emit progressChanged();
    // Restarts the time base, so the time spent at rest does not count as one large first step.
    m_lastTick = async::Clock::now();
    // A pending tick carries on towards the new target; a second start is not needed.
    if (!m_timer.isPending())
        m_timer.start(kFrame, [this] { tick(); });
}

void VarnelAttachmentsGridState::tick()
{
    const async::Clock::Duration now = async::Clock::now();
    const double step = double((now - m_lastTick).count()) / double(kDuration.count());
    m_lastTick = now;
    // A 16 ms frame adds 16 / 480, about 0.033. The clamp lands exactly on the target, which the
    // comparison below relies on to stop.
    m_progress = m_target > m_progress ? std::min(m_target, m_progress + step) : std::max(m_target, m_progress - step);
    emit progressChanged();
    if (m_progress != m_target) {
        m_timer.start(kFrame, [this] { tick(); });
        return;
    }
    // At rest: fully expanded keeps the expanded view, back at 0 brings the compact one.
    const bool shown = m_progress >= 1;
    if (shown != m_showExpanded) {
        m_showExpanded = shown;
        emit stateChanged();
    }
}

} // namespace pellum::assistant
