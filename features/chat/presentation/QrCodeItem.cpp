/*
 * Encodes a text when it changes into an image of one pixel per module, and scales that image up
 * at every paint. Resizing therefore costs no new encoding.
 */
#include "features/chat/presentation/QrCodeItem.h"

#include <QtGui/QPainter>

#include <qrencode.h>

#include <memory>

namespace pellum::chat {

namespace {

constexpr int kQuietZone = 4;

} // namespace

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

QImage QrCodeItem::encode(const QString& text)
{
    if (text.isEmpty())
        return {};
    const QByteArray data = text.toUtf8();
    // Version 0 lets libqrencode pick the smallest symbol that holds the data.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return {};
    QImage matrix(code->width, code->width, QImage::Format_Grayscale8);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            matrix.setPixel(x, y, (code->data[y * code->width + x] & 1) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return matrix;
}

void QrCodeItem::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_matrix = encode(text);
    emit textChanged();
    update();
}

void QrCodeItem::paint(QPainter* painter)
{
    const QRectF area = boundingRect();
    painter->fillRect(area, Qt::white);
    if (m_matrix.isNull())
        return;
    const int side = m_matrix.width() + 2 * kQuietZone;
    // Whole pixels per module keep every module's edges sharp for a camera.
    const int scale = std::max(1, static_cast<int>(std::min(area.width(), area.height())) / side);
    // A 21-module code has a side of 29. In a 300 by 300 area the scale is 10, drawn is 290 and
    // the origin lies at 5 + 40 = 45. An area smaller than side keeps scale 1.
    const int drawn = scale * side;
    const QPointF origin(area.x() + (area.width() - drawn) / 2.0 + kQuietZone * scale,
                         area.y() + (area.height() - drawn) / 2.0 + kQuietZone * scale);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    for (int y = 0; y < m_matrix.height(); ++y)
        for (int x = 0; x < m_matrix.width(); ++x)
            if (qGray(m_matrix.pixel(x, y)) < 128)
                painter->drawRect(QRectF(origin.x() + x * scale, origin.y() + y * scale, scale, scale));
}

} // namespace pellum::chat
