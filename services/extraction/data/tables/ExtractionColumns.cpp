/*
 * Translates between in-memory values and the SQL values that the two extraction tables store, and
 * builds pieces of SQL their queries share. Each write helper has a matching read helper, and an
 * empty optional and SQL NULL stand for each other in both directions. The optional forms settle
 * NULL first and hand the rest to the plain forms, which expect a stored number. Nothing here
 * keeps state; inList alone changes an argument, the caller's list of bound values.
 */
#include "services/extraction/data/tables/ExtractionColumns_p.h"

#include "services/database/convert/EpochMillisConverter.h"
#include "services/database/convert/EpochSecondsConverter.h"
#include "services/database/data/TableSql.h"

#include <QtCore/QSet>

namespace pellum::extraction::columns {

using database::Value;

Value millis(utils::Instant time)
{
    return Value(database::EpochMillisConverter::toSql(time));
}

Value millis(const std::optional<utils::Instant>& time)
{
    return time ? millis(*time) : Value();
}

utils::Instant fromMillis(const Value& value)
{
    const QDateTime time = database::EpochMillisConverter::fromSql(value.toInt());
    return utils::Instant(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

std::optional<utils::Instant> optionalMillis(const Value& value)
{
    if (value.isNull())
        return std::nullopt;
    return fromMillis(value);
}

Value seconds(utils::Instant time)
{
    // Fractions of a second are lost here: 1999 ms is stored as 1 and read back as 1000 ms, and -1
    // ms is stored as -1.
    return Value(database::EpochSecondsConverter::toSql(time));
}

Value seconds(const std::optional<utils::Instant>& time)
{
    return time ? seconds(*time) : Value();
}

utils::Instant fromSeconds(const Value& value)
{
    const QDateTime time = database::EpochSecondsConverter::fromSql(value.toInt());
    return utils::Instant(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

std::optional<utils::Instant> optionalSeconds(const Value& value)
{
    if (value.isNull())
        return std::nullopt;
    return fromSeconds(value);
}

Value text(const std::optional<QString>& text)
{
    return text ? Value(*text) : Value();
}

std::optional<QString> optionalText(const Value& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toQString();
}

Value integer(const std::optional<std::int64_t>& value)
{
    return value ? Value(*value) : Value();
}

std::optional<std::int64_t> optionalInteger(const Value& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toInt();
}

std::vector<QString> distinct(const std::vector<QString>& values)
{
    QSet<QString> seen;
    seen.reserve(qsizetype(values.size()));
    std::vector<QString> out;
    out.reserve(values.size());
    for (const QString& value : values) {
        // The set answers whether a value was met before, while the vector keeps the order: b, a,
        // b gives b, a.
        if (!seen.contains(value)) {
            seen.insert(value);
            out.push_back(value);
        }
    }
    return out;
}

std::vector<std::vector<QString>> batches(const std::vector<QString>& values, std::size_t size)
{
    std::vector<std::vector<QString>> out;
    // size must be above zero, since start moves on by it. With 1201 values and size 500 the
    // slices are [0, 500), [500, 1000) and [1000, 1201); no values give no slices.
    for (std::size_t start = 0; start < values.size(); start += size) {
        const std::size_t end = std::min(values.size(), start + size);
        out.emplace_back(values.begin() + std::ptrdiff_t(start), values.begin() + std::ptrdiff_t(end));
    }
    return out;
}

std::string inList(const std::vector<QString>& values, std::vector<Value>& args)
{
    std::string sql = "(";
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Placeholders and values grow in step, so the caller must already have appended the
        // arguments of every earlier placeholder.
        sql += i ? ", ?" : "?";
        args.emplace_back(values[i]);
    }
    return sql + ")";
}

database::Statement newestTimesStatement(const std::string& table)
{
    return {R"(SELECT MAX("created_at"), MAX("updated_at") FROM )" + database::TableSql::quote(table), {}};
}

database::ChangeSet withoutId(const database::ChangeSet& values)
{
    database::ChangeSet out;
    for (const auto& [column, value] : values.columns()) {
        if (column != "id")
            out.set(column, value);
    }
    return out;
}

Future<std::optional<utils::Instant>> newestOf(Future<database::Rows> query)
{
    const database::Rows rows = co_await query;
    if (rows.empty())
        co_return std::nullopt;
    const std::optional<utils::Instant> created = optionalSeconds(rows.front().at(0));
    const std::optional<utils::Instant> updated = optionalSeconds(rows.front().at(1));
    // An aggregate without GROUP BY gives one row even for an empty table, with both values NULL;
    // that case ends here too, as updated is then none.
    if (!created)
        co_return updated;
    if (!updated)
        co_return created;
    co_return *updated > *created ? updated : created;
}

} // namespace pellum::extraction::columns
