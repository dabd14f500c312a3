#include "features/chat/message_views/SwipeToReplyGesture.h"

#include <algorithm>
#include <cmath>

namespace pellum::chatui {

namespace {

double bezier(double a, double b, double s)
{
    // One coordinate of a cubic Bézier from 0 to 1 with inner control values a and b.
    const double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}

} // namespace

void SwipeToReplyGesture::start(QPointF global)
{
    m_start = global;
    m_claimed = m_rejected = m_triggered = false;
}

SwipeToReplyGesture::Update SwipeToReplyGesture::update(QPointF global)
{
    Update result;
    if (m_rejected)
        return result;
    const double dx = (global.x() - m_start.x()) * m_sign;
    const double dy = global.y() - m_start.y();
    if (!m_claimed) {
        if (std::abs(dx) < kSlop && std::abs(dy) < kSlop)
            return result;
        if (std::abs(dy) > 2 * std::abs(dx)) {
            m_rejected = true;
            return result;
        }
        if (!(std::abs(dx) > 2 * std::abs(dy)))
            return result;
        m_claimed = true;
        result.claimedNow = true;
    }
    m_offset = offsetFor(dx);
    if (!m_triggered && m_offset >= kTrigger) {
        m_triggered = true;
        result.replyNow = true;
    }
    return result;
}

bool SwipeToReplyGesture::end()
{
    m_claimed = m_rejected = m_triggered = false;
    return m_offset != 0;
}

bool SwipeToReplyGesture::springTo(double seconds, double from)
{
    m_offset = springPosition(from, seconds);
    // Settled once it stays within a fraction of a pixel of its place.
    if (seconds > 0.05 && std::abs(m_offset) < 0.1 && std::abs(springPosition(from, seconds + 0.016) - m_offset) < 0.05) {
        m_offset = 0;
        return false;
    }
    return true;
}

double SwipeToReplyGesture::offsetFor(double dx)
{
    const double e = dx - kSlop;
    const double t = std::clamp(e / kTravel, 0.0, 1.0);
    double offset = kMaxOffset * easeOutCubic(t);
    if (e > kTravel)
        offset += kResistance * (e - kTravel) / ((e - kTravel) + kResistanceHalf);
    return offset;
}

double SwipeToReplyGesture::easeOutCubic(double t)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    // Find the curve parameter whose x is t (x grows monotonically), then read y there.
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        (bezier(0.215, 0.355, s) < t ? lo : hi) = s;
    }
    return bezier(0.61, 1.0, s);
}

double SwipeToReplyGesture::springPosition(double from, double t)
{
    // Under-damped: x'' + 20x' + 500x = 0, x(0) = from, x'(0) = 0.
    constexpr double kDecay = 10;  // damping / (2 × mass)
    constexpr double kOmega = 20;  // sqrt(stiffness / mass − decay²)
    return std::exp(-kDecay * t) * (from * std::cos(kOmega * t) + (kDecay * from / kOmega) * std::sin(kOmega * t));
}

} // namespace pellum::chatui
