/*
 * Computes where a popover panel goes and how it looks during its motion, from the sizes and
 * positions passed in. anchoredRect puts a panel of known size at given edge distances, while
 * triggerPlacement picks a side of a trigger and also decides the panel's size. anchored and
 * placeBesideTrigger wrap these two for QML, where insets and anchors travel as rectangles.
 */
#include "core/ui/PopoverLayout.h"

#include <QtCore/QVariantMap>

#include <algorithm>
#include <cmath>

namespace pellum::ui {
namespace {

qreal cubicOut(qreal t)
{
    const qreal u = 1 - t;
    return 1 - u * u * u;
}

// QML passes the four insets as a rectangle: x left, y top, width right, height bottom.
QMarginsF marginsOf(const QRectF& r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

// Free space on each side after safe insets and spacing, negative when there is none; full is the
// usable window height, for panels beside the trigger.
struct Room
{
    qreal below, above, right, left, full;
};

} // namespace

QRectF PopoverLayout::anchoredRect(QSizeF area, QSizeF panel, Anchor anchor, bool rightToLeft, QMarginsF safe,
                                   bool anchorFromBottom)
{
    // A panel larger than the area is shrunk to fit, but never below zero.
    const qreal maxW = std::max<qreal>(0, area.width() - 2 * kMargin - safe.left() - safe.right());
    const qreal maxH = std::max<qreal>(0, area.height() - 2 * kMargin - safe.top() - safe.bottom());
    const qreal w = std::min(panel.width(), maxW);
    const qreal h = std::min(panel.height(), maxH);

    qreal y = anchorFromBottom ? anchor.top - h : anchor.top;
    qreal x = 0;
    // The larger side distance decides, and the panel aligns to the opposite, nearer edge: in an
    // area 400 wide, left 300 and right 20 put a panel 100 wide at x 280, before the margins are
    // applied.
    const bool alignRight = anchor.left > anchor.right || (anchor.left == anchor.right && rightToLeft);
    x = alignRight ? area.width() - anchor.right - w : anchor.left;

    // The left and top margins win when the panel is larger than the area.
    const qreal left = kMargin + safe.left();
    const qreal right = area.width() - kMargin - safe.right();
    const qreal top = kMargin + safe.top();
    const qreal bottom = area.height() - kMargin - safe.bottom();
    if (x < left)
        x = left;
    else if (x + w > right)
        x = right - w;
    if (y < top)
        y = top;
    else if (y + h > bottom)
        y = bottom - h;
    return {x, y, w, h};
}

PopoverLayout::Placement PopoverLayout::triggerPlacement(QSizeF window, QMarginsF safe, QRectF trigger)
{
    const qreal W = window.width(), H = window.height();
    const qreal ax = trigger.x(), ay = trigger.y(), aw = trigger.width(), ah = trigger.height();
    const qreal w = std::min(std::clamp(aw, kMinWidth, kMaxWidth), W - safe.left() - safe.right() - 16);
    const qreal need = std::min(1.2 * w, kMinWidth);
    const Room room{H - (ay + ah) - safe.bottom() - kSpacing, ay - safe.top() - kSpacing,
                    W - (ax + aw) - safe.right() - kSpacing, ax - safe.left() - kSpacing,
                    H - safe.top() - safe.bottom() - 16};

    Side side = Below;
    // Below and above are preferred while they offer 280; then a side with enough width, and after
    // that a vertical side down to 200. With 250 below, 100 above and enough width just at the
    // right, the panel goes right.
    if (room.below >= 280)
        side = Below;
    else if (room.above >= 280)
        side = Above;
    else if (room.right >= need && room.right >= room.left)
        side = Right;
    else if (room.left >= need)
        side = Left;
    else if (room.below >= 200)
        side = Below;
    else if (room.above >= 200)
        side = Above;
    else {
        // The side with the most room; on a tie the later of below, above, right, left.
        const std::pair<Side, qreal> sides[] = {{Below, room.below}, {Above, room.above}, {Right, room.right},
                                                {Left, room.left}};
        qreal best = sides[0].second;
        for (const auto& [s, r] : sides) {
            if (r >= best) {
                best = r;
                side = s;
            }
        }
    }
    // Below and above, the gap limits the height; beside the trigger the whole usable window
    // height does.
    const qreal sideRoom = side == Below ? room.below : side == Above ? room.above : room.full;
    const qreal h = std::min(kMaxHeight, sideRoom);

    qreal x = 0, y = 0;
    switch (side) {
    case Above:
        y = ay - h - kSpacing;
        x = ax + (aw - w) / 2;
        break;
    case Right:
        x = ax + aw + kSpacing;
        y = ay + (ah - h) / 2;
        break;
    case Left:
        x = ax - w - kSpacing;
        y = ay + (ah - h) / 2;
        break;
    default:
        y = ay + ah + kSpacing;
        x = ax + (aw - w) / 2;
        break;
    }
    // The outer max makes the left and top limits win when both cannot hold.
    x = std::max(safe.left() + kSpacing, std::min(x, W - w - safe.right() - kSpacing));
    y = std::max(safe.top() + kSpacing, std::min(y, H - h - safe.bottom() - kSpacing));

    // Pulling the panel back into the window can push it over the trigger. It is then moved off
    // along the other axis if it fits there, and otherwise left where it is; side keeps its value.
    const bool overlaps = x + w > ax && x < ax + aw && y + h > ay && y < ay + ah;
    if (overlaps && (side == Below || side == Above)) {
        if (ax + aw + kSpacing + w <= W - safe.right() - kSpacing)
            x = ax + aw + kSpacing;
        else if (ax - kSpacing - w >= safe.left() + kSpacing)
            x = ax - kSpacing - w;
    } else if (overlaps) {
        if (ay + ah + kSpacing + h <= H - safe.bottom() - kSpacing)
            y = ay + ah + kSpacing;
        else if (ay - kSpacing - h >= safe.top() + kSpacing)
            y = ay - kSpacing - h;
    }

    // Relative to the panel: the middle of the edge that faces the trigger on the chosen side.
    QPointF origin;
    switch (side) {
    case Above: origin = {w / 2, h}; break;
    case Left: origin = {w, h / 2}; break;
    case Right: origin = {0, h / 2}; break;
    default: origin = {w / 2, 0}; break;
    }
    return {side, QRectF(x, y, w, h), origin};
}

QPointF PopoverLayout::anchoredMotion(qreal t, bool forward)
{
    t = std::clamp<qreal>(t, 0, 1);
    // As t falls from 1 while closing, p stays at 1 until two thirds. At t 0.2, p is 0.3, which
    // gives opacity 0.5 and scale about 0.966.
    const qreal p = forward ? cubicOut(t) : std::min<qreal>(1, t / (2.0 / 3.0));
    const qreal opacity = std::min<qreal>(1, p / 0.6);
    const qreal scale = 0.9 + 0.1 * cubicOut(p);
    return {opacity, scale};
}

QRectF PopoverLayout::anchored(QSizeF area, QSizeF panel, QRectF d, bool rightToLeft, QRectF safeArea,
                               bool anchorFromBottom) const
{
    // d is not a real rectangle: its four numbers fill the anchor's fields in order.
    return anchoredRect(area, panel, Anchor{d.x(), d.y(), d.width(), d.height()}, rightToLeft, marginsOf(safeArea),
                        anchorFromBottom);
}

QVariantMap PopoverLayout::placeBesideTrigger(QSizeF window, QRectF safeArea, QRectF trigger) const
{
    const Placement p = triggerPlacement(window, marginsOf(safeArea), trigger);
    return {{QStringLiteral("side"), static_cast<int>(p.side)},
            {QStringLiteral("x"), p.rect.x()},
            {QStringLiteral("y"), p.rect.y()},
            {QStringLiteral("width"), p.rect.width()},
            {QStringLiteral("height"), p.rect.height()},
            {QStringLiteral("originX"), p.origin.x()},
            {QStringLiteral("originY"), p.origin.y()}};
}

qreal PopoverLayout::easeOutCubic(qreal t) const
{
    return cubicOut(std::clamp<qreal>(t, 0, 1));
}

} // namespace pellum::ui
