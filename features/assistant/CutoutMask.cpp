#include "features/assistant/CutoutMask.h"

#include "core/painting/SmoothPath.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace pellum::assistant {

namespace {

int side(qreal length)
{
    return std::clamp(static_cast<int>(std::ceil(length)), 1, CutoutMask::kMaxSide);
}

//! One soft cutout of \a rect: in a layer of its own, bands growing out by the feather,
//! each fainter than the one inside it, then the shape itself at full strength.
void drawSoftCutout(QPainter& target, const QRectF& rect, qreal cornerRadius, qreal strength, const CutoutShapes& shapes)
{
    const qreal feather = shapes.feather;
    const QRectF area = rect.adjusted(-feather, -feather, feather, feather);
    const QRect pixels = area.toAlignedRect();
    if (pixels.isEmpty())
        return;
    QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-pixels.topLeft());
        painter.setPen(Qt::NoPen);
        const qreal a = shapes.opacity * strength;
        const auto shape = [&](qreal grow) {
            return painting::SmoothPath::toPath(rect.adjusted(-grow, -grow, grow, grow),
                                                painting::SmoothBorderRadius::uniform(cornerRadius + grow));
        };
        // Each band replaces the wider one under it, so the strength rises steadily from the
        // feather's outer edge to the shape; bands blended over each other would add up to
        // a ring stronger than the cutout itself.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const int steps = std::max(1, shapes.steps);
        for (int n = steps; n >= 1; --n) {
            const qreal t = static_cast<qreal>(n) / steps;
            painter.fillPath(shape(t * feather), QColor::fromRgbF(0, 0, 0, static_cast<float>((1 - t) * a)));
        }
        painter.fillPath(shape(0), QColor::fromRgbF(0, 0, 0, static_cast<float>(a)));
    }
    target.drawImage(pixels.topLeft(), layer);
}

} // namespace

bool CutoutShapes::sameMaskAs(const CutoutShapes& other) const
{
    return size == other.size && cutouts == other.cutouts && cutoutRadius == other.cutoutRadius && hole == other.hole
           && holeStrength == other.holeStrength;
}

QImage CutoutMask::make(const CutoutShapes& shapes)
{
    QImage mask(side(shapes.size.width()), side(shapes.size.height()), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter painter(&mask);
    for (const QPointF& centre : shapes.cutouts) {
        const qreal r = shapes.cutoutRadius;
        drawSoftCutout(painter, QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), shapes.cutoutCornerRadius, 1, shapes);
    }
    const QRectF& hole = shapes.hole;
    if (hole.left() < hole.right() && hole.top() < hole.bottom() && shapes.holeStrength > 0)
        drawSoftCutout(painter, hole, shapes.holeCornerRadius, std::min<qreal>(1, shapes.holeStrength), shapes);
    return mask;
}

const QImage& CutoutMask::image(const CutoutShapes& shapes)
{
    if (m_image.isNull() || !shapes.sameMaskAs(m_shapes)) {
        m_image = QImage();
        m_image = make(shapes);
        m_shapes = shapes;
        ++m_made;
    }
    return m_image;
}

} // namespace pellum::assistant
