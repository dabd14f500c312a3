#pragma once

#include "core/async/Future.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pellum::location {

//! A point on the map.
struct LatLng
{
    double latitude = 0;
    double longitude = 0;
};

//! \brief One answer of reverse geocoding: an address for a point, when the maps service
//! has one, and where it lies.
struct ReverseGeocodeEntry
{
    std::optional<QString> formattedAddress;
    LatLng location;
};

//! \brief The places service as the AI layer uses it: reverse geocoding of coordinates.
//! Its answers come from an outside maps service, so every call may fail.
class LocationService
{
public:
    virtual ~LocationService() = default;
    //! The addresses the maps service gives for the point, best first.
    virtual async::Future<std::vector<ReverseGeocodeEntry>> getLocationFromGeocode(double latitude,
                                                                                  double longitude) = 0;
};

} // namespace pellum::location
