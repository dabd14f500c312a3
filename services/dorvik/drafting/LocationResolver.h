#pragma once

#include "core/async/Future.h"
#include "services/collection/models/SchemaField.h"
#include "services/dorvik/drafting/DraftMessages.h"
#include "services/dorvik/models/DorvikJson.h"
#include "services/location/models/GeoMention.h"
#include "services/location/utils/GeoFinder.h"

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pellum::location {
class LocationService;
}

namespace pellum::dorvik {

//! \brief What became of one drafted location: the value to store, when it was accepted,
//! and a note for the model saying what happened.
struct LocationResolution
{
    //! {"lat", "lng", "formattedAddress"}: the model-facing location value.
    std::optional<Json> value;
    std::string note;
};

//! \brief Checks a drafted location against the places the record's messages show (a
//! pin, a map link, coordinates in the text), takes the place's own coordinates, and
//! finds its postal address.
//!
//! A place counts when both its latitude and its longitude lie within 1e-4 degrees of
//! the drafted ones. Addresses are looked up once per point (6 decimals) in the
//! resolver's life, a failed or empty lookup included; resolutions of one point share
//! the pending lookup. Short map links are read from the resolver's lookup only, never
//! fetched here. Never fails.
class LocationResolver
{
public:
    static constexpr double kTolerance = 1e-4;

    //! \a places reverse geocodes; \a shortLinks answers the long links of short map
    //! links already resolved.
    LocationResolver(std::shared_ptr<location::LocationService> places, location::GeoFinder::ShortLinkLookup shortLinks);
    LocationResolver(const LocationResolver&) = delete;
    LocationResolver& operator=(const LocationResolver&) = delete;

    //! The resolution of \a value, the model's value for \a field, against the messages of
    //! \a messageIds (the record's, in the model's order) and then the other messages of
    //! \a messages.
    Future<LocationResolution> resolve(collection::SchemaFieldPtr field, const Json& value,
                                       const DraftMessages& messages, const std::vector<std::string>& messageIds);

    //! The address lookups started so far.
    std::size_t lookups() const { return m_addresses.size(); }

private:
    struct Found
    {
        location::GeoMention place;
        std::string messageId;
    };

    std::optional<Found> nearest(const std::vector<std::pair<std::string, RoomMessagePtr>>& candidates, double latitude,
                                 double longitude) const;
    Future<std::optional<QString>> addressOf(const location::GeoMention& place);

    std::shared_ptr<location::LocationService> m_places;
    location::GeoFinder::ShortLinkLookup m_shortLinks;
    std::unordered_map<std::string, Future<std::optional<QString>>> m_addresses;
};

} // namespace pellum::dorvik
