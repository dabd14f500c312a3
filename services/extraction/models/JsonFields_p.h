#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/models/JsonRead_p.h"
#include "services/extraction/models/ExtractionJson.h"

#include <QtCore/QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pellum::extraction::jsonfield {

//! Reads of backend JSON, beside the collection model's: a value of the wrong kind throws
//! FormatError naming the key; the "optional" reads take a missing key and null as none.
//! Integers here are strict (no numeric text), and a date-time text without a zone is a
//! local time.

//! The value under \a key, or null for a missing key or JSON null.
const Json* find(const Json& json, const char* key);
[[noreturn]] void wrongKind(const char* key, const char* expected);

using collection::jsonread::optionalBool;
using collection::jsonread::optionalText;
using collection::jsonread::text;
//! A whole number (also 42.0); FormatError for anything else.
std::optional<std::int64_t> optionalInteger(const Json& json, const char* key);
//! The value's text form parsed as a 64-bit integer: 42 and "42" alike; FormatError
//! when that text is not an integer.
std::optional<std::int64_t> optionalBigInteger(const Json& json, const char* key);
//! ISO-8601 text as utils::parseIsoTime reads it, except that a text without a zone is
//! a local time; none when it does not parse.
std::optional<utils::Instant> parseTime(std::string_view text);
//! ISO-8601 text; FormatError for another kind or a text that does not parse.
std::optional<utils::Instant> optionalTime(const Json& json, const char* key);
utils::Instant time(const Json& json, const char* key);
//! ISO-8601 text that parses, else none, whatever the kind.
std::optional<utils::Instant> lenientTime(const Json* value);

//! Folds \a value into the hash \a seed.
void mixHash(std::size_t& seed, std::size_t value);
//! The hash of an optional instant (0 for none).
std::size_t timeHash(const std::optional<utils::Instant>& time);

inline Json textValue(const std::optional<QString>& text)
{
    return collection::jsonread::optionalTextValue(text);
}
Json timeValue(const std::optional<utils::Instant>& time);

} // namespace pellum::extraction::jsonfield
