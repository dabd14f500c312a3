#pragma once

#include "core/ui/MapCamera.h"
#include "core/ui/MapTileGrid.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

namespace pellum::ui {

class MapTileStore;

//! \brief The raster map under `AppMapView`: draws the tiles of its camera from its tile
//! store, moves the camera for gestures, and follows its markers once it is ready.
//!
//! The program builds one tile store for every map and gives it to the QML engine of its
//! window (`QmlProgramObjects::provide<MapTileStore>`); a map that QML makes takes it from its
//! engine when QML begins it. A map without a store draws its background only.
//!
//! The camera starts at `initialCenter` (or the markers' middle) and `initialZoom`. A
//! dynamic map (`interactive`) zooms between 2 and 19; a static one stays at `initialZoom`.
//! Later changes of `markers` move the camera to a single marker that moved, or fit it to
//! several markers; nothing is moved before the map is ready.
class MapTileView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList markers READ markers WRITE setMarkers NOTIFY markersChanged)
    //! A {lat, lng} map, or undefined for the markers' middle.
    Q_PROPERTY(QVariant initialCenter READ initialCenter WRITE setInitialCenter NOTIFY inputsChanged)
    Q_PROPERTY(double initialZoom READ initialZoom WRITE setInitialZoom NOTIFY inputsChanged)
    Q_PROPERTY(bool interactive READ interactive WRITE setInteractive NOTIFY inputsChanged)
    //! How long a newly arrived tile takes to fade in; 0 shows it at once.
    Q_PROPERTY(int fadeDuration READ fadeDuration WRITE setFadeDuration NOTIFY inputsChanged)
    Q_PROPERTY(double centerLat READ centerLat NOTIFY cameraChanged)
    Q_PROPERTY(double centerLng READ centerLng NOTIFY cameraChanged)
    Q_PROPERTY(double zoom READ zoom NOTIFY cameraChanged)
    Q_PROPERTY(double bearing READ bearing NOTIFY cameraChanged)
    //! Changes with every camera move, for bindings that place things on the map.
    Q_PROPERTY(int revision READ revision NOTIFY cameraChanged)
    Q_PROPERTY(double minZoom READ minZoom NOTIFY inputsChanged)
    Q_PROPERTY(double maxZoom READ maxZoom NOTIFY inputsChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QString standardAttribution READ standardAttribution CONSTANT)
    Q_PROPERTY(QString standardAttributionUrl READ standardAttributionUrl CONSTANT)
    Q_PROPERTY(QString terrainAttribution READ terrainAttribution CONSTANT)
    Q_PROPERTY(QString terrainAttributionUrl READ terrainAttributionUrl CONSTANT)

public:
    static constexpr unsigned kBackground = 0xFFE0E0E0;
    static constexpr double kDynamicMinZoom = 2;
    static constexpr double kDynamicMaxZoom = 19;

    explicit MapTileView(QQuickItem* parent = nullptr);
    ~MapTileView() override;

    //! The store the map draws from, for a map made without an engine.
    void setStore(MapTileStore* store);

    QVariantList markers() const { return m_markerList; }
    void setMarkers(const QVariantList& markers);
    QVariant initialCenter() const { return m_initialCenter; }
    void setInitialCenter(const QVariant& center);
    double initialZoom() const { return m_initialZoom; }
    void setInitialZoom(double zoom);
    bool interactive() const { return m_interactive; }
    void setInteractive(bool interactive);
    int fadeDuration() const { return m_fadeDuration; }
    void setFadeDuration(int ms);

    double centerLat() const { return m_viewport.center.lat; }
    double centerLng() const { return m_viewport.center.lng; }
    double zoom() const { return m_viewport.zoom; }
    double bearing() const { return m_viewport.bearing; }
    int revision() const { return m_revision; }
    double minZoom() const { return m_interactive ? kDynamicMinZoom : m_initialZoom; }
    double maxZoom() const { return m_interactive ? kDynamicMaxZoom : m_initialZoom; }
    bool ready() const { return m_ready; }
    QString standardAttribution() const;
    QString standardAttributionUrl() const;
    QString terrainAttribution() const;
    QString terrainAttributionUrl() const;
    const MapViewport& viewport() const { return m_viewport; }
    //! The tiles this map has asked the store for in its current view, nearest first.
    const QList<TileId>& wantedTiles() const { return m_wanted; }

    //! Moves the map content by (dx, dy) view pixels, as a drag does.
    Q_INVOKABLE void panBy(double dx, double dy);
    //! Changes the zoom by \a delta, keeping the point under (x, y) in place.
    Q_INVOKABLE void zoomAround(double delta, double x, double y);
    //! Turns the map by \a degrees about (x, y).
    Q_INVOKABLE void rotateAround(double degrees, double x, double y);
    //! Lets the map glide on after a drag, slowing down; velocity in pixels per second.
    Q_INVOKABLE void fling(double vx, double vy);
    Q_INVOKABLE void stopFling();
    Q_INVOKABLE void moveTo(double lat, double lng, double zoom);
    //! Fits the camera to the markers' box with its margin, at a zoom not rounded.
    Q_INVOKABLE void fitMarkers();
    //! {lat, lng} under the view point.
    Q_INVOKABLE QVariantMap coordinateAt(double x, double y) const;
    Q_INVOKABLE QPointF pointOf(double lat, double lng) const;
    //! Opens an attribution page in the browser.
    Q_INVOKABLE void openLink(const QString& url) const;

    void paint(QPainter* painter) override;

signals:
    void markersChanged();
    void inputsChanged();
    void cameraChanged();
    void readyChanged();

protected:
    void classBegin() override;
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void setCamera(const MapCoordinate& center, double zoom, double bearing);
    void updateTiles();
    void onTileChanged(const TileId& tile);
    bool drawTile(QPainter* painter, const TileId& tile, qint64 now, bool& fading);
    bool drawFromParent(QPainter* painter, const TileId& tile);

    MapTileStore* m_store = nullptr;
    QVariantList m_markerList;
    QList<MapMarker> m_markers;
    QVariant m_initialCenter;
    double m_initialZoom = 13;
    bool m_interactive = true;
    int m_fadeDuration = 500;
    bool m_complete = false;
    bool m_ready = false;
    int m_revision = 0;
    MapViewport m_viewport;

    QList<TileId> m_wanted;
    QSet<TileId> m_failedSeen;
    QHash<TileId, qint64> m_fadeStart;
    QElapsedTimer m_clock;

    QTimer m_flingTimer;
    QPointF m_flingVelocity;
};

} // namespace pellum::ui
