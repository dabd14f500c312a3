/*
 * Decodes an image, fits it into a square limit, flattens it onto white and keeps the JPEG only if
 * that saves bytes; shrink() runs shrinkNow() on a worker.
 */
#include "core/net/ImageShrinker.h"

#include "core/async/Async.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace pellum::net {

Future<std::optional<QByteArray>> ImageShrinker::shrink(QByteArray image)
{
    auto work = [image = std::move(image)]() { return shrinkNow(image); };
    try {
        auto running = async::runOnWorker(std::move(work));
        co_return co_await running;
    } catch (...) {
        // Whatever the worker throws becomes "no smaller image", the same answer as for
        // undecodable bytes.
        co_return std::nullopt;
    }
}

std::optional<QByteArray> ImageShrinker::shrinkNow(const QByteArray& image)
{
    QImage decoded = QImage::fromData(image);
    if (decoded.isNull())
        return std::nullopt;
    // Only ever scales down: 2048 x 1024 becomes 512 x 256, while 300 x 200 keeps its size.
    if (decoded.width() > kMaxSide || decoded.height() > kMaxSide)
        decoded = decoded.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no alpha: put transparent images on white rather than on black.
    QImage flat(decoded.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The inner scope ends the painter before flat is saved.
        QPainter painter(&flat);
        painter.drawImage(0, 0, decoded);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!flat.save(&buffer, "JPEG", kJpegQuality))
        return std::nullopt;
    if (out.isEmpty() || out.size() >= image.size())
        return std::nullopt;
    return out;
}

} // namespace pellum::net
