#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

namespace pellum::chat {

//! Every chat list row is exactly this many logical pixels high; the list view, the
//! room tile, the placeholder row and the controller's window arithmetic all use it.
inline constexpr double kChatRowExtent = 78.0;

//! \brief A range of list rows, start included, end excluded.
struct RowWindow
{
    int start = 0;
    int end = 0;
    bool operator==(const RowWindow&) const = default;
};

//! \brief How many rows to read ahead of and behind the rows on screen.
struct HydrationMargins
{
    int before = 0;
    int after = 0;
    bool operator==(const HydrationMargins&) const = default;
};

//! Rounds to the nearest integer, halves away from zero.
inline int roundHalfAway(double value)
{
    return static_cast<int>(std::round(value));
}

//! The overscan in rows: 10 before the view has told its height, otherwise twice the
//! rows of the viewport, but at least 25.
inline int overscanRows(double viewportHeight)
{
    if (viewportHeight == 0)
        return 10;
    const int rows = roundHalfAway(viewportHeight / kChatRowExtent * 2);
    return rows < 25 ? 25 : rows;
}

//! The margins for a scroll speed of \a velocity rows per second (positive down the list):
//! the direction of travel gets the overscan plus a speed bonus, the other side a short
//! margin; a list at rest gets the overscan on both sides.
inline HydrationMargins hydrationMargins(double viewportHeight, double velocity)
{
    const int d = overscanRows(viewportHeight);
    const int bonus = std::min(d, roundHalfAway(std::abs(velocity) / 5));
    const int shortMargin = roundHalfAway(0.4 * d);
    if (velocity > 1)
        return {shortMargin, d + bonus};
    if (velocity < -1)
        return {d + bonus, shortMargin};
    return {d, d};
}

//! The rows on screen for a scroll offset and a viewport height.
inline RowWindow visibleRows(double offset, double viewportHeight)
{
    return {static_cast<int>(std::floor(offset / kChatRowExtent)),
            static_cast<int>(std::ceil((offset + viewportHeight) / kChatRowExtent))};
}

//! \brief The smoothed scroll speed of the list, in rows per second, from the window
//! starts that the view reports and when they were seen.
class ScrollVelocity
{
public:
    //! Takes the start of a new window seen at \a nowMs (milliseconds of any clock that
    //! only moves forward). Samples less than 1 or more than 499 ms apart reset the speed.
    void sample(int start, long long nowMs)
    {
        if (!m_last) {
            m_velocity = 0;
        } else {
            const long long dt = nowMs - m_last->timeMs;
            if (dt < 1 || dt > 499)
                m_velocity = 0;
            else
                m_velocity = 0.6 * m_velocity + 0.4 * ((start - m_last->start) * 1000.0 / static_cast<double>(dt));
        }
        m_last = Sample{start, nowMs};
    }

    double rowsPerSecond() const { return m_velocity; }

private:
    struct Sample
    {
        int start;
        long long timeMs;
    };
    double m_velocity = 0;
    std::optional<Sample> m_last;
};

} // namespace pellum::chat
