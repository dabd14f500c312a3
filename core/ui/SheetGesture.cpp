/*
 * Turns pointer input on a sheet into changes of its size and, on release, into a snap animation
 * or a dismissal. The first pointer down becomes the active one; its moves resize the sheet or are
 * left to the inner list, and pointerUp hands the measured velocity to SheetSnap::decide. Sizes
 * are fractions of the available height, while drags are in position units with y growing
 * downwards, so a positive drag shrinks the sheet.
 */
#include "core/ui/SheetGesture.h"

#include <algorithm>
#include <cmath>

namespace pellum::ui {

namespace {

constexpr qreal kEpsilon = 0.001;
constexpr qreal kFlingVelocity = 600;
constexpr qreal kCloseDrag = 40;
// Velocity comes from the last stretch of the movement, not from the whole drag.
constexpr qint64 kVelocityWindowMs = 100;

} // namespace

SheetSnap SheetSnap::decide(const SheetSettings& settings, qreal size, qreal velocity, qreal accumulatedDrag)
{
    std::vector<qreal> stops{settings.minSize};
    stops.insert(stops.end(), settings.snapSizes.begin(), settings.snapSizes.end());
    stops.push_back(settings.maxSize);
    // The loops below depend on ascending order, and the snap sizes may come in any order.
    std::sort(stops.begin(), stops.end());

    qreal target = 0;
    if (velocity > kFlingVelocity) {
        target = settings.minSize;
        // The last stop below the size wins, which is the next one down: with stops 0.25, 0.5 and
        // 1, a downward fling at 0.7 targets 0.5.
        for (qreal stop : stops)
            if (stop < size - kEpsilon)
                target = stop;
    } else if (velocity < -kFlingVelocity) {
        target = settings.maxSize;
        // Runs from the largest stop down, so the last match is the nearest stop above the size.
        for (auto it = stops.rbegin(); it != stops.rend(); ++it)
            if (*it > size + kEpsilon)
                target = *it;
    } else {
        target = stops.front();
        // A stop must be clearly nearer to replace the target, so a tie keeps the smaller one:
        // 0.75 between 0.5 and 1 goes to 0.5.
        for (qreal stop : stops)
            if (std::abs(stop - size) < std::abs(target - size) - 1e-9)
                target = stop;
    }
    // A slow release counts as closing after a net downward drag of more than 40, but not while
    // the pointer is moving up.
    const bool closingIntent = velocity > kFlingVelocity || (velocity >= 0 && accumulatedDrag > kCloseDrag);
    const bool atMinWithClose = target == settings.minSize && settings.closeOnMinExtent;

    SheetSnap snap;
    snap.target = target;
    if (std::abs(target - size) < kEpsilon) {
        snap.close = atMinWithClose && closingIntent;
        return snap;
    }
    if (atMinWithClose) {
        if (closingIntent) {
            snap.close = true;
            return snap;
        }
        // The sheet is to rest at its minimum. Without this flag, sizeChanged would dismiss it on
        // arrival there.
        snap.suppressCloseAtMin = true;
    }
    snap.animate = true;
    // The time grows with the distance: from 0.7 to 0.5 it is 300 * (0.2 + 0.5) = 210 ms.
    snap.durationMs = static_cast<int>(std::clamp(std::round(300 * (std::abs(target - size) + 0.5)), 150.0, 450.0));
    return snap;
}

void SheetGesture::Tracker::add(qint64 timeMs, QPointF position)
{
    last = position;
    samples.push_back({timeMs, position.y()});
    // Two samples are kept whatever their age, since velocity needs a pair to measure between.
    while (samples.size() > 2 && samples.front().timeMs < timeMs - kVelocityWindowMs)
        samples.erase(samples.begin());
}

qreal SheetGesture::Tracker::velocity() const
{
    if (samples.size() < 2)
        return 0;
    const qint64 span = samples.back().timeMs - samples.front().timeMs;
    if (span <= 0)
        return 0;
    // Gives units per second: 60 units down in 50 ms is 1200, which is a fling.
    return (samples.back().y - samples.front().y) * 1000.0 / static_cast<qreal>(span);
}

SheetGesture::SheetGesture(SheetExtent& extent, SheetInnerList* list)
    : m_extent(extent)
    , m_list(list)
{
}

void SheetGesture::pointerDown(int id, QPointF position, qint64 timeMs, Area area)
{
    Tracker tracker;
    tracker.add(timeMs, position);
    m_trackers[id] = tracker;
    // Further pointers are tracked but neither drive the sheet nor reset the gesture in progress.
    if (m_active)
        return;
    m_active = id;
    // Fixed for the whole gesture, so a change of the available height does not alter the drag's
    // scale midway.
    m_gestureHeight = m_availableHeight;
    m_dragging = false;
    m_suppressCloseAtMin = false;
    m_accumulated = 0;
    if (area == Area::Content) {
        // Not redrawn: the list must stay able to take this gesture.
        m_innerLocked = false;
        if (m_list)
            m_list->setLocked(false);
        m_expandedByGesture = false;
    }
}

bool SheetGesture::pointerMove(int id, QPointF position, qint64 timeMs, Area area)
{
    auto it = m_trackers.find(id);
    if (it == m_trackers.end())
        return false;
    // Must be taken before add overwrites the last position. Ignored moves are recorded too, so
    // the sheet does not jump by their sum later.
    const QPointF delta = position - it->second.last;
    it->second.add(timeMs, position);
    if (m_active != id || !m_extent.isAttached() || m_gestureHeight <= 0)
        return false;
    const qreal dx = delta.x();
    const qreal dy = delta.y();
    // Mostly horizontal moves are not taken: (10, 4) is refused, (10, 5) goes on.
    if (std::abs(dx) > 2 * std::abs(dy))
        return false;
    m_accumulated += dy;
    if (area == Area::Handle)
        return moveSheetBy(dy);
    return moveContent(dy);
}

bool SheetGesture::moveContent(qreal dy)
{
    if (dy > 0) {
        // Pulling down moves the sheet once the list is at its top; a missing list, or one without
        // a single position, counts as being there.
        const bool atTop = !m_list || !m_list->hasSinglePosition() || m_list->offset() <= m_list->minOffset() + kEpsilon;
        if (!atTop)
            return false;
        setInnerLocked(true);
        return moveSheetBy(dy);
    }
    if (dy < 0) {
        // At full size an upward move belongs to the list. The result is true only if this gesture
        // moved the sheet up earlier; otherwise the move is reported as not taken.
        if (m_extent.size() >= m_settings.maxSize - kEpsilon) {
            setInnerLocked(false);
            m_dragging = false;
            // The list never received this gesture, so it is scrolled on its behalf.
            if (m_expandedByGesture && m_list && m_list->hasSinglePosition())
                m_list->setOffset(std::clamp(m_list->offset() - dy, m_list->minOffset(), m_list->maxOffset()));
            return m_expandedByGesture;
        }
        setInnerLocked(true);
        m_expandedByGesture = true;
        return moveSheetBy(dy);
    }
    return false;
}

bool SheetGesture::moveSheetBy(qreal dy)
{
    // Dragging down 80 at a height of 800 takes a size of 0.6 to 0.5. The callers rely on
    // pointerMove having refused heights of 0 or less.
    const qreal next = std::clamp(m_extent.size() - dy / m_gestureHeight, m_settings.minSize, m_settings.maxSize);
    m_extent.jumpTo(next);
    m_dragging = true;
    return true;
}

void SheetGesture::pointerUp(int id, QPointF position, qint64 timeMs, Area area)
{
    auto it = m_trackers.find(id);
    if (it != m_trackers.end())
        it->second.add(timeMs, position);
    if (m_active == id) {
        const qreal velocity = it != m_trackers.end() ? it->second.velocity() : 0;
        if (m_dragging && m_settings.snap)
            snapWith(velocity);
        m_dragging = false;
        m_active.reset();
        if (area == Area::Content)
            setInnerLocked(false);
    }
    m_trackers.erase(id);
}

void SheetGesture::pointerCancel(int id, Area area)
{
    // Unlike pointerUp, a cancel does not snap, so the sheet stays at the size of the last move.
    if (m_active == id) {
        m_dragging = false;
        m_active.reset();
        if (area == Area::Content)
            setInnerLocked(false);
    }
    m_trackers.erase(id);
}

void SheetGesture::snapWith(qreal velocity)
{
    if (!m_extent.isAttached())
        return;
    const SheetSnap snap = SheetSnap::decide(m_settings, m_extent.size(), velocity, m_accumulated);
    if (snap.close) {
        close();
        return;
    }
    // Stays set until a new active pointer goes down.
    if (snap.suppressCloseAtMin)
        m_suppressCloseAtMin = true;
    if (snap.animate)
        m_extent.animateTo(snap.target, snap.durationMs);
}

void SheetGesture::sizeChanged(qreal size)
{
    if (m_settings.closeOnMinExtent && !m_suppressCloseAtMin && size <= m_settings.minSize + 1e-9)
        close();
}

void SheetGesture::close()
{
    // A release and a size change may both ask to close; the extent is dismissed once.
    if (m_dismissed)
        return;
    m_dismissed = true;
    m_extent.dismiss();
}

void SheetGesture::setInnerLocked(bool locked)
{
    if (m_innerLocked == locked)
        return;
    m_innerLocked = locked;
    if (m_list)
        m_list->setLocked(locked);
}

} // namespace pellum::ui
