#pragma once

#include "core/async/Future.h"
#include "services/location/service/LocationService.h"
#include "services/location/service/PositionSource.h"

#include <nlohmann/json_fwd.hpp>

#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::location {

//! Calls a procedure of the backend's public schema with its named parameters, as the
//! signed-in user; its decoded answer, or the client's exception.
using PlaceProcedureCall = std::function<Future<nlohmann::json>(QString name, nlohmann::json params)>;

//! \brief The places service over the backend's three place procedures, which proxy an
//! outside maps service.
//!
//! Answers that found something are kept for 5 minutes (at most 30 of them; a full cache
//! drops its oldest quarter). Look-ups of one kind that miss the cache run one at a time,
//! each answering its own caller; only search as the user types lets a new look-up
//! displace those still waiting, whose callers get the newest one's answer. Each procedure
//! call is given 15 s and is tried up to three times, 500 ms apart. Failures and unreadable
//! answers are logged and answer empty or none, and are not kept. The current location is
//! the device's position (DeviceLocation) with the first address reverse geocoding gives,
//! else its coordinates written "(lat, lng)" with six decimals.
//! UI thread only; times come from async::Clock. Outlives the look-ups it started (the
//! program's lives as long as the process).
class BackendLocationService final : public LocationService
{
public:
    static constexpr std::chrono::seconds kCacheLifetime{300};
    static constexpr std::size_t kCacheCapacity = 30;
    static constexpr std::chrono::seconds kCallLimit{15};
    static constexpr std::chrono::milliseconds kRetryPause{500};
    static constexpr int kAttempts = 3;

    //! Without \a device, no position is ever available.
    explicit BackendLocationService(PlaceProcedureCall callProcedure, std::shared_ptr<DeviceLocation> device = {});
    ~BackendLocationService() override;

    Future<std::vector<ReverseGeocodeEntry>> getLocationFromGeocode(double latitude, double longitude) override;
    Future<std::vector<Prediction>> getPredictions(const QString& input) override;
    Future<std::vector<Prediction>> getPredictionsAsTyped(const QString& input) override;
    Future<std::optional<PlaceDetails>> getLocationFromPlaceId(const QString& placeId) override;
    Future<std::optional<ReverseGeocodeEntry>> getCurrentLocation() override;

    //! How many answers the cache holds now, expired ones that were not read again included.
    std::size_t cachedCount() const;

    //! The cache keys: "autocomplete:<input trimmed, lower case>:", "details:<id trimmed>"
    //! and "reverse_geocode:<lat>:<lng>" with each rounded to six decimals in its shortest
    //! form that has at least one decimal.
    static QString predictionsKey(const QString& input);
    static QString detailsKey(const QString& placeId);
    static QString reverseGeocodeKey(double latitude, double longitude);

    //! The answers of the three procedures, in the older snake-case shape and the newer
    //! camel-case one. They throw on an item that cannot be read.
    static std::vector<Prediction> readPredictions(const nlohmann::json& answer);
    static std::optional<PlaceDetails> readPlaceDetails(const nlohmann::json& answer);
    static std::vector<ReverseGeocodeEntry> readReverseGeocode(const nlohmann::json& answer);

    struct State;

private:
    std::unique_ptr<State> m;
};

} // namespace pellum::location
