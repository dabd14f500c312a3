/*
 * Draws a dashed rounded outline along the item's bounds. paint() and dashCount() build the same
 * outline from the current size and radius and leave the measuring to DashedOutline, so the count
 * agrees with what is drawn.
 */
#include "core/painting/DashedBorderItem.h"

#include "core/painting/DashedOutline.h"
#include "core/painting/SmoothPath.h"

#include <QtGui/QPainter>

namespace pellum::painting {

namespace {
QPainterPath outline(const QRectF& rect, qreal radius)
{
    return SmoothPath::roundedRect(rect, {radius, radius, radius, radius});
}
} // namespace

DashedBorderItem::DashedBorderItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The properties bound straight to members emit this signal when written too, so one
    // connection repaints for all of them.
    connect(this, &DashedBorderItem::appearanceChanged, this, [this] { update(); });
}

void DashedBorderItem::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit appearanceChanged();
}

int DashedBorderItem::dashCount() const
{
    const QRectF rect(0, 0, width(), height());
    if (rect.isEmpty())
        return 0;
    return int(DashedOutline::intervals(DashedOutline::length(DashedOutline::flatten(outline(rect, m_radius))), m_dash,
                                        m_gap)
                   .size());
}

void DashedBorderItem::paint(QPainter* painter)
{
    const QRectF rect(0, 0, width(), height());
    if (rect.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_stroke);
    // Qt's default square cap would lengthen each dash by half the stroke at both ends: with dash
    // 5, gap 3 and stroke 1, dashes would look 6 long and gaps 2.
    pen.setCapStyle(Qt::FlatCap);
    painter->setPen(pen);
    for (const QPolygonF& dash : DashedOutline::dashes(outline(rect, m_radius), m_dash, m_gap))
        painter->drawPolyline(dash);
}

} // namespace pellum::painting
