#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/models/CollectionJson.h"

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pellum::extraction::rowread {

//! Reads of the backend's extraction rows. FormatError names the key; null counts as
//! absent; message times beyond ±8,640,000,000,000,000 ms throw std::out_of_range.

//! The largest distance from the epoch a message time may have, either way.
constexpr std::int64_t kMaxMillis = 8'640'000'000'000'000;

//! Required text.
QString text(const collection::Json& json, const char* key);
//! Text or none.
std::optional<QString> optionalText(const collection::Json& json, const char* key);
//! None when absent; an integer, or text holding one; FormatError otherwise.
std::optional<std::int64_t> bigId(const collection::Json& json, const char* key);
//! Required ISO-8601 text.
utils::Instant isoTime(const collection::Json& json, const char* key);
//! None when absent; ISO-8601 text otherwise.
std::optional<utils::Instant> optionalIsoTime(const collection::Json& json, const char* key);
//! Lenient epoch milliseconds: an integer unchanged, another number truncated toward
//! zero, anything else through its text as a decimal integer; 0 when absent, null or
//! unreadable.
utils::Instant millis(const collection::Json& json, const char* key);
//! As millis, but none when absent, null or unreadable.
std::optional<utils::Instant> optionalMillis(const collection::Json& json, const char* key);

//! Whole milliseconds since the epoch, rounded toward negative infinity.
std::int64_t epochMillis(utils::Instant time);
//! The instant of \a millis; std::out_of_range beyond kMaxMillis.
utils::Instant fromEpochMillis(std::int64_t millis);

//! The hash of a synced row's identity: uid, backend id and update time.
std::size_t identityHash(std::size_t seed, const QString& uid, const std::optional<std::int64_t>& id,
                         const std::optional<utils::Instant>& updatedAt);

collection::Json textOrNull(const std::optional<QString>& text);
collection::Json millisOrNull(const std::optional<utils::Instant>& time);

} // namespace pellum::extraction::rowread
