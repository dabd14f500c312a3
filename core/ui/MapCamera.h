#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace pellum::ui {

//! \brief A point on the map in degrees.
struct MapCoordinate
{
    double lat = 0;
    double lng = 0;

    bool operator==(const MapCoordinate&) const = default;
    //! "AppMapCoordinate(lat: 1.0, lng: 2.5)".
    QString toString() const;
};

//! \brief A marker; markers are the same marker when their ids are, wherever they stand.
struct MapMarker
{
    QString id;
    double lat = 0;
    double lng = 0;
    double iconSize = 24;

    bool operator==(const MapMarker& other) const { return id == other.id; }
    //! Side of the marker's round-shadowed square.
    double side() const { return iconSize * 1.8 + 8; }
};

//! \brief Where the map's camera starts and how it follows its markers.
class MapCamera
{
public:
    struct Bounds
    {
        MapCoordinate southWest;
        MapCoordinate northEast;
    };
    enum class Follow { Nothing, MoveToMarker, FitMarkers };

    //! \a initialCenter when given, else the mean of the markers, else (0, 0).
    static MapCoordinate initialCenter(const QList<MapMarker>& markers, const std::optional<MapCoordinate>& initialCenter);
    //! The markers' box grown by 8 % of its size on each side.
    static Bounds fitBounds(const QList<MapMarker>& markers);
    //! What a change of inputs does to the camera; nothing before the map is ready.
    static Follow follow(const QList<MapMarker>& previous, const QList<MapMarker>& next, bool ready);
    //! "%1.0" for whole numbers, else the shortest text that reads back the same.
    static QString shortestDecimal(double value);
};

} // namespace pellum::ui
