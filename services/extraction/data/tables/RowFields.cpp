/*
 * Holds the helpers that row classes use to read columns, convert stored values and treat a row as
 * a list of fields. The readers check a value and throw FormatError naming the column; the field
 * functions compare, hash, print, export or copy such a list without knowing the row class. SQL
 * NULL stands for an empty field throughout, and times are whole seconds until json turns them
 * into milliseconds.
 */
#include "services/extraction/data/tables/RowFields_p.h"

#include "core/errors/Errors.h"
#include "services/extraction/data/tables/TableCompanion.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace pellum::extraction::rowfield {

const database::Value& at(const database::Row& row, const std::string& alias, const char* column)
{
    // With the alias "r" the column uid is looked up as "r.uid", which keeps columns of joined
    // tables apart.
    const std::string name = alias.empty() ? std::string(column) : alias + "." + column;
    if (!row.has(name))
        throw FormatError("No column " + name + " in the row");
    return row.at(name);
}

const database::Value& required(const database::Row& row, const std::string& alias, const char* column)
{
    const database::Value& value = at(row, alias, column);
    if (value.isNull())
        throw FormatError(std::string("Null in NOT NULL column ") + column);
    return value;
}

std::optional<std::int64_t> wholeSeconds(const std::optional<utils::Instant>& time)
{
    if (!time)
        return std::nullopt;
    return seconds(*time);
}

utils::Instant instant(std::int64_t seconds)
{
    return utils::Instant(std::chrono::seconds(seconds));
}

std::optional<utils::Instant> instant(const std::optional<std::int64_t>& seconds)
{
    if (!seconds)
        return std::nullopt;
    return instant(*seconds);
}

Json jsonObject(const database::Value& stored, const char* column)
{
    Json json = collection::storedcolumn::parse(stored, column);
    // parse gives a null document for a column without content, which becomes the empty object so
    // that callers can rely on the type.
    if (json.is_null())
        return Json::object();
    if (!json.is_object())
        throw FormatError(std::string("The column ") + column + " does not hold a JSON object");
    return json;
}

Json jsonList(const database::Value& stored, const char* column)
{
    Json json = collection::storedcolumn::parse(stored, column);
    if (json.is_null())
        return Json::array();
    if (!json.is_array())
        throw FormatError(std::string("The column ") + column + " does not hold a JSON array");
    // An array alone is not enough: [{}, 3] is rejected because of its second element.
    for (const Json& element : json) {
        if (!element.is_object())
            throw FormatError(std::string("The column ") + column + " holds an element that is not an object");
    }
    return json;
}

database::Value jsonText(const Json& json)
{
    // A null document gives the text "null", not SQL NULL, so a caller that wants NULL has to test
    // for it first. dump throws for strings that are not valid UTF-8.
    return database::Value(json.dump());
}

std::string latestChangeSql(const std::string& table)
{
    // A table name cannot be bound as a parameter, so it goes into the text as it stands and has
    // to be a fixed schema name.
    return "SELECT MAX(\"created_at\"), MAX(\"updated_at\") FROM \"" + table + "\"";
}

std::optional<utils::Instant> latestChange(const database::Rows& rows)
{
    // The aggregate query gives one row even for an empty table, with NULL in both columns; that
    // case is caught by the test on the two values below.
    if (rows.empty())
        return std::nullopt;
    const std::optional<std::int64_t> created = optionalInteger(rows.front().at(0));
    const std::optional<std::int64_t> updated = optionalInteger(rows.front().at(1));
    if (!created && !updated)
        return std::nullopt;
    // A missing side is replaced by the other one, so 0 does not enter the comparison. Created 100
    // and updated 250 give 250; created 100 without an update gives max(100, 100) = 100.
    return instant(std::max(created.value_or(updated.value_or(0)), updated.value_or(created.value_or(0))));
}

bool equal(const std::vector<Field>& a, const std::vector<Field>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only values are compared, by position, so both lists must come from the same row class.
        if (!(a[i].value == b[i].value))
            return false;
    }
    return true;
}

std::size_t hash(const std::vector<Field>& fields)
{
    std::size_t h = 0;
    for (const Field& field : fields) {
        const std::size_t v = std::hash<std::string>{}(database::toDebugString(field.value));
        // Mixing in the shifted h makes the result depend on the order of the fields, so two
        // swapped values normally give another hash.
        h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    return h;
}

QString text(const char* className, const std::vector<Field>& fields)
{
    QString out = QString::fromLatin1(className) + QLatin1Char('(');
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += QStringLiteral(", ");
        const database::Value& v = fields[i].value;
        out += QString::fromLatin1(fields[i].name) + QStringLiteral(": ");
        // NULL has to be tested first, and boolean before the integer type, since booleans are
        // stored as integers. Times print as plain seconds here, unlike in json.
        if (v.isNull())
            out += QStringLiteral("null");
        else if (fields[i].kind == Kind::boolean)
            out += v.toInt() ? QStringLiteral("true") : QStringLiteral("false");
        else if (v.type() == database::Value::Type::Integer)
            out += QString::number(v.toInt());
        else
            out += v.toQString();
    }
    return out + QLatin1Char(')');
}

Json json(const std::vector<Field>& fields)
{
    Json out = Json::object();
    for (const Field& field : fields) {
        const database::Value& v = field.value;
        if (v.isNull()) {
            out[field.name] = nullptr;
            continue;
        }
        switch (field.kind) {
        case Kind::integer:
            out[field.name] = v.toInt();
            break;
        case Kind::seconds:
            // Seconds to milliseconds: 1700000000 becomes 1700000000000.
            out[field.name] = v.toInt() * 1000;
            break;
        case Kind::boolean:
            out[field.name] = v.toInt() != 0;
            break;
        case Kind::json:
            // Parsing without exceptions: malformed text gives a discarded value instead of an
            // error. Text written by jsonText parses.
            out[field.name] = Json::parse(v.toText(), nullptr, false);
            break;
        case Kind::text:
            out[field.name] = v.toText();
            break;
        }
    }
    return out;
}

void fill(const std::vector<Field>& fields, TableCompanion& companion)
{
    for (const Field& field : fields) {
        // A skipped field leaves the companion as it was, so a value set there before stays.
        if (!field.value.isNull())
            companion.set(field.column, field.value);
    }
}

} // namespace pellum::extraction::rowfield
