/*
 * Draws example images into a temporary folder and serves them to the gallery's QML through fake
 * media services. The GalleryMediaFakes constructor makes the files first, then builds the
 * services from their paths and registers them with the engine. Lookups answer at once, from fixed
 * file names or ids, and the map store reads tiles placed in its disk cache beforehand. The folder
 * belongs to GalleryMediaFakes, so the paths handed out are good only while it lives.
 */
#include "tests/core/ui/GalleryMediaFakes.h"

#include "core/errors/Errors.h"
#include "core/ui/MapTileStore.h"
#include "core/ui/QmlProgramObjects.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cmath>

#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

namespace pellum::test {

GalleryMediaFakes::GalleryMediaFakes(QJSEngine& engine)
{
    m_picture = m_dir.filePath(QStringLiteral("sunset.png"));
    QImage image(480, 360, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, QColor(0x2b, 0x3a, 0x67));
    sky.setColorAt(0.6, QColor(0xf2, 0x8c, 0x52));
    sky.setColorAt(1, QColor(0xf6, 0xd1, 0x6b));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(0xff, 0xe9, 0xa8));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(240, 250), 60, 60);
    // Painted after the sun, which reaches from y 190 to 310, so the ground hides its lowest 30
    // pixels.
    painter.fillRect(QRect(0, 280, 480, 80), QColor(0x1d, 0x26, 0x40));
    painter.end();
    image.save(m_picture);
    makeVideoStill();
    makeTiles();
    // Takes both paths by value, so the picture and the video still must have been made by now.
    m_chatMedia = std::make_unique<GalleryChatMedia>(m_picture, m_videoStill);
    ui::QmlProgramObjects::provide<ui::ChatMediaFiles>(engine, m_chatMedia.get());
    m_remoteFiles = std::make_unique<GalleryRemoteFiles>(m_picture);
    ui::QmlProgramObjects::provide<ui::RemoteFiles>(engine, m_remoteFiles.get());
    ui::QmlProgramObjects::provide<ui::VoiceNotePlayer>(engine, this);
    ui::QmlProgramObjects::provide<ui::MapTileStore>(engine, m_tiles.get());
}

// Defined here because the header only forward-declares MapTileStore, and deleting it through
// unique_ptr needs the complete type.
GalleryMediaFakes::~GalleryMediaFakes() = default;

std::optional<QString> GalleryChatMedia::locallyCached(const ui::ChatMediaFile& file) const
{
    // Only the thumbnail is found directly; the sunset picture has to come through
    // resolveChatMedia.
    if (file.contentUri.endsWith(QLatin1String("galleryVideoThumb")))
        return m_videoStill;
    return std::nullopt;
}

void GalleryMediaFakes::makeVideoStill()
{
    // A frame of a test card, as a sender's thumbnail would show it.
    m_videoStill = m_dir.filePath(QStringLiteral("video-still.jpg"));
    QImage still(320, 240, QImage::Format_RGB32);
    QPainter painter(&still);
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    // Each bar is about 45.7 pixels wide plus one of overlap, so no unpainted gap is left between
    // neighbours.
    for (int i = 0; i < 7; ++i)
        painter.fillRect(QRectF(i * 320.0 / 7, 0, 320.0 / 7 + 1, 180), bars[i]);
    painter.fillRect(QRect(0, 180, 320, 60), QColor(0x20, 0x20, 0x20));
    painter.end();
    still.save(m_videoStill, "JPEG");
}

void GalleryMediaFakes::makeTiles()
{
    // Tiles of a made-up landscape for zoom 0 to 4, placed in the disk cache of a source
    // that cannot be reached, so the maps draw without a network.
    const QString folder = m_dir.filePath(QStringLiteral("tiles"));
    ui::MapTileSettings settings = ui::MapTileSettings::defaults();
    // Both layers share one address pattern, so a single set of tiles serves the two of them.
    settings.standardTiles = settings.terrainTiles = QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png");
    for (int z = 0; z <= 4; ++z) {
        const int count = 1 << z;
        const double world = 256.0 * count;
        for (int x = 0; x < count; ++x) {
            for (int y = 0; y < count; ++y) {
                QImage tile(256, 256, QImage::Format_RGB32);
                for (int py = 0; py < 256; ++py) {
                    auto* line = reinterpret_cast<QRgb*>(tile.scanLine(py));
                    for (int px = 0; px < 256; ++px) {
                        // Spans 0 to about 2π across the whole world at every zoom, so a place
                        // keeps its height and neighbouring tiles join. The middle is tile 1 of 2
                        // at zoom 1, 256 / 512, and tile 2 of 4 at zoom 2, 512 / 1024.
                        const double u = (x * 256 + px) / world * 6.283;
                        const double v = (y * 256 + py) / world * 6.283;
                        const double height = std::sin(u * 3) * std::cos(v * 2) + 0.6 * std::sin(u * 7 + v * 5) + 0.3 * std::cos(v * 11);
                        // Above 0.1 is land, the rest water. The subtraction darkens high ground
                        // without borrowing between channels: EE E8 D5 becomes E2 CE C9, and alpha
                        // stays FF.
                        line[px] = height > 0.1 ? qRgb(0xee, 0xe8, 0xd5) - (height > 0.9 ? 0x0c1a0c : 0) : qRgb(0xaa, 0xd3, 0xdf);
                    }
                }
                QPainter painter(&tile);
                painter.setPen(QColor(0, 0, 0, 18));
                painter.drawRect(0, 0, 255, 255);
                painter.end();
                // The store's own naming is used, with the same folder and pattern it is given
                // below, so its lookups find these files.
                const auto path = ui::MapTileStore::diskPath(folder, settings.standardTiles, {z, x, y});
                // Saving an image does not create missing folders.
                QDir().mkpath(QFileInfo(*path).path());
                tile.save(*path);
            }
        }
    }
    m_tiles = std::make_unique<ui::MapTileStore>(settings, folder);
}

ui::ChatMediaFiles::PathFuture GalleryChatMedia::cachedChatMedia(const ui::ChatMediaFile&)
{
    // Reports nothing cached, which leaves resolveChatMedia to supply the picture.
    return PathFuture::ready(std::optional<QString>());
}

ui::ChatMediaFiles::PathFuture GalleryChatMedia::resolveChatMedia(const ui::ChatMediaFile& file)
{
    if (file.contentUri.endsWith(QLatin1String("gallerySunset")))
        return PathFuture::ready(std::optional<QString>(m_picture));
    return PathFuture::ready(std::optional<QString>());
}

std::optional<QString> GalleryRemoteFiles::existingPath(const QString& fileId) const
{
    if (fileId == QLatin1String("gallery-photo"))
        return m_picture;
    return std::nullopt;
}

async::Future<void> GalleryRemoteFiles::download(const QString&)
{
    // The future has already failed when returned, so an id other than "gallery-photo" ends in an
    // error without waiting.
    return async::Future<void>::failed(std::make_exception_ptr(BackendError("offline")));
}

} // namespace pellum::test
