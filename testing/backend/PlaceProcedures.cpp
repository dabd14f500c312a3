/*
 * Answers place search, place details and reverse geocoding from one constant table, with no state
 * that changes between calls. Each procedure first requires a signed-in caller, then checks its
 * parameters, then scans the table in order and builds the JSON shape its client expects. The ids
 * that autocomplete and reverse geocoding hand out are the ones details looks up, so they must
 * stay unique in the table.
 */
#include "testing/backend/PlaceProcedures.h"

#include "testing/backend/Procedures.h"
#include "testing/common/TextTrim.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace pellum::backend {

using nlohmann::json;

namespace place_procedures {

struct FixturePlace
{
    // Bare id, as details compares it; autocomplete also gives it with "places/" in front.
    const char* id;
    const char* name;
    const char* address;
    double lat;
    double lng;
    //! Half the side of the place's viewport, in degrees.
    double span;
};

// A handful of places in three cities; "Ber" finds the first four.
const FixturePlace kPlaces[] = {
    {"fx-berlin", "Berlin", "Berlin, Germany", 52.520008, 13.404954, 0.2},
    {"fx-brandenburg-gate", "Brandenburger Tor", "Pariser Platz, 10117 Berlin, Germany", 52.516275, 13.377704, 0.002},
    {"fx-bernauer", "Bernauer Strasse 111", "Bernauer Str. 111, 13355 Berlin, Germany", 52.535152, 13.390206, 0.001},
    {"fx-bern", "Bern", "Bern, Switzerland", 46.947974, 7.447447, 0.05},
    {"fx-alexanderplatz", "Alexanderplatz", "Alexanderplatz, 10178 Berlin, Germany", 52.521918, 13.413215, 0.003},
    {"fx-eiffel", "Eiffel Tower", "Av. Gustave Eiffel, 75007 Paris, France", 48.858370, 2.294481, 0.003},
    {"fx-louvre", "Louvre Museum", "Rue de Rivoli, 75001 Paris, France", 48.860611, 2.337644, 0.004},
    {"fx-dam", "Dam Square", "Dam, 1012 JS Amsterdam, Netherlands", 52.373080, 4.892453, 0.002},
};

// The scan stops at this many matches, so the table's order decides which places are offered.
constexpr std::size_t kMaxSuggestions = 5;
// How far from a point reverse geocoding still names a place (about a kilometre).
constexpr double kNearby = 0.01;

// Called before the parameters are read, so a signed-out caller gets 401 even when they are wrong.
void requireSignedIn(const ProcedureContext& c)
{
    if (!c.caller.signedIn())
        throw HttpError(401, "42501", "permission denied: sign-in required");
}

// Works byte by byte and keeps the length, so an offset found in the lowered text also fits the
// original.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

using standin::trimmed;

json point(double lat, double lng)
{
    return {{"latitude", lat}, {"longitude", lng}};
}

// Finds the input anywhere in "name, address", without regard to case, and reports where it first
// occurs.
json autocomplete(ProcedureContext& c, const json& params)
{
    requireSignedIn(c);
    const auto body = params.find("p_body");
    if (body == params.end() || !body->is_object() || !body->contains("input") || !body->at("input").is_string())
        throw HttpError(400, "22023", "p_body must be an object with a text \"input\"");
    const std::string input = lower(trimmed(body->at("input").get<std::string>()));
    json suggestions = json::array();
    // An empty text would be found at offset 0 of every place, so blank input returns an empty
    // list instead.
    if (input.empty())
        return {{"suggestions", suggestions}};
    for (const FixturePlace& place : kPlaces) {
        const std::string description = std::string(place.name) + ", " + place.address;
        // "Ber" is found at 0 in "Berlin, Berlin, Germany", giving offsets 0 and 3. In
        // "Brandenburger Tor, Pariser Platz, 10117 Berlin, Germany" it is found only in the city,
        // giving 40 and 43. The end offset is one past the match.
        const auto at = lower(description).find(input);
        if (at == std::string::npos)
            continue;
        json prediction = {{"place", std::string("places/") + place.id},
                           {"placeId", place.id},
                           {"text",
                            {{"text", description},
                             {"matches", json::array({{{"startOffset", at}, {"endOffset", at + input.size()}}})}}},
                           {"structuredFormat", {{"mainText", {{"text", place.name}}}, {"secondaryText", {{"text", place.address}}}}}};
        suggestions.push_back({{"placePrediction", std::move(prediction)}});
        if (suggestions.size() == kMaxSuggestions)
            break;
    }
    return {{"suggestions", suggestions}};
}

json details(ProcedureContext& c, const json& params)
{
    requireSignedIn(c);
    const auto id = params.find("p_place_id");
    if (id == params.end() || !id->is_string())
        throw HttpError(400, "22023", "p_place_id must be text");
    // Must equal the table's id exactly, apart from white space around it. The viewport is a
    // square around the point: Bern's latitude 46.947974 with a span of 0.05 reaches from
    // 46.897974 to 46.997974.
    const std::string wanted = trimmed(id->get<std::string>());
    for (const FixturePlace& place : kPlaces)
        if (wanted == place.id)
            return {{"id", place.id},
                    {"displayName", {{"text", place.name}}},
                    {"formattedAddress", place.address},
                    {"location", point(place.lat, place.lng)},
                    {"viewport",
                     {{"low", point(place.lat - place.span, place.lng - place.span)},
                      {"high", point(place.lat + place.span, place.lng + place.span)}}}};
    // The maps service knows no such place.
    return nullptr;
}

// Names the places within kNearby of a point, nearest first. No place nearby is a normal answer
// with an empty list, not an error.
json reverseGeocode(ProcedureContext& c, const json& params)
{
    requireSignedIn(c);
    const auto lat = params.find("p_lat");
    const auto lng = params.find("p_lng");
    if (lat == params.end() || lng == params.end() || !lat->is_number() || !lng->is_number())
        throw HttpError(400, "22023", "p_lat and p_lng must be numbers");
    const double latitude = lat->get<double>();
    const double longitude = lng->get<double>();
    // The pointers lead into the constant table, so they stay valid.
    std::vector<std::pair<double, const FixturePlace*>> near;
    for (const FixturePlace& place : kPlaces) {
        // A plain distance in degrees, with no correction for longitude. For 52.52, 13.41,
        // Alexanderplatz is about 0.0037 away and Berlin about 0.0050; both are within 0.01, and
        // Alexanderplatz comes first.
        const double distance = std::hypot(place.lat - latitude, place.lng - longitude);
        if (distance <= kNearby)
            near.emplace_back(distance, &place);
    }
    // Compares distances only, so places equally far away keep the table's order rather than being
    // ordered by pointer.
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    json results = json::array();
    for (const auto& [distance, place] : near)
        results.push_back({{"formatted_address", place->address},
                           {"place_id", place->id},
                           {"geometry",
                            {{"location", {{"lat", place->lat}, {"lng", place->lng}}},
                             {"viewport",
                              {{"northeast", {{"lat", place->lat + place->span}, {"lng", place->lng + place->span}}},
                               {"southwest", {{"lat", place->lat - place->span}, {"lng", place->lng - place->span}}}}}}}});
    // The status has to agree with the list, so it is derived from it.
    return {{"results", results}, {"status", results.empty() ? "ZERO_RESULTS" : "OK"}};
}

} // namespace place_procedures

// The names are the ones clients call, under the public schema.
void addPlaceProcedures(ProcedureRegistry& registry)
{
    registry.add("public", "google_location_autocomplete", place_procedures::autocomplete);
    registry.add("public", "google_location_details", place_procedures::details);
    registry.add("public", "google_location_reverse_geocode", place_procedures::reverseGeocode);
}

} // namespace pellum::backend
