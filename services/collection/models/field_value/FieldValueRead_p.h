#pragma once

#include "services/collection/models/FieldValue.h"

namespace pellum::collection::valueread {

//! The value of the kind of common.field from the "value" object of a backend row.
FieldValuePtr fromRemote(FieldValue::Common common, const Json& value);
//! The value of the kind of common.field from its database row.
FieldValuePtr fromDb(FieldValue::Common common, const database::Row& row);

//! A time column (whole milliseconds since the epoch, the database layer's form).
utils::Instant instantColumn(const database::Value& value);
std::int64_t instantToColumn(utils::Instant instant);

//! FormatError naming \a column when it is empty.
const database::Value& requiredColumn(const database::Row& row, const char* column);
//! A JSON array of texts; FormatError for anything else.
std::vector<QString> textList(const Json& json, const char* what);
Json textListJson(const std::vector<QString>& texts);

} // namespace pellum::collection::valueread
