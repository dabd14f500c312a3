/*
 * Paints the held image so it fills the item at its own aspect ratio, cutting the overflow equally
 * from both ends of the longer direction.
 */
#include "core/ui/CoverImage.h"

#include <QtGui/QPainter>

namespace pellum::ui {

CoverImage::CoverImage(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
}

void CoverImage::setImage(const QImage& image)
{
    m_image = image;
    emit imageChanged();
    update();
}

void CoverImage::paint(QPainter* painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const QSizeF target = size();
    // A 400x200 image in a 100x100 item scales to 200x100; sx and sy are then 2 and crop is (100,
    // 0, 200, 200) in image pixels.
    const QSizeF source = QSizeF(m_image.size()).scaled(target, Qt::KeepAspectRatioByExpanding);
    const double sx = m_image.width() / source.width();
    const double sy = m_image.height() / source.height();
    const QRectF crop(((source.width() - target.width()) / 2) * sx, ((source.height() - target.height()) / 2) * sy,
                      target.width() * sx, target.height() * sy);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(QPointF(0, 0), target), m_image, crop);
}

} // namespace pellum::ui
