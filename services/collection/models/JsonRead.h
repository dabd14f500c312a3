#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/models/CollectionJson.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace pellum::collection::jsonread {

//! Strict reads of backend JSON, for every model that reads backend rows: a value of the
//! wrong type throws FormatError naming the key; "optional" reads take a missing key and
//! null as none.

const Json& object(const Json& json, const char* what);
QString text(const Json& json, const char* key);
std::optional<QString> optionalText(const Json& json, const char* key);
//! A whole number, also when written as a number with ".0" or as text ("42").
std::int64_t integer(const Json& json, const char* key);
std::optional<std::int64_t> optionalInteger(const Json& json, const char* key);
std::optional<double> optionalNumber(const Json& json, const char* key);
std::optional<bool> optionalBool(const Json& json, const char* key);
//! ISO-8601 text; FormatError when it does not parse.
utils::Instant time(const Json& json, const char* key);
std::optional<utils::Instant> optionalTime(const Json& json, const char* key);
//! The object under \a key, none when missing or null, FormatError for another type.
const Json* optionalObject(const Json& json, const char* key);
const Json* optionalArray(const Json& json, const char* key);

Json textValue(const QString& text);
Json optionalTextValue(const std::optional<QString>& text);

} // namespace pellum::collection::jsonread
