/*
 * Turns the location service's values into JSON that the readers in BackendLocationService can
 * take back. Small values such as points and match ranges have their own toJson, and larger ones
 * are assembled from these. Place details and reverse-geocode entries share one helper, since both
 * consist of an address and a geometry. Optional parts are tested before they are written, so an
 * absent value leaves no key rather than a null.
 */
#include "services/location/models/PlaceJson.h"

#include <nlohmann/json.hpp>

namespace pellum::location {

using nlohmann::json;

namespace place_json {

// Starts from an explicit array, so an empty list is written as [] and stays distinct from an
// absent one.
json matches(const std::vector<MatchedSubstring>& list)
{
    json out = json::array();
    for (const MatchedSubstring& match : list)
        out.push_back(toJson(match));
    return out;
}

json addressAndGeometry(const std::optional<QString>& address, const std::optional<LatLng>& location,
                        const std::optional<Viewport>& viewport)
{
    // With nothing to add this stays {}, not null: readPlaceDetails takes null to mean that no
    // place was found.
    json out = json::object();
    if (address)
        out["formatted_address"] = address->toStdString();
    if (location || viewport) {
        json geometry = json::object();
        if (location)
            geometry["location"] = toJson(*location);
        if (viewport)
            geometry["viewport"] = toJson(*viewport);
        out["geometry"] = geometry;
    }
    return out;
}

} // namespace place_json

json toJson(const LatLng& point)
{
    return json{{"lat", point.latitude}, {"lng", point.longitude}};
}

json toJson(const Viewport& viewport)
{
    // A Viewport is a pair with the southwest corner first, so northeast comes from second.
    return json{{"northeast", toJson(viewport.second)}, {"southwest", toJson(viewport.first)}};
}

json toJson(const MatchedSubstring& match)
{
    return json{{"length", match.length}, {"offset", match.offset}};
}

json toJson(const StructuredFormatting& formatting)
{
    // Written even when empty, because readLegacyPrediction throws without "main_text".
    json out{{"main_text", formatting.mainText.toStdString()}};
    if (formatting.secondaryText)
        out["secondary_text"] = formatting.secondaryText->toStdString();
    if (formatting.mainTextMatches)
        out["main_text_matched_substrings"] = place_json::matches(*formatting.mainTextMatches);
    if (formatting.secondaryTextMatches)
        out["secondary_text_matched_substrings"] = place_json::matches(*formatting.secondaryTextMatches);
    return out;
}

json toJson(const Prediction& prediction)
{
    json out{{"description", prediction.description.toStdString()}, {"place_id", prediction.placeId.toStdString()}};
    if (prediction.matchedSubstrings)
        out["matched_substrings"] = place_json::matches(*prediction.matchedSubstrings);
    if (prediction.structuredFormatting)
        out["structured_formatting"] = toJson(*prediction.structuredFormatting);
    return out;
}

json toJson(const PlaceDetails& details)
{
    return place_json::addressAndGeometry(details.formattedAddress, details.location, details.viewport);
}

json toJson(const ReverseGeocodeEntry& entry)
{
    return place_json::addressAndGeometry(entry.formattedAddress, entry.location, entry.viewport);
}

} // namespace pellum::location
