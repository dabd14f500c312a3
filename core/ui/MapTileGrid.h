#pragma once

#include "core/ui/MapCamera.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

namespace pellum::ui {

//! \brief One raster tile: zoom level and column/row in the web-Mercator grid.
struct TileId
{
    int z = 0;
    int x = 0;
    int y = 0;

    bool operator==(const TileId&) const = default;
    //! The same tile with its column brought into [0, 2^z): the world repeats sideways.
    TileId wrapped() const;
    //! True when the zoom is within [0, kMaxTileZoom] and the row and column exist at it.
    bool isValid() const;
};

inline size_t qHash(const TileId& tile, size_t seed = 0)
{
    return qHashMulti(seed, tile.z, tile.x, tile.y);
}

//! \brief Where the camera stands: centre, fractional zoom, bearing and the view's size.
struct MapViewport
{
    MapCoordinate center;
    double zoom = 0;
    double bearing = 0; //!< degrees, clockwise
    QSizeF size;

    //! The view point (pixels from the top-left corner) where \a coordinate is drawn.
    QPointF toView(const MapCoordinate& coordinate) const;
    //! The coordinate under the view point \a point.
    MapCoordinate toCoordinate(const QPointF& point) const;
    //! The box of world pixels at \a zoom that the view (turned by its bearing) covers.
    QRectF worldBounds(double zoom) const;
};

//! \brief Spherical web Mercator (EPSG:3857) with 256-pixel tiles.
class MapProjection
{
public:
    static constexpr double kTileSize = 256;
    static constexpr double kMaxLatitude = 85.0511287798066;

    //! World pixels of \a coordinate at \a zoom (the world is 256 * 2^zoom pixels wide).
    static QPointF project(const MapCoordinate& coordinate, double zoom);
    static MapCoordinate unproject(const QPointF& point, double zoom);
    //! The zoom at which the box fits the view exactly, not rounded.
    static double fitZoom(const MapCamera::Bounds& bounds, const QSizeF& view);
};

//! \brief Which tiles a view needs, and which it may still hold on to.
class MapTileGrid
{
public:
    //! Tiles exist up to this zoom; the map is drawn from them scaled beyond it.
    static constexpr int kMaxTileZoom = 19;
    //! Rows and columns outside the view that are kept before they are let go.
    static constexpr int kKeepBuffer = 2;

    //! The tile zoom that a view at \a zoom draws from.
    static int tileZoom(double zoom);
    //! The tiles covering the view plus \a ring more rows and columns on each side, nearest
    //! to the centre first. Columns are not wrapped (see `TileId::wrapped`); rows outside
    //! the world are left out.
    static QList<TileId> visibleTiles(const MapViewport& viewport, int ring);
    //! True while \a tile lies within the view grown by `kKeepBuffer` tiles.
    static bool isKept(const TileId& tile, const MapViewport& viewport);

private:
    struct Range
    {
        int left, top, right, bottom;
    };
    static Range tileRange(const MapViewport& viewport, int z, int ring);
};

} // namespace pellum::ui
