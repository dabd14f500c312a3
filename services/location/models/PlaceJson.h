#pragma once

#include "services/location/service/LocationService.h"

#include <nlohmann/json_fwd.hpp>

namespace pellum::location {

//! The JSON forms the places service's answers are written in, in the older snake-case
//! shape its readers (BackendLocationService::read…) take back: a value that is absent is
//! left out.
nlohmann::json toJson(const LatLng& point);
//! {"northeast", "southwest"}, as location field values keep a place's viewport.
nlohmann::json toJson(const Viewport& viewport);
nlohmann::json toJson(const MatchedSubstring& match);
nlohmann::json toJson(const StructuredFormatting& formatting);
nlohmann::json toJson(const Prediction& prediction);
//! {"formatted_address", "geometry": {"location", "viewport"}}.
nlohmann::json toJson(const PlaceDetails& details);
nlohmann::json toJson(const ReverseGeocodeEntry& entry);

} // namespace pellum::location
