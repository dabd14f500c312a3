/*
 * Draws three decorations for Qt Quick: a mask as a scene graph texture, and a wavy rule and a
 * concave corner through QPainter. In each, a setter ignores an equal value and otherwise stores
 * it, notifies and schedules a repaint. The mask's shapes are kept without the item's size, which
 * is added when they are read for painting.
 */
#include "features/assistant/CutoutLayerItems.h"

#include <QtGui/QPainter>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGSimpleTextureNode>
#include <QtQuick/QSGTexture>

#include <cmath>

namespace pellum::assistant {

CutoutMaskItem::CutoutMaskItem(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

QVariantList CutoutMaskItem::cutouts() const
{
    QVariantList out;
    for (const QPointF& point : m_shapes.cutouts)
        out << point;
    return out;
}

// All the shape setters come through here, so they share one equality check and one signal. An
// equal value neither notifies nor repaints.
template<typename T>
void CutoutMaskItem::set(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    emit shapesChanged();
    update();
}

void CutoutMaskItem::setCutouts(const QVariantList& points)
{
    // Converting first lets the centres be compared by value and in order: a new list holding the
    // same points changes nothing.
    std::vector<QPointF> centres;
    for (const QVariant& point : points)
        centres.push_back(point.toPointF());
    set(m_shapes.cutouts, centres);
}

void CutoutMaskItem::setCutoutRadius(qreal value) { set(m_shapes.cutoutRadius, value); }
void CutoutMaskItem::setCutoutCornerRadius(qreal value) { set(m_shapes.cutoutCornerRadius, value); }
void CutoutMaskItem::setHole(const QRectF& value) { set(m_shapes.hole, value); }
void CutoutMaskItem::setHoleCornerRadius(qreal value) { set(m_shapes.holeCornerRadius, value); }
void CutoutMaskItem::setHoleStrength(qreal value) { set(m_shapes.holeStrength, value); }
void CutoutMaskItem::setFeather(qreal value) { set(m_shapes.feather, value); }
void CutoutMaskItem::setSteps(int value) { set(m_shapes.steps, value); }
void CutoutMaskItem::setStrength(qreal value) { set(m_shapes.opacity, value); }

CutoutShapes CutoutMaskItem::shapes() const
{
    CutoutShapes shapes = m_shapes;
    shapes.size = size();
    return shapes;
}

void CutoutMaskItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move leaves the mask as it is, since the shapes hold only the size of the item.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode* CutoutMaskItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGSimpleTextureNode*>(old);
    if (!window() || width() <= 0 || height() <= 0) {
        delete node;
        // The texture goes with the node, so the count is reset to a value no mask has; a later
        // node then uploads even if the mask itself was not made again.
        m_uploaded = -1;
        return nullptr;
    }
    // This call may make a new mask and so raise made(), which is why it comes before the
    // comparison with the uploaded count.
    const QImage& image = m_mask.image(shapes());
    if (!node) {
        node = new QSGSimpleTextureNode;
        // The node owns its texture, so replacing the texture or deleting the node frees the old
        // one.
        node->setOwnsTexture(true);
        m_uploaded = -1;
    }
    // Upload only a mask that was made again.
    if (m_uploaded != m_mask.made()) {
        node->setTexture(window()->createTextureFromImage(image));
        m_uploaded = m_mask.made();
    }
    node->setRect(QRectF(0, 0, image.width(), image.height()));
    return node;
}

WavePainter::WavePainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void WavePainter::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

// The y axis points down, so the first side of -1 bends upwards. A width of 20 gives segments
// ending at 9, 18 and 20, the last one cut short but with its control point just as far from the
// middle. A quadratic curve reaches half way to its control point, so the line strays 0.9 from the
// middle, not 1.8.
QPainterPath WavePainter::path(const QSizeF& size)
{
    const qreal middle = size.height() / 2;
    QPainterPath wave(QPointF(0, middle));
    qreal x = 0;
    qreal side = -1;
    while (x < size.width()) {
        const qreal end = std::min(size.width(), x + kSegment);
        wave.quadTo(QPointF((x + end) / 2, middle + side * kAmplitude), QPointF(end, middle));
        side = -side;
        x = end;
    }
    return wave;
}

void WavePainter::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, 1);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path(size()));
}

FilletPainter::FilletPainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void FilletPainter::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit changed();
    update();
}

void FilletPainter::setDiscLeft(bool left)
{
    if (m_left == left)
        return;
    m_left = left;
    emit changed();
    update();
}

// The radius is the width alone. In a box of 10 by 10 with the disc on the left, the sliver around
// the bottom-right corner stays filled; in a taller box, everything below y = 10 is filled too.
QPainterPath FilletPainter::path(const QSizeF& size, bool left)
{
    QPainterPath box;
    box.addRect(QRectF(QPointF(0, 0), size));
    const qreal r = size.width();
    QPainterPath disc;
    disc.addEllipse(QPointF(left ? 0 : size.width(), 0), r, r);
    return box.subtracted(disc);
}

void FilletPainter::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path(size(), m_left), m_color);
}

} // namespace pellum::assistant
