#pragma once

#include "core/async/Future.h"

#include <QtCore/QString>

#include <optional>
#include <utility>
#include <vector>

namespace pellum::location {

//! A point on the map.
struct LatLng
{
    double latitude = 0;
    double longitude = 0;
};

//! South-west and north-east corners of the area that shows a place.
using Viewport = std::pair<LatLng, LatLng>;

//! \brief One answer of reverse geocoding: an address for a point, when the maps service
//! has one, and where it lies and the area that shows it, when the answer tells.
struct ReverseGeocodeEntry
{
    std::optional<QString> formattedAddress;
    std::optional<LatLng> location;
    std::optional<Viewport> viewport;
};

//! A highlighted run of a text: the part of a suggestion that matches what was typed.
struct MatchedSubstring
{
    int length = 0;
    int offset = 0;
    bool operator==(const MatchedSubstring&) const = default;
};

//! A suggestion's text split into the place's name and the rest, with their highlights.
struct StructuredFormatting
{
    QString mainText;
    std::optional<QString> secondaryText;
    std::optional<std::vector<MatchedSubstring>> mainTextMatches;
    std::optional<std::vector<MatchedSubstring>> secondaryTextMatches;
    bool operator==(const StructuredFormatting&) const = default;
};

//! \brief One place autocomplete prediction: what the maps service shows for a typed text.
struct Prediction
{
    QString description;
    QString placeId;
    //! The place's name (the structured formatting's main text); may be empty.
    QString mainText;
    //! The rest of its description, such as the city and country; may be empty.
    QString secondaryText;
    //! The runs of the description that match the typed text, when the answer gives them.
    std::optional<std::vector<MatchedSubstring>> matchedSubstrings;
    //! The name and the rest as the answer gave them; mainText and secondaryText repeat them.
    std::optional<StructuredFormatting> structuredFormatting;
};

//! \brief The details of one place: its address and, when the maps service knows it, its
//! position and the viewport that shows it.
struct PlaceDetails
{
    std::optional<QString> formattedAddress;
    std::optional<LatLng> location;
    std::optional<Viewport> viewport;
};

//! \brief The places service: reverse geocoding of coordinates, place predictions for a
//! typed text, the details of a place and the device's position. Its answers come from an
//! outside maps service, so every call may fail.
class LocationService
{
public:
    virtual ~LocationService() = default;
    //! The addresses the maps service gives for the point, best first.
    virtual async::Future<std::vector<ReverseGeocodeEntry>> getLocationFromGeocode(double latitude,
                                                                                  double longitude) = 0;
    //! The autocomplete predictions for \a input, best first; empty when none fits.
    virtual async::Future<std::vector<Prediction>> getPredictions(const QString& input) = 0;
    //! The same for search as the user types: while an earlier look-up runs, a new one
    //! displaces those still waiting, whose callers get the newest one's answer.
    virtual async::Future<std::vector<Prediction>> getPredictionsAsTyped(const QString& input)
    {
        return getPredictions(input);
    }
    //! The details of the place \a placeId; none when the maps service has no such place.
    virtual async::Future<std::optional<PlaceDetails>> getLocationFromPlaceId(const QString& placeId) = 0;
    //! The device's position with its address; none when no position is available.
    virtual async::Future<std::optional<ReverseGeocodeEntry>> getCurrentLocation() = 0;
};

} // namespace pellum::location
