/*
 * Accepts a drafted location only when a message shows a place close to it, and answers with that
 * place's coordinates and an address. resolve searches the record's own messages first, then the
 * others, where a match only produces a hint in the note. For an accepted place, addressOf
 * supplies a lookup shared by all requests for the same rounded point, and accepted waits for it
 * before building the value and note. Refusals are ready at once and carry no value.
 */
#include "services/dorvik/drafting/LocationResolver.h"

#include "services/location/service/LocationService.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace pellum::dorvik {

namespace location_resolver_local {

using location::GeoMention;

//! A number, or a text holding one; none for anything else. Only finite numbers count:
//! "nan" would otherwise lie near every place.
std::optional<double> numberOf(const Json& value)
{
    std::optional<double> number;
    if (value.is_number()) {
        number = value.get<double>();
    } else if (value.is_string()) {
        bool ok = false;
        // The whole text must be a number with a decimal point: " 52.5 " gives 52.5, while "52.5
        // N" and "52,5" leave `ok` false.
        const double parsed = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (ok)
            number = parsed;
    }
    if (number && !std::isfinite(*number))
        return std::nullopt;
    return number;
}

//! Both coordinates as numbers, or none when either is not one.
std::optional<std::pair<double, double>> pointOf(const Json& latitude, const Json& longitude)
{
    const std::optional<double> lat = numberOf(latitude);
    const std::optional<double> lng = numberOf(longitude);
    if (!lat || !lng)
        return std::nullopt;
    return std::make_pair(*lat, *lng);
}

std::string coordinates(double latitude, double longitude)
{
    return (GeoMention::formatCoordinate(latitude) + QStringLiteral(", ") + GeoMention::formatCoordinate(longitude))
        .toStdString();
}

//! The address cache's key: both coordinates with exactly 6 decimals.
std::string keyOf(double latitude, double longitude)
{
    // Rounding makes very close points share an entry: 52.1234561 and 52.1234564 both become
    // 52.123456.
    char key[64];
    std::snprintf(key, sizeof key, "%.6f,%.6f", latitude, longitude);
    return key;
}

std::string sourceWord(location::GeoSource source)
{
    switch (source) {
    case location::GeoSource::pin:
        return "pin";
    case location::GeoSource::link:
        return "map link";
    case location::GeoSource::text:
        break;
    }
    return "coordinates";
}

Future<std::optional<QString>> lookUp(std::shared_ptr<location::LocationService> places, double latitude,
                                      double longitude)
{
    // The try spans both the call and the wait, so a throw from either ends as no address.
    try {
        Future<std::vector<location::ReverseGeocodeEntry>> asked = places->getLocationFromGeocode(latitude, longitude);
        const std::vector<location::ReverseGeocodeEntry> entries = co_await asked;
        for (const location::ReverseGeocodeEntry& entry : entries)
            if (entry.formattedAddress && !entry.formattedAddress->trimmed().isEmpty())
                co_return entry.formattedAddress->trimmed();
    } catch (...) {
        // A failed lookup means the place's own label or its coordinates are used.
    }
    co_return std::nullopt;
}

// The place and the id are taken by value because resolve's locals are gone once it has returned,
// while this coroutine may still be waiting.
Future<LocationResolution> accepted(Future<std::optional<QString>> lookup, GeoMention place, std::string messageId)
{
    const std::optional<QString> looked = co_await lookup;
    // The looked-up address wins, then the place's own label, then its coordinates as text, so a
    // failed lookup does not block the location.
    const std::string address = looked ? looked->toStdString()
        : place.formattedAddress          ? place.formattedAddress->toStdString()
                                          : coordinates(place.latitude, place.longitude);
    LocationResolution resolution;
    // These are the place's coordinates, not the drafted ones: a draft of 52.52004 matched to a
    // pin at 52.52 is stored as 52.52.
    resolution.value = Json{{"lat", place.latitude}, {"lng", place.longitude}, {"formattedAddress", address}};
    resolution.note = sourceWord(place.source) + " in " + messageId + " → " + address;
    co_return resolution;
}

} // namespace location_resolver_local

LocationResolver::LocationResolver(std::shared_ptr<location::LocationService> places,
                                   location::GeoFinder::ShortLinkLookup shortLinks)
    : m_places(std::move(places)), m_shortLinks(std::move(shortLinks))
{
}

// An ordinary function, not a coroutine: the search finishes before it returns, so the reference
// arguments are needed only during the call.
Future<LocationResolution> LocationResolver::resolve(collection::SchemaFieldPtr, const Json& value,
                                                     const DraftMessages& messages,
                                                     const std::vector<std::string>& messageIds)
{
    using namespace location_resolver_local;
    const auto answer = [](std::string note) {
        return Future<LocationResolution>::ready(LocationResolution{std::nullopt, std::move(note)});
    };
    const auto asked = value.is_object() && value.contains("lat") && value.contains("lng")
        ? pointOf(value["lat"], value["lng"])
        : std::nullopt;
    if (!asked)
        return answer("A location needs `lat` and `lng` as numbers copied from a <location> tag. Left empty.");
    const double latitude = asked->first;
    const double longitude = asked->second;
    const std::string askedText = coordinates(latitude, longitude);

    std::vector<std::pair<std::string, RoomMessagePtr>> own;
    const std::set<std::string> ownIds(messageIds.begin(), messageIds.end());
    for (const std::string& id : messageIds)
        if (RoomMessagePtr message = messages.find(id))
            own.emplace_back(id, std::move(message));
    // A match among the record's own messages is taken even when another message shows a nearer
    // place.
    if (const std::optional<Found> found = nearest(own, latitude, longitude))
        return accepted(addressOf(found->place), found->place, found->messageId);

    std::vector<std::pair<std::string, RoomMessagePtr>> others;
    for (const auto& [id, message] : messages.entries())
        if (!ownIds.count(id))
            others.emplace_back(id, message);
    // A match here is still refused; the note names the message so that the model can cite it.
    if (const std::optional<Found> found = nearest(others, latitude, longitude))
        return answer(askedText + " is the location in `" + found->messageId
                      + "`, which is not one of this record's messages. Left empty. If that location belongs to this "
                        "record, add `"
                      + found->messageId + "` to its message_ids.");
    return answer(askedText + " is not in any message. Left empty: coordinates only come from a <location> tag.");
}

// Returns the closest place within tolerance, or none. The distance is in squared degrees and
// serves only to rank places that already passed the tolerance test.
std::optional<LocationResolver::Found>
LocationResolver::nearest(const std::vector<std::pair<std::string, RoomMessagePtr>>& candidates, double latitude,
                          double longitude) const
{
    std::optional<Found> best;
    double bestDistance = 0;
    for (const auto& [id, message] : candidates) {
        if (!message || !message->event())
            continue;
        for (const location::GeoMention& place : location::GeoFinder::find(*message->event(), m_shortLinks)) {
            // Each axis is tested on its own: for a draft at latitude 52.52, a place at 52.52006
            // passes and one at 52.5202 fails, whatever its longitude. The negated comparisons
            // below also reject a nan, for which every `<=` is false.
            const double dLat = std::abs(place.latitude - latitude);
            const double dLng = std::abs(place.longitude - longitude);
            // A difference of exactly 1e-4 still counts, however the subtraction rounds.
            if (!(dLat <= kTolerance + 1e-12) || !(dLng <= kTolerance + 1e-12))
                continue;
            const double distance = dLat * dLat + dLng * dLng;
            // Strictly less, so at equal distances the earlier candidate stays; among the record's
            // own messages that follows the model's order.
            if (!best || distance < bestDistance) {
                best = Found{place, id};
                bestDistance = distance;
            }
        }
    }
    return best;
}

Future<std::optional<QString>> LocationResolver::addressOf(const location::GeoMention& place)
{
    const std::string key = location_resolver_local::keyOf(place.latitude, place.longitude);
    if (const auto known = m_addresses.find(key); known != m_addresses.end())
        return known->second;
    Future<std::optional<QString>> lookup = location_resolver_local::lookUp(m_places, place.latitude, place.longitude);
    // Stored before returning, so a second request for the point finds this lookup even while it
    // is pending. Entries are not removed, which lets lookups() report the map's size.
    m_addresses.emplace(key, lookup);
    return lookup;
}

} // namespace pellum::dorvik
