/*
 * Turns camera moves into tile requests and paints whatever the store holds in memory. Gestures
 * and marker following move the camera through setCamera, which bounds the values, announces the
 * move and calls updateTiles to ask the store for tiles. The store answers later through
 * tileChanged: onTileChanged notes a fade start or a failure and schedules a repaint, and paint
 * reads the images back from the store. Until componentComplete has run, setters only record and
 * announce their values, because the first camera needs centre, zoom and markers together. Fade
 * starts are keyed by wrapped tile ids, while drawing positions use the unwrapped ones.
 */
#include "core/ui/MapTileView.h"

#include "core/ui/MapLauncher.h"
#include "core/ui/MapTileStore.h"
#include "core/ui/QmlProgramObjects.h"

#include <QtGui/QPainter>
#include <QtQml/QQmlEngine>

#include <algorithm>
#include <cmath>

namespace pellum::ui {

namespace {

constexpr int kFlingStepMs = 16;
// Share of the fling speed lost per second.
constexpr double kFlingFriction = 0.95;
constexpr double kFlingStopSpeed = 20;

// Missing keys read as an empty id or 0. An icon size that is absent, not a number, zero or
// negative leaves the marker's default size in place.
MapMarker toMarker(const QVariant& value)
{
    const QVariantMap map = value.toMap();
    MapMarker marker{map.value(QStringLiteral("id")).toString(), map.value(QStringLiteral("lat")).toDouble(),
                     map.value(QStringLiteral("lng")).toDouble()};
    if (map.contains(QStringLiteral("iconSize")) && map.value(QStringLiteral("iconSize")).toDouble() > 0)
        marker.iconSize = map.value(QStringLiteral("iconSize")).toDouble();
    return marker;
}

} // namespace

MapTileView::MapTileView(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setFillColor(QColor::fromRgba(kBackground));
    setAntialiasing(true);
    m_clock.start();
    m_flingTimer.setInterval(kFlingStepMs);
    // Each tick keeps 0.05^0.016, about 0.953, of the speed, so a fling of 1000 pixels per second
    // falls below the stop speed after roughly 1.3 seconds. The step is fixed rather than
    // measured, so a late tick slows the glide instead of making it jump.
    connect(&m_flingTimer, &QTimer::timeout, this, [this] {
        const double dt = kFlingStepMs / 1000.0;
        panBy(m_flingVelocity.x() * dt, m_flingVelocity.y() * dt);
        m_flingVelocity *= std::pow(1 - kFlingFriction, dt);
        if (std::hypot(m_flingVelocity.x(), m_flingVelocity.y()) < kFlingStopSpeed)
            m_flingTimer.stop();
    });
}

MapTileView::~MapTileView() = default;

// The store is not owned and is held as a plain pointer, so it must outlive the view or be
// replaced here first. Fade starts and failures describe the old store's tiles and are dropped
// with it.
void MapTileView::setStore(MapTileStore* tileStore)
{
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = tileStore;
    m_fadeStart.clear();
    m_failedSeen.clear();
    if (m_store)
        connect(m_store, &MapTileStore::tileChanged, this, &MapTileView::onTileChanged, Qt::UniqueConnection);
    updateTiles();
}

QString MapTileView::standardAttribution() const { return m_store ? m_store->settings().standardAttribution : QString(); }
QString MapTileView::standardAttributionUrl() const { return m_store ? m_store->settings().standardAttributionUrl : QString(); }
QString MapTileView::terrainAttribution() const { return m_store ? m_store->settings().terrainAttribution : QString(); }
QString MapTileView::terrainAttributionUrl() const { return m_store ? m_store->settings().terrainAttributionUrl : QString(); }

void MapTileView::setMarkers(const QVariantList& list)
{
    QList<MapMarker> next;
    for (const QVariant& value : list)
        next.append(toMarker(value));
    // Kept before the members are overwritten, because follow decides by comparing the old markers
    // with the new ones. Before completion nothing moves; componentComplete places the camera from
    // the stored markers.
    const QList<MapMarker> previous = m_markers;
    m_markerList = list;
    m_markers = next;
    emit markersChanged();
    if (!m_complete)
        return;
    switch (MapCamera::follow(previous, next, m_ready)) {
    case MapCamera::Follow::MoveToMarker:
        moveTo(next.front().lat, next.front().lng, m_initialZoom);
        break;
    case MapCamera::Follow::FitMarkers:
        fitMarkers();
        break;
    case MapCamera::Follow::Nothing:
        break;
    }
}

void MapTileView::setInitialCenter(const QVariant& center)
{
    m_initialCenter = center;
    emit inputsChanged();
}

// The new value must be stored before setCamera runs: on a static map minZoom and maxZoom both
// return it, so the clamp there would otherwise pull the camera back to the old zoom. An
// interactive map keeps its current zoom.
void MapTileView::setInitialZoom(double zoom)
{
    if (zoom == m_initialZoom)
        return;
    m_initialZoom = zoom;
    emit inputsChanged();
    if (!m_interactive && m_complete)
        setCamera(m_viewport.center, zoom, m_viewport.bearing);
}

void MapTileView::setInteractive(bool interactive)
{
    if (interactive == m_interactive)
        return;
    m_interactive = interactive;
    emit inputsChanged();
    // setCamera reads the new mode for its limits. A static map at zoom 1 goes to 2 when it
    // becomes interactive; one that becomes static returns to initialZoom and loses its rotation.
    if (m_complete)
        setCamera(m_viewport.center, m_viewport.zoom, interactive ? m_viewport.bearing : 0);
}

void MapTileView::setFadeDuration(int ms)
{
    if (ms == m_fadeDuration)
        return;
    m_fadeDuration = std::max(0, ms);
    emit inputsChanged();
}

// The attribution properties are CONSTANT and have no change signal, so a store that came later
// would not reach bindings already evaluated. A store set beforehand is kept.
void MapTileView::classBegin()
{
    QQuickPaintedItem::classBegin();
    // Before the bindings read the attributions.
    if (!m_store) {
        if (auto* given = QmlProgramObjects::provided<MapTileStore>(qmlEngine(this)))
            setStore(given);
    }
}

void MapTileView::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    std::optional<MapCoordinate> given;
    if (m_initialCenter.isValid() && !m_initialCenter.isNull()) {
        const QVariantMap map = m_initialCenter.toMap();
        given = MapCoordinate{map.value(QStringLiteral("lat")).toDouble(), map.value(QStringLiteral("lng")).toDouble()};
    }
    // Set before setCamera, whose updateTiles returns without asking for tiles while this is
    // false.
    m_complete = true;
    setCamera(MapCamera::initialCenter(m_markers, given), m_initialZoom, 0);
    // An item that still has no size becomes ready in geometryChange instead, at its first size
    // that is not empty.
    if (!size().isEmpty() && !m_ready) {
        m_ready = true;
        emit readyChanged();
    }
}

void MapTileView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    // Before the base class announces the new size, so bindings that place markers see it.
    m_viewport.size = newGeometry.size();
    if (newGeometry.size() != oldGeometry.size()) {
        ++m_revision;
        emit cameraChanged();
    }
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    updateTiles();
    if (m_complete && !m_ready && !newGeometry.size().isEmpty()) {
        m_ready = true;
        emit readyChanged();
    }
}

// The single place where the camera's centre, zoom and bearing change. The revision rises before
// the signal, so bindings that read it see a new value, and the tiles are requested last, for the
// final camera.
void MapTileView::setCamera(const MapCoordinate& center, double zoom, double bearing)
{
    MapCoordinate clamped{std::clamp(center.lat, -MapProjection::kMaxLatitude, MapProjection::kMaxLatitude),
                          std::remainder(center.lng, 360.0)};
    // remainder folds longitudes into -180 to 180, so 190 becomes -170, but it can return either
    // end. Folding 180 onto -180 gives that meridian a single value.
    if (clamped.lng == 180)
        clamped.lng = -180;
    m_viewport.center = clamped;
    m_viewport.zoom = std::clamp(zoom, minZoom(), maxZoom());
    m_viewport.bearing = m_interactive ? std::remainder(bearing, 360.0) : 0;
    ++m_revision;
    emit cameraChanged();
    updateTiles();
}

void MapTileView::panBy(double dx, double dy)
{
    // Content moved right by 10 pixels brings the point 10 pixels left of the middle to the
    // centre, hence the minus signs.
    const QPointF middle(m_viewport.size.width() / 2 - dx, m_viewport.size.height() / 2 - dy);
    setCamera(m_viewport.toCoordinate(middle), m_viewport.zoom, m_viewport.bearing);
}

// Zooms about the centre first, then measures how far the anchored point really moved and pans it
// back. Because the shift is measured after setCamera has clamped the zoom, a delta beyond the
// limits does not make the map slide.
void MapTileView::zoomAround(double delta, double x, double y)
{
    const QPointF anchor(x, y);
    const MapCoordinate fixed = m_viewport.toCoordinate(anchor);
    setCamera(m_viewport.center, m_viewport.zoom + delta, m_viewport.bearing);
    const QPointF moved = m_viewport.toView(fixed);
    panBy(anchor.x() - moved.x(), anchor.y() - moved.y());
}

// Uses the same turn, measure and pan back steps as zoomAround. A static map returns early, as
// setCamera holds its bearing at 0.
void MapTileView::rotateAround(double degrees, double x, double y)
{
    if (!m_interactive)
        return;
    const QPointF anchor(x, y);
    const MapCoordinate fixed = m_viewport.toCoordinate(anchor);
    setCamera(m_viewport.center, m_viewport.zoom, m_viewport.bearing + degrees);
    const QPointF moved = m_viewport.toView(fixed);
    panBy(anchor.x() - moved.x(), anchor.y() - moved.y());
}

void MapTileView::fling(double vx, double vy)
{
    m_flingVelocity = QPointF(vx, vy);
    // A slower release does not start the timer. If a glide is already running, it takes over the
    // new velocity and ends on its next tick.
    if (std::hypot(vx, vy) >= kFlingStopSpeed)
        m_flingTimer.start();
}

void MapTileView::stopFling()
{
    m_flingTimer.stop();
}

void MapTileView::moveTo(double lat, double lng, double zoom)
{
    setCamera({lat, lng}, zoom, m_viewport.bearing);
}

void MapTileView::fitMarkers()
{
    if (m_markers.isEmpty() || m_viewport.size.isEmpty())
        return;
    const MapCamera::Bounds bounds = MapCamera::fitBounds(m_markers);
    const double zoom = std::max(0.0, MapProjection::fitZoom(bounds, m_viewport.size));
    // The middle is taken between projected points, not between latitudes, because the projection
    // is not linear in latitude and the box would sit off centre. setCamera still applies the zoom
    // limits, so a static map is only recentred.
    const QPointF middle = (MapProjection::project(bounds.southWest, 0) + MapProjection::project(bounds.northEast, 0)) / 2;
    setCamera(MapProjection::unproject(middle, 0), zoom, m_viewport.bearing);
}

QVariantMap MapTileView::coordinateAt(double x, double y) const
{
    const MapCoordinate c = m_viewport.toCoordinate(QPointF(x, y));
    return {{QStringLiteral("lat"), c.lat}, {QStringLiteral("lng"), c.lng}};
}

QPointF MapTileView::pointOf(double lat, double lng) const
{
    return m_viewport.toView({lat, lng});
}

void MapTileView::openLink(const QString& url) const
{
    // QUrl gives the scheme in lower case, so these comparisons also accept an address written
    // with HTTPS. Other schemes, and addresses without one, are ignored.
    const QUrl address(url);
    if (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http"))
        return;
    UrlOpener* opener = UrlOpener::of(this);
    if (opener && opener->canOpen(address))
        opener->open(address);
}

void MapTileView::updateTiles()
{
    if (!m_complete || m_viewport.size.isEmpty() || !m_store)
        return;
    // An interactive map asks with a margin of 1 so that a pan finds tiles ready, while paint uses
    // 0. Asking again on every camera step is cheap, as the store skips tiles in memory, loading
    // or failed.
    m_wanted = MapTileGrid::visibleTiles(m_viewport, m_interactive ? 1 : 0);
    for (const TileId& tile : std::as_const(m_wanted))
        m_store->request(tile);
    // A failed tile is let go once it leaves the kept area, so it is tried again on return.
    for (auto it = m_failedSeen.begin(); it != m_failedSeen.end();) {
        if (MapTileGrid::isKept(*it, m_viewport)) {
            ++it;
            continue;
        }
        m_store->discard(*it);
        m_fadeStart.remove(it->wrapped());
        it = m_failedSeen.erase(it);
    }
    update();
}

// The store may serve several maps, so tiles this one does not want are ignored. A failure is kept
// in its unwrapped form, the one updateTiles later tests against the viewport.
void MapTileView::onTileChanged(const TileId& tile)
{
    const auto wanted = std::find_if(m_wanted.cbegin(), m_wanted.cend(), [&](const TileId& w) { return w.wrapped() == tile; });
    if (wanted == m_wanted.cend())
        return;
    if (m_store && m_store->hasFailed(tile))
        m_failedSeen.insert(*wanted);
    else
        m_fadeStart.insert(tile, m_clock.elapsed());
    update();
}

bool MapTileView::drawTile(QPainter* painter, const TileId& tile, qint64 now, bool& fading)
{
    const auto image = m_store ? m_store->image(tile) : std::nullopt;
    if (!image)
        return false;
    const QRectF target(tile.x * MapProjection::kTileSize, tile.y * MapProjection::kTileSize, MapProjection::kTileSize,
                        MapProjection::kTileSize);
    double opacity = 1;
    const auto start = m_fadeStart.constFind(tile.wrapped());
    if (start != m_fadeStart.cend() && m_fadeDuration > 0) {
        // With a duration of 500 ms, a tile that arrived 125 ms ago is drawn at 0.25. Tiles
        // without a recorded start show at once.
        opacity = std::clamp(double(now - *start) / m_fadeDuration, 0.0, 1.0);
        fading = fading || opacity < 1;
    }
    // The coarser picture goes underneath first, at full opacity, so the fade blends from it and
    // not from the bare background.
    if (opacity < 1)
        drawFromParent(painter, tile);
    painter->setOpacity(opacity);
    painter->drawImage(target, *image);
    painter->setOpacity(1);
    return true;
}

bool MapTileView::drawFromParent(QPainter* painter, const TileId& tile)
{
    // While a tile is missing, a coarser one already in memory stands in for it.
    for (int up = 1; up <= 3 && tile.z - up >= 0; ++up) {
        // Shifting rounds down, so negative columns work too: column -1 one level up has parent
        // -1, and -1 - (-2) = 1 picks its right half. Two levels up, column 13 has parent 3 and
        // uses part 1 of 4.
        const TileId parent{tile.z - up, tile.x >> up, tile.y >> up};
        const auto image = m_store ? m_store->image(parent) : std::nullopt;
        if (!image)
            continue;
        const int parts = 1 << up;
        const double side = MapProjection::kTileSize / parts;
        const QRectF source((tile.x - (parent.x << up)) * side, (tile.y - (parent.y << up)) * side, side, side);
        const QRectF target(tile.x * MapProjection::kTileSize, tile.y * MapProjection::kTileSize, MapProjection::kTileSize,
                            MapProjection::kTileSize);
        painter->drawImage(target, *image, source);
        return true;
    }
    return false;
}

void MapTileView::paint(QPainter* painter)
{
    painter->fillRect(QRectF(QPointF(0, 0), m_viewport.size), QColor::fromRgba(kBackground));
    if (!m_complete || m_viewport.size.isEmpty())
        return;
    const int z = MapTileGrid::tileZoom(m_viewport.zoom);
    const QPointF center = MapProjection::project(m_viewport.center, z);
    const double scale = std::exp2(m_viewport.zoom - z);
    // The steps apply to a point in reverse: world pixels are made relative to the centre, scaled,
    // rotated, then moved to the middle of the view. If z is 13 at zoom 13.5, tiles are drawn
    // about 1.41 times their size.
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(m_viewport.size.width() / 2, m_viewport.size.height() / 2);
    painter->rotate(m_viewport.bearing);
    painter->scale(scale, scale);
    painter->translate(-center);
    const qint64 now = m_clock.elapsed();
    bool fading = false;
    for (const TileId& tile : MapTileGrid::visibleTiles(m_viewport, 0)) {
        if (!drawTile(painter, tile, now, fading))
            drawFromParent(painter, tile);
    }
    painter->restore();
    // The timer's context is the item, so update runs on the item's thread even when painting
    // happens on another, and is dropped if the item is destroyed first.
    if (fading)
        QTimer::singleShot(16, this, [this] { update(); });
}

} // namespace pellum::ui
