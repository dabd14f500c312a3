#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/models/CollectionJson.h"
#include "services/database/Value.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace pellum::collection::storedcolumn {

//! Whole seconds since the epoch; the sub-second part is dropped.
std::int64_t seconds(utils::Instant time);
database::Value seconds(const std::optional<utils::Instant>& time);
utils::Instant instant(const database::Value& value);
std::optional<utils::Instant> optionalInstant(const database::Value& value);

database::Value text(const std::optional<QString>& text);
std::optional<QString> optionalText(const database::Value& value);
std::optional<std::int64_t> optionalInteger(const database::Value& value);
database::Value integer(const std::optional<std::int64_t>& value);

//! The JSON of a text column: "" and "null" read as JSON null;
//! anything else must parse (FormatError naming \a column otherwise).
Json parse(const database::Value& value, const char* column);

} // namespace pellum::collection::storedcolumn
