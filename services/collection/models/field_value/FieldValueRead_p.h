#pragma once

#include "services/collection/models/FieldValue.h"

#include <QtCore/QDateTime>

namespace pellum::collection::valueread {

//! The value of the kind of common.field from the "value" object of a backend row.
FieldValuePtr fromRemote(FieldValue::Common common, const Json& value);
//! The value of the kind of common.field from its database row.
FieldValuePtr fromDb(FieldValue::Common common, const database::Row& row);

//! A time column of app.sqlite: whole seconds since the epoch, the form its DEFAULT
//! writes. Bounds compared with such a column take the same form.
utils::Instant instantColumn(const database::Value& value);
std::int64_t instantToColumn(utils::Instant instant);

//! \a instant as a local date-time, to the millisecond.
QDateTime localTime(utils::Instant instant);
//! The instant of \a time, to the millisecond.
utils::Instant instantOf(const QDateTime& time);

//! FormatError naming \a column when it is empty.
const database::Value& requiredColumn(const database::Row& row, const char* column);
//! A JSON array of texts; FormatError for anything else.
std::vector<QString> textList(const Json& json, const char* what);
Json textListJson(const std::vector<QString>& texts);

} // namespace pellum::collection::valueread
