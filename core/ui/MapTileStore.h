#pragma once

#include "core/ui/MapTileGrid.h"
#include "core/ui/MapTileSettings.h"

#include <QtCore/QCache>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtGui/QImage>

#include <optional>

class QNetworkAccessManager;

namespace pellum::ui {

//! \brief Fetches map tiles and keeps them in memory and on disk; the program builds one
//! that serves every map of its window (`MapTileView`).
//!
//! A tile is looked for in memory, then in the disk cache, then fetched from the standard
//! source and, when that fails, from the terrain source. A tile that no source could give is
//! remembered as failed until a view lets go of it (`discard`), so it is not asked for again
//! while it stays in sight. Disk paths are made from the tile's checked numbers only.
class MapTileStore : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMemoryTiles = 256;

    MapTileStore(MapTileSettings settings, QString diskFolder, QObject* parent = nullptr);
    ~MapTileStore() override;

    const MapTileSettings& settings() const { return m_settings; }

    //! The tile's picture when it is in memory.
    std::optional<QImage> image(const TileId& tile);
    //! Starts loading \a tile unless it is in memory, loading or failed.
    void request(const TileId& tile);
    bool isLoading(const TileId& tile) const { return m_loading.contains(tile.wrapped()); }
    bool hasFailed(const TileId& tile) const { return m_failed.contains(tile.wrapped()); }
    //! Forgets that \a tile failed, so the next request tries again.
    void discard(const TileId& tile);

    //! Where the disk cache keeps \a tile of the source \a urlTemplate; none for a tile that does not exist.
    static std::optional<QString> diskPath(const QString& folder, const QString& urlTemplate, const TileId& tile);

    //! Tiles read back from the disk cache since the store was made.
    int diskHits() const { return m_diskHits; }

signals:
    //! A tile arrived or finally failed.
    void tileChanged(const pellum::ui::TileId& tile);

private:
    enum class Source { Standard, Terrain };
    void readDisk(const TileId& tile);
    void fetch(const TileId& tile, Source source);
    void arrived(const TileId& tile, const QImage& image);
    void failed(const TileId& tile, Source source, const QString& error);
    const QString& urlTemplate(Source source) const;

    MapTileSettings m_settings;
    QString m_diskFolder;
    QNetworkAccessManager* m_network;
    QCache<TileId, QImage> m_memory;
    QSet<TileId> m_loading;
    QSet<TileId> m_failed;
    int m_diskHits = 0;
};

} // namespace pellum::ui
