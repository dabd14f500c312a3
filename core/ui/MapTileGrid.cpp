/*
 * Converts between coordinates, world pixels and view points, and lists the map tiles a view
 * needs. MapProjection maps a coordinate to world pixels at a zoom, and viewToWorld adds the
 * view's centre and bearing for both directions of the conversion. MapTileGrid takes the view's
 * bounding box in world pixels at a whole tile zoom and cuts it into columns and rows. Columns may
 * lie outside the world and stay unwrapped, so a repeated world keeps distinct positions.
 */
#include "core/ui/MapTileGrid.h"

#include <QtGui/QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pellum::ui {

namespace {

double worldSize(double zoom)
{
    return MapProjection::kTileSize * std::exp2(zoom);
}

QTransform viewToWorld(const MapViewport& viewport)
{
    const QPointF center = MapProjection::project(viewport.center, viewport.zoom);
    QTransform transform;
    // QTransform applies the last call first: a point is taken relative to the view's middle,
    // turned against the bearing, then moved to the centre's world position.
    transform.translate(center.x(), center.y());
    transform.rotate(-viewport.bearing);
    transform.translate(-viewport.size.width() / 2, -viewport.size.height() / 2);
    return transform;
}

} // namespace

TileId TileId::wrapped() const
{
    // The clamp keeps the shift within an int. At z 2 there are 4 columns, so x -1 becomes (-1 +
    // 4) % 4 = 3; the added count is needed because % keeps the negative sign.
    const int count = 1 << std::clamp(z, 0, 30);
    return {z, ((x % count) + count) % count, y};
}

bool TileId::isValid() const
{
    if (z < 0 || z > MapTileGrid::kMaxTileZoom)
        return false;
    const int count = 1 << z;
    return x >= 0 && x < count && y >= 0 && y < count;
}

QPointF MapViewport::toView(const MapCoordinate& coordinate) const
{
    return viewToWorld(*this).inverted().map(MapProjection::project(coordinate, zoom));
}

MapCoordinate MapViewport::toCoordinate(const QPointF& point) const
{
    return MapProjection::unproject(viewToWorld(*this).map(point), zoom);
}

QRectF MapViewport::worldBounds(double atZoom) const
{
    // For a turned view this is the upright box around it, so it covers more than the view shows.
    const QRectF box = viewToWorld(*this).mapRect(QRectF(QPointF(0, 0), size));
    const double scale = std::exp2(atZoom - zoom);
    return {box.x() * scale, box.y() * scale, box.width() * scale, box.height() * scale};
}

QPointF MapProjection::project(const MapCoordinate& coordinate, double zoom)
{
    // The projection goes to infinity at the poles, so latitudes are clamped to where the world is
    // square. At zoom 0, coordinate (0, 0) lands on (128, 128).
    const double lat = std::clamp(coordinate.lat, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180;
    const double size = worldSize(zoom);
    const double x = (coordinate.lng + 180) / 360 * size;
    const double y = (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / std::numbers::pi) / 2 * size;
    return {x, y};
}

MapCoordinate MapProjection::unproject(const QPointF& point, double zoom)
{
    const double size = worldSize(zoom);
    const double lng = point.x() / size * 360 - 180;
    const double n = std::numbers::pi * (1 - 2 * point.y() / size);
    const double lat = std::atan(std::sinh(n)) * 180 / std::numbers::pi;
    return {lat, lng};
}

double MapProjection::fitZoom(const MapCamera::Bounds& bounds, const QSizeF& view)
{
    const QPointF a = project(bounds.southWest, 0);
    const QPointF b = project(bounds.northEast, 0);
    const double width = std::abs(b.x() - a.x());
    const double height = std::abs(b.y() - a.y());
    if (view.isEmpty())
        return 0;
    if (width <= 0 && height <= 0)
        return MapTileGrid::kMaxTileZoom;
    // A side without extent sets no limit, and infinity lets the other side decide. A box of 128 x
    // 128 pixels at zoom 0 in a 1024 x 512 view gives scales 8 and 4, hence zoom 2.
    const double scaleX = width > 0 ? view.width() / width : INFINITY;
    const double scaleY = height > 0 ? view.height() / height : INFINITY;
    return std::log2(std::min(scaleX, scaleY));
}

int MapTileGrid::tileZoom(double zoom)
{
    return std::clamp(int(std::lround(zoom)), 0, kMaxTileZoom);
}

MapTileGrid::Range MapTileGrid::tileRange(const MapViewport& viewport, int z, int ring)
{
    // Floor rather than truncation keeps negative positions right: a left edge at -10 belongs to
    // column -1. World pixels 0 to 512 give columns 0 to 1 before the ring is added.
    const QRectF world = viewport.worldBounds(z);
    const double t = MapProjection::kTileSize;
    // A view edge that falls exactly on a tile edge does not need the next tile.
    return {int(std::floor(world.left() / t)) - ring, int(std::floor(world.top() / t)) - ring,
            int(std::ceil(world.right() / t)) - 1 + ring, int(std::ceil(world.bottom() / t)) - 1 + ring};
}

QList<TileId> MapTileGrid::visibleTiles(const MapViewport& viewport, int ring)
{
    QList<TileId> tiles;
    if (viewport.size.isEmpty())
        return tiles;
    const int z = tileZoom(viewport.zoom);
    const Range range = tileRange(viewport, z, ring);
    const int count = 1 << z;
    for (int y = std::max(0, range.top); y <= std::min(count - 1, range.bottom); ++y) {
        for (int x = range.left; x <= range.right; ++x)
            tiles.append({z, x, y});
    }
    // Projected at the tile zoom, not the view's fractional zoom, so that it shares the tiles'
    // units; the 0.5 below measures to a tile's middle.
    const QPointF center = MapProjection::project(viewport.center, z) / MapProjection::kTileSize;
    auto distance = [&](const TileId& tile) {
        return std::hypot(tile.x + 0.5 - center.x(), tile.y + 0.5 - center.y());
    };
    std::stable_sort(tiles.begin(), tiles.end(), [&](const TileId& a, const TileId& b) { return distance(a) < distance(b); });
    return tiles;
}

bool MapTileGrid::isKept(const TileId& tile, const MapViewport& viewport)
{
    // Tiles of another zoom are let go at once. The column is compared unwrapped, so pass the tile
    // as visibleTiles returned it.
    if (tile.z != tileZoom(viewport.zoom))
        return false;
    const Range range = tileRange(viewport, tile.z, kKeepBuffer);
    return tile.x >= range.left && tile.x <= range.right && tile.y >= range.top && tile.y <= range.bottom;
}

} // namespace pellum::ui
