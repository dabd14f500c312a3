/*
 * Computes the card's corner from sizes alone: a preferred spot, the opposite one if that does not
 * fit, then a clamp to the overlay's margins.
 */
#include "core/ui/HoverCardLayout.h"

#include <algorithm>

namespace pellum::ui {

qreal HoverCardLayout::maxCardHeight(qreal overlayHeight, qreal maxHeight)
{
    return std::max<qreal>(0, std::min(overlayHeight - 2 * kEdgeMargin, maxHeight));
}

QPointF HoverCardLayout::place(QSizeF overlay, QSizeF cardSize, QRectF anchor, Placement placement, bool rightToLeft)
{
    const qreal cw = cardSize.width();
    const qreal ch = cardSize.height();
    const qreal maxX = overlay.width() - cw - kEdgeMargin;
    const qreal maxY = overlay.height() - ch - kEdgeMargin;
    qreal x = 0;
    qreal y = 0;
    if (placement == Side) {
        const qreal after = anchor.right() + kSideGap;
        const qreal before = anchor.left() - kSideGap - cw;
        const qreal preferred = rightToLeft ? before : after;
        const qreal fallback = rightToLeft ? after : before;
        // In a 400 wide overlay, a 200 wide card beside an anchor spanning 250 to 300 would start
        // at 308, past maxX 192, so it goes to 42. The fallback is not tested; the clamp corrects
        // it.
        x = preferred >= kEdgeMargin && preferred <= maxX ? preferred : fallback;
        y = anchor.top();
    } else {
        // The card's reading-start edge lines up with the anchor's.
        x = rightToLeft ? anchor.right() - cw : anchor.left();
        y = anchor.bottom() + kBelowGap;
        const qreal above = anchor.top() - kBelowGap - ch;
        if (y > maxY && above >= kEdgeMargin)
            y = above;
    }
    // For a card larger than the overlay maxX drops below the margin; the inner max keeps the
    // clamp's bounds in order.
    x = std::clamp(x, kEdgeMargin, std::max(maxX, kEdgeMargin));
    y = std::clamp(y, kEdgeMargin, std::max(maxY, kEdgeMargin));
    return {x, y};
}

} // namespace pellum::ui
