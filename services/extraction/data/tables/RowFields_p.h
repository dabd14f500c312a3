#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/data/tables/StoredColumns_p.h"
#include "services/database/Row.h"
#include "services/database/Value.h"
#include "services/extraction/models/ExtractionJson.h"

#include <QtCore/QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellum::extraction {
class TableCompanion;
}

namespace pellum::extraction::rowfield {

//! How a row field shows in the row's JSON form.
enum class Kind { integer, text, seconds, json, boolean };

//! One field of a row class: its name, its column and its stored value.
struct Field
{
    const char* name;
    const char* column;
    Kind kind;
    database::Value value;
};

//! The value of \a column in \a row, looked up as "<alias>.<column>" when an alias is
//! given; FormatError when the row has no such column.
const database::Value& at(const database::Row& row, const std::string& alias, const char* column);
//! FormatError "Null in NOT NULL column <column>" for NULL.
const database::Value& required(const database::Row& row, const std::string& alias, const char* column);

// The stored-column conversions of the collection tables: text and integers with NULL
// for none, times as whole seconds since the epoch (the sub-second part dropped).
using collection::storedcolumn::integer;
using collection::storedcolumn::optionalInteger;
using collection::storedcolumn::optionalText;
using collection::storedcolumn::seconds;
using collection::storedcolumn::text;

std::optional<std::int64_t> wholeSeconds(const std::optional<utils::Instant>& time);
utils::Instant instant(std::int64_t seconds);
std::optional<utils::Instant> instant(const std::optional<std::int64_t>& seconds);

//! A JSON object column: "", "null" and "{}" read as an empty object; FormatError naming
//! \a column for text that is not a JSON object.
Json jsonObject(const database::Value& stored, const char* column);
//! A list-of-objects column: "", "null" and "[]" read as an empty list; FormatError for
//! text that is not a JSON array of objects.
Json jsonList(const database::Value& stored, const char* column);
//! Compact JSON text.
database::Value jsonText(const Json& json);

//! "SELECT MAX(created_at), MAX(updated_at) FROM <table>".
std::string latestChangeSql(const std::string& table);
//! The later of the two maxima of that query, whichever exists; none for an empty table.
std::optional<utils::Instant> latestChange(const database::Rows& rows);

bool equal(const std::vector<Field>& a, const std::vector<Field>& b);
std::size_t hash(const std::vector<Field>& fields);
//! "<className>(name: value, …)".
QString text(const char* className, const std::vector<Field>& fields);
//! The field names as keys, times as epoch milliseconds, JSON columns as JSON.
Json json(const std::vector<Field>& fields);
//! Sets every field whose value is not NULL.
void fill(const std::vector<Field>& fields, TableCompanion& companion);

} // namespace pellum::extraction::rowfield
