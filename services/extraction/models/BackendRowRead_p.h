#pragma once

#include "core/utils/IsoTime.h"
#include "services/extraction/models/ExtractionJson.h"

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pellum::extraction::rowread {

//! The message times of the backend's coverage and room-state rows: epoch milliseconds,
//! read leniently (null counts as absent); beyond ±8,640,000,000,000,000 ms they throw
//! std::out_of_range. The other keys go through jsonfield.

//! The largest distance from the epoch a message time may have, either way.
constexpr std::int64_t kMaxMillis = 8'640'000'000'000'000;

//! Lenient epoch milliseconds: an integer unchanged, another number truncated toward
//! zero, anything else through its text as a decimal integer; 0 when absent, null or
//! unreadable.
utils::Instant millis(const Json& json, const char* key);
//! As millis, but none when absent, null or unreadable.
std::optional<utils::Instant> optionalMillis(const Json& json, const char* key);

//! Whole milliseconds since the epoch, rounded toward negative infinity.
std::int64_t epochMillis(utils::Instant time);
//! The instant of \a millis; std::out_of_range beyond kMaxMillis.
utils::Instant fromEpochMillis(std::int64_t millis);

//! The hash of a synced row's identity: uid, backend id and update time.
std::size_t identityHash(std::size_t seed, const QString& uid, const std::optional<std::int64_t>& id,
                         const std::optional<utils::Instant>& updatedAt);

Json millisOrNull(const std::optional<utils::Instant>& time);

} // namespace pellum::extraction::rowread
