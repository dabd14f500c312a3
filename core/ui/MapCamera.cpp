/*
 * Works out a map camera's start position, the box around its markers, and the move that a change
 * of markers calls for. The functions are static and keep no state, so the caller holds the
 * previous marker list and carries out the returned Follow value.
 */
#include "core/ui/MapCamera.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <cmath>

namespace pellum::ui {

QString MapCoordinate::toString() const
{
    return QStringLiteral("AppMapCoordinate(lat: %1, lng: %2)").arg(MapCamera::shortestDecimal(lat), MapCamera::shortestDecimal(lng));
}

QString MapCamera::shortestDecimal(double value)
{
    // Infinity equals its own truncation, so without the isfinite test it would get a ".0" suffix.
    // 3 gives "3.0", while 2.5 takes the shortest form below.
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e21)
        return QString::number(value, 'f', 0) + QStringLiteral(".0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

MapCoordinate MapCamera::initialCenter(const QList<MapMarker>& markers, const std::optional<MapCoordinate>& initialCenter)
{
    if (initialCenter)
        return *initialCenter;
    if (markers.isEmpty())
        return {};
    double lat = 0;
    double lng = 0;
    for (const MapMarker& marker : markers) {
        lat += marker.lat;
        lng += marker.lng;
    }
    return {lat / double(markers.size()), lng / double(markers.size())};
}

MapCamera::Bounds MapCamera::fitBounds(const QList<MapMarker>& markers)
{
    if (markers.isEmpty())
        return {};
    double south = markers.front().lat, north = south;
    double west = markers.front().lng, east = west;
    for (const MapMarker& marker : markers) {
        south = std::min(south, marker.lat);
        north = std::max(north, marker.lat);
        west = std::min(west, marker.lng);
        east = std::max(east, marker.lng);
    }
    // Latitudes 10 to 20 span 10, so the padding is 0.8 and the box runs from 9.2 to 20.8. A
    // single marker yields a box without size, which MapProjection::fitZoom answers with its
    // highest zoom.
    const double e = (north - south) * 0.08;
    const double f = (east - west) * 0.08;
    return {{south - e, west - f}, {north + e, east + f}};
}

MapCamera::Follow MapCamera::follow(const QList<MapMarker>& previous, const QList<MapMarker>& next, bool ready)
{
    if (!ready)
        return Follow::Nothing;
    if (next.size() == 1) {
        // Positions are compared field by field because MapMarker's operator== looks at ids alone
        // and would miss a marker that moved.
        const bool moved = previous.isEmpty() || previous.front().lat != next.front().lat || previous.front().lng != next.front().lng;
        return moved ? Follow::MoveToMarker : Follow::Nothing;
    }
    return next.size() > 1 ? Follow::FitMarkers : Follow::Nothing;
}

} // namespace pellum::ui
