/*
 * Small builders for the SQL of record queries, plus the in-memory counterpart of their activity
 * order. A condition is a Statement whose text and arguments are built together, so the
 * placeholders and the bound values stay in step when allOf and anyOf nest them. The LIKE patterns
 * search JSON stored as text, so a value is first written as JSON and then escaped. lastActivity
 * and lastActivityOf express one rule in SQL and in C++ and have to change together.
 */
#include "services/collection/data/tables/RecordQueryParts_p.h"

#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/models/FieldFilter.h"
#include "services/database/convert/JsonString.h"

#include <nlohmann/json.hpp>

#include <QtCore/QSet>

namespace pellum::collection::recordquery {

using database::Statement;
using database::Value;

// Five values with size 2 give lists of 2, 2 and 1, as mid() stops at the end. The size must be
// positive, because the loop advances by it.
std::vector<QStringList> chunked(const QStringList& values, int size)
{
    std::vector<QStringList> out;
    for (qsizetype i = 0; i < values.size(); i += size)
        out.push_back(values.mid(i, size));
    return out;
}

QStringList distinct(const QStringList& values)
{
    QStringList out;
    out.reserve(values.size());
    QSet<QString> seen;
    seen.reserve(values.size());
    for (const QString& v : values) {
        // The set grows only when the value is new, so comparing sizes detects a repeat with a
        // single lookup.
        const qsizetype before = seen.size();
        seen.insert(v);
        if (seen.size() != before)
            out.append(v);
    }
    return out;
}

std::string jsonArray(const QStringList& values)
{
    // Written straight out: thousands of uids per selection would otherwise each become a
    // JSON node first.
    qsizetype length = 2;
    // Two quotes and a comma per value, on top of the two brackets. This is a reservation and no
    // limit: escapes and multi-byte characters can make the text longer.
    for (const QString& value : values)
        length += value.size() + 3;
    std::string out = "[";
    out.reserve(static_cast<std::size_t>(length));
    for (const QString& value : values) {
        // More than the opening bracket means a value has been written already and a comma is due.
        if (out.size() > 1)
            out += ',';
        database::appendJsonString(out, value);
    }
    out += ']';
    return out;
}

// An empty list gives "column IN ()", which SQLite accepts and which matches no row.
Statement inList(const std::string& column, const QStringList& values)
{
    Statement out;
    if (values.size() > CollectionRecordDataAccess::kUidChunk) {
        out.sql = column + " IN (SELECT value FROM json_each(?))";
        out.args.emplace_back(jsonArray(values));
        return out;
    }
    std::string marks;
    for (const QString& v : values) {
        marks += marks.empty() ? "?" : ", ?";
        out.args.emplace_back(v);
    }
    out.sql = column + " IN (" + marks + ")";
    return out;
}

namespace {

// Parts "a = ?" and "b = ?" glued with AND give "(a = ?) AND (b = ?)". The parentheses keep an OR
// inside a part from binding to its neighbours. No parts give an empty text, which is no condition
// by itself.
Statement joinedParts(std::vector<Statement> parts, const char* glue)
{
    Statement out;
    for (Statement& part : parts) {
        out.sql += (out.sql.empty() ? "(" : std::string(" ") + glue + " (") + part.sql + ")";
        out.args.insert(out.args.end(), std::make_move_iterator(part.args.begin()),
                        std::make_move_iterator(part.args.end()));
    }
    return out;
}

} // namespace

Statement allOf(std::vector<Statement> parts)
{
    return joinedParts(std::move(parts), "AND");
}

Statement anyOf(std::vector<Statement> parts)
{
    return joinedParts(std::move(parts), "OR");
}

QString likeJsonText(const QString& value)
{
    // The order counts: JSON escaping adds backslashes of its own, and these must be escaped for
    // LIKE as well. The value 50% becomes "50\%" with its quotes.
    return escapeLike(QString::fromStdString(Json(value.toStdString()).dump()));
}

QString quotedValuePattern(const QString& value)
{
    return QLatin1Char('%') + likeJsonText(value) + QLatin1Char('%');
}

QString keyPattern(const char* key, const QString& value)
{
    // There is no space around the colon, which fits JSON dumped without indentation; text stored
    // with spaces there would not match.
    return QLatin1Char('%') + likeJsonText(QString::fromUtf8(key)) + QLatin1Char(':') + likeJsonText(value)
           + QLatin1Char('%');
}

std::string lastActivity(const std::string& table)
{
    const std::string t = "\"" + table + "\".";
    // With a NULL updated_at the comparison is not true, so the ELSE branch yields created_at.
    return "(CASE WHEN " + t + "\"updated_at\" > " + t + "\"created_at\" THEN " + t + "\"updated_at\" ELSE " + t
           + "\"created_at\" END)";
}

utils::Instant lastActivityOf(const Record& record)
{
    // A record without a creation time counts as created at the epoch, so it sorts last unless it
    // has a later update.
    const utils::Instant created = record.data().createdAt.value_or(utils::Instant{});
    const auto& updated = record.data().updatedAt;
    return updated && *updated > created ? *updated : created;
}

bool byLatestActivity(const Record& a, const Record& b)
{
    const utils::Instant ta = lastActivityOf(a);
    const utils::Instant tb = lastActivityOf(b);
    if (ta != tb)
        return ta > tb;
    // The uid settles equal times, so records with different uids have one fixed order on every
    // run.
    return a.uid().compare(b.uid()) < 0;
}

} // namespace pellum::collection::recordquery
