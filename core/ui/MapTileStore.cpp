/*
 * Loads map tiles through three stages: memory, disk, then the network, with the terrain source as
 * a fallback for the standard one. request starts a load, readDisk and fetch carry it on, and it
 * ends in arrived or failed, which emit tileChanged. File access and decoding run on workers,
 * which get copies of their input and touch no member of the store. The sets m_loading and
 * m_failed keep a tile from being loaded twice at once or retried endlessly. Tiles are keyed by
 * their wrapped id, so repeated worlds share one picture.
 */
#include "core/ui/MapTileStore.h"

#include "core/async/Async.h"
#include "core/logging/LogCategories.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QSaveFile>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <memory>

namespace pellum::ui {

namespace {

struct DiskAnswer
{
    QImage image;
    // Tells a miss from a hit without inspecting the image.
    bool found = false;
};

// Reads and decodes the first cached copy; runs on a worker.
DiskAnswer readFirst(const QStringList& paths)
{
    for (const QString& path : paths) {
        QImage image;
        // A file that exists but can't be decoded is passed over, and the next source's copy gets
        // its chance.
        if (QFile::exists(path) && image.load(path))
            return {image.convertToFormat(QImage::Format_ARGB32_Premultiplied), true};
    }
    return {};
}

// Decodes fetched bytes and keeps them on disk; runs on a worker.
QImage decodeAndStore(const QByteArray& bytes, const std::optional<QString>& path)
{
    QImage image;
    // Decoding comes first, so an answer that is not a picture never reaches the disk.
    if (!image.loadFromData(bytes))
        return {};
    if (path && QDir().mkpath(QFileInfo(*path).path())) {
        // QSaveFile writes to a temporary file and replaces the target on commit, so a failed
        // write leaves no partial tile behind. A disk failure doesn't lose the picture, which is
        // still returned.
        QSaveFile file(*path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            file.commit();
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

MapTileStore::MapTileStore(MapTileSettings settings, QString diskFolder, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_diskFolder(std::move(diskFolder))
    , m_network(new QNetworkAccessManager(this))
    , m_memory(kMemoryTiles)
{
}

MapTileStore::~MapTileStore() = default;

std::optional<QString> MapTileStore::diskPath(const QString& folder, const QString& urlTemplate, const TileId& tile)
{
    // No path means the tile is neither read from nor written to disk. The tile must already be
    // wrapped, since a column outside the world is not valid.
    if (folder.isEmpty() || !tile.isValid())
        return std::nullopt;
    // Each source has its own folder, so changing a source never shows the old one's tiles.
    const QString source = QString::fromLatin1(QCryptographicHash::hash(urlTemplate.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    return QStringLiteral("%1/%2/%3/%4/%5.png").arg(folder, source).arg(tile.z).arg(tile.x).arg(tile.y);
}

const QString& MapTileStore::urlTemplate(Source source) const
{
    return source == Source::Standard ? m_settings.standardTiles : m_settings.terrainTiles;
}

std::optional<QImage> MapTileStore::image(const TileId& tile)
{
    // A lookup alone: a miss starts no load, so the caller has to call request.
    if (const QImage* image = m_memory.object(tile.wrapped()))
        return *image;
    return std::nullopt;
}

void MapTileStore::request(const TileId& requested)
{
    const TileId tile = requested.wrapped();
    // At zoom 2, columns -1 and 3 both become 3, so the second request stops here. A failed tile
    // also stops here until discard is called for it.
    if (!tile.isValid() || m_memory.contains(tile) || m_loading.contains(tile) || m_failed.contains(tile))
        return;
    m_loading.insert(tile);
    readDisk(tile);
}

void MapTileStore::discard(const TileId& tile)
{
    // Forgets the failure alone, so the next request tries again; a picture in memory stays.
    m_failed.remove(tile.wrapped());
}

void MapTileStore::readDisk(const TileId& tile)
{
    QStringList paths;
    // The standard source is listed first, so its cached copy wins over a terrain copy of the same
    // tile.
    for (Source source : {Source::Standard, Source::Terrain}) {
        if (const auto path = diskPath(m_diskFolder, urlTemplate(source), tile))
            paths.append(*path);
    }
    QPointer<MapTileStore> self(this);
    async::Future<DiskAnswer> answer = async::runOnWorker([paths] { return readFirst(paths); });
    answer.onComplete([self, tile, answer] {
        // The store may have been destroyed while the worker was running.
        if (!self)
            return;
        // An error on the worker counts as a miss and leads to the network.
        if (!answer.hasError() && answer.result().found) {
            ++self->m_diskHits;
            return self->arrived(tile, answer.result().image);
        }
        self->fetch(tile, Source::Standard);
    });
}

void MapTileStore::fetch(const TileId& tile, Source source)
{
    const QUrl url(MapTileSettings::tileUrl(urlTemplate(source), tile.z, tile.x, tile.y));
    // Other schemes, such as local files, are refused and handled like a failed download.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return failed(tile, source, QStringLiteral("no usable tile address"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_settings.userAgent);
    // Without a limit, a stalled transfer would leave the tile in m_loading, and request would go
    // on ignoring it.
    request.setTransferTimeout(20000);
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, tile, source] {
        // Scheduled before the checks, so the reply is released on each of the returns below.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError)
            return failed(tile, source, reply->errorString());
        // A reply without a network error can still carry another status, such as 204 with no
        // picture.
        if (status != 200)
            return failed(tile, source, QStringLiteral("HTTP status %1").arg(status));
        const QByteArray bytes = reply->readAll();
        // The file goes into the folder of the source that delivered it, so a terrain picture is
        // never stored as a standard one.
        const auto path = diskPath(m_diskFolder, urlTemplate(source), tile);
        QPointer<MapTileStore> self(this);
        async::Future<QImage> decoded = async::runOnWorker([bytes, path] { return decodeAndStore(bytes, path); });
        decoded.onComplete([self, tile, source, decoded] {
            if (!self)
                return;
            if (decoded.hasError() || decoded.result().isNull())
                return self->failed(tile, source, QStringLiteral("the answer is not a picture"));
            self->arrived(tile, decoded.result());
        });
    });
}

void MapTileStore::arrived(const TileId& tile, const QImage& image)
{
    // The sets and the memory are updated before the signal, so a slot that calls image can find
    // the picture at once.
    m_loading.remove(tile);
    m_memory.insert(tile, new QImage(image));
    emit tileChanged(tile);
}

void MapTileStore::failed(const TileId& tile, Source source, const QString& error)
{
    qCDebug(lcUi).noquote() << "AppMapView tile load failed: " + error;
    // The tile stays in m_loading during the fallback, so no second load can start beside it. A
    // terrain failure goes on below, which limits a load to two downloads.
    if (source == Source::Standard)
        return fetch(tile, Source::Terrain);
    m_loading.remove(tile);
    m_failed.insert(tile);
    // Also emitted on failure, so a listener must expect image to return nothing for this tile.
    emit tileChanged(tile);
}

} // namespace pellum::ui
