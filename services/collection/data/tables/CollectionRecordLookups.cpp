// The narrow questions other parts of the program ask of the local records. Chat links
// and list values are JSON text, so the statements prefilter loosely with LIKE and every
// hit is confirmed on the mapped record. Long lists are cut so that no statement nears
// SQLite's variable or expression-depth limits; the answers are the ones a single
// statement would give.

#include "services/collection/data/tables/CollectionRecordDataAccess.h"

#include "services/collection/data/tables/RecordQueryParts_p.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/database/Row.h"
#include "services/files/models/RemoteFile.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>
#include <map>

namespace pellum::collection {

namespace record_lookups {

using database::Row;
using database::Rows;
using database::Statement;
using database::Value;

constexpr const char* kValues = "\"collection_record_field_values\"";
// Selects the columns of the record table alone, as the rows are later mapped to records.
const std::string kSelectRecords = R"(SELECT "collection_records".* FROM "collection_records" WHERE )";

//! The listing conditions with only a workspace, a scope and one collection.
Statement inCollection(const QString& collection, const QString& organisation, const ReviewScope& scope)
{
    // Uses the listing's own filter builder, so these lookups see the same records as a listing of
    // that collection in that scope.
    return CollectionRecordDataAccess::buildGetFilters(organisation, {collection}, scope);
}

//! "entity IN (SELECT uid FROM collection_records WHERE ...)": the collection's records.
Statement ofCollection(const QString& collection, const QString& organisation, const ReviewScope& scope)
{
    // The bare "entity" belongs to the value table, so this condition fits statements that select
    // from there. Its arguments must be bound where its text stands.
    Statement where = inCollection(collection, organisation, scope);
    return {R"("entity" IN (SELECT "collection_records"."uid" FROM "collection_records" WHERE )" + where.sql + ")",
            std::move(where.args)};
}

Statement likeEscaped(const std::string& column, const QString& pattern)
{
    // The doubled backslash is one backslash in the SQL. The pattern must already have its own %
    // and _ escaped with it wherever they are meant literally.
    return {column + " LIKE ? ESCAPE '\\'", {Value(pattern)}};
}

// Turns a condition into a full record query, latest activity first. The uid as second key makes
// the order complete, so records with equal times are cut by LIMIT the same way each time.
// latestOf sorts by the same two keys, and both must change together.
Statement orderedByActivity(Statement where, int limit)
{
    where.sql = kSelectRecords + where.sql + " ORDER BY " + recordquery::lastActivity()
                + R"( DESC, "collection_records"."uid" ASC)";
    // A negative limit means no limit.
    if (limit >= 0) {
        where.sql += " LIMIT ?";
        where.args.emplace_back(limit);
    }
    return where;
}

//! Holds a value: any of the seven columns set to something other than empty.
const char* holdsValue()
{
    // A NULL column never makes the whole true: TRIM(NULL) = '' is NULL, and so is its negation. A
    // row with a NULL string, the list '[]' and the number 0 does hold a value, through the
    // number. The outer brackets keep the ORs together when the text is joined to other conditions
    // with AND.
    return R"((NOT (TRIM("string") = '') OR "list" NOT IN ('[]', 'null') OR "number" IS NOT NULL OR )"
           R"("bool_value" IS NOT NULL OR "date" IS NOT NULL OR "json" NOT IN ('{}', 'null') OR )"
           R"("location" NOT IN ('{}', 'null')))";
}

//! Whether the stored list is a JSON array with an element equal to \a option.
bool listHoldsExactly(const Value& list, const QString& option)
{
    // Confirms what LIKE found loosely. LIKE ignores the case of ASCII letters and also hits a
    // quoted text inside a nested object, whereas here only a string element of the array itself,
    // equal letter by letter, counts. The number 5 does not match the option "5".
    if (list.isNull())
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(list.toByteArray());
    if (!doc.isArray())
        return false;
    const QJsonArray array = doc.array();
    return std::any_of(array.begin(), array.end(), [&](const QJsonValue& v) { return v.isString() && v.toString() == option; });
}

//! The text form of a list element: a text as it is, anything else as JSON.
QString elementText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isNull())
        return QStringLiteral("null");
    // Only numbers are left at this point. Seventeen digits tell any two doubles apart: 3 becomes
    // "3" and 0.1 becomes "0.10000000000000001".
    return QString::number(v.toDouble(), 'g', 17);
}

//! The grouped count statements of countHolding and countPositioned, fields cut in chunks.
std::vector<Statement> fieldCounts(const QStringList& fields, const std::string& condition, const Statement& records)
{
    // Repeated fields are dropped before the cut, so each field belongs to one statement and its
    // count is whole, never split over two.
    std::vector<Statement> out;
    for (const QStringList& chunk : recordquery::chunked(recordquery::distinct(fields), CollectionRecordDataAccess::kUidChunk)) {
        Statement in = recordquery::inList("\"field\"", chunk);
        // The arguments follow the text: first the fields, then those of records. The condition
        // between them must have no placeholders, since nothing is bound for it. DISTINCT makes
        // the number one of records, not of rows.
        Statement s{R"(SELECT "field", count(DISTINCT "entity") AS n FROM )" + std::string(kValues) + " WHERE " + in.sql
                        + " AND " + condition + " AND " + records.sql + R"( GROUP BY "field")",
                    std::move(in.args)};
        s.args.insert(s.args.end(), records.args.begin(), records.args.end());
        out.push_back(std::move(s));
    }
    return out;
}

std::int64_t activityOfRow(const Row& row)
{
    // The later of the two times, with a missing update counting as none: created 100 gives 100
    // with updated 90 and 120 with updated 120. It has to agree with the SQL of lastActivity(), by
    // which the statements are ordered.
    const std::int64_t created = row.at("created_at").toInt();
    const Value& updated = row.at("updated_at");
    return !updated.isNull() && updated.toInt() > created ? updated.toInt() : created;
}

} // namespace record_lookups

using database::Row;
using database::Rows;
using database::Statement;
using database::Value;

// Runs the parts of a lookup that was cut into several statements and merges them into the answer
// of a single one. A record can match in several parts, so the uid decides whether a row is new.
Future<std::vector<Record>> CollectionRecordDataAccess::latestOf(std::vector<Statement> statements, int limit) const
{
    Rows rows;
    QSet<QString> seen;
    for (Statement& statement : statements) {
        Future<Rows> read = selectNow(std::move(statement));
        Rows part = co_await read;
        for (Row& row : part) {
            const QString uid = row.at("uid").toQString();
            if (seen.contains(uid))
                continue;
            seen.insert(uid);
            rows.push_back(std::move(row));
        }
    }
    // The order of the statements themselves: every one is ordered so, and each holds the
    // first limit rows of its part, so the first limit of the merge are those of the whole.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        // Latest first, then the uid by its bytes, as SQLite compares text by default. A
        // comparison by locale could order equal times differently from the statements and so cut
        // other records.
        const std::int64_t ta = record_lookups::activityOfRow(a);
        const std::int64_t tb = record_lookups::activityOfRow(b);
        if (ta != tb)
            return ta > tb;
        return a.at("uid").toText() < b.at("uid").toText();
    });
    // With limit 2, one part gives a (time 9) and b (5), another a (9) and c (7). The second a is
    // skipped, the sort gives a, c, b, and the cut leaves a and c.
    if (limit >= 0 && rows.size() > std::size_t(limit))
        rows.resize(std::size_t(limit));
    // Records are built only for the rows that survived the cut.
    Future<std::vector<Record>> built = records(std::move(rows));
    co_return co_await built;
}

Future<std::vector<Record>> CollectionRecordDataAccess::linkedToContacts(QString collection, QSet<QString> contactUids,
                                                                         int limit, QString organisation,
                                                                         ReviewScope scope)
{
    if (contactUids.isEmpty())
        co_return std::vector<Record>{};
    // A set has no fixed order. Sorting makes the chunks, and with them the statements, the same
    // for the same contacts.
    QStringList uids(contactUids.begin(), contactUids.end());
    uids.sort();
    std::vector<Statement> statements;
    for (const QStringList& chunk : recordquery::chunked(uids, kUidChunk)) {
        std::vector<Statement> patterns;
        for (const QString& uid : chunk)
            patterns.push_back(record_lookups::likeEscaped("\"list\"", recordquery::quotedValuePattern(uid)));
        // A single contact is stored in "string" and compared exactly, several are stored as JSON
        // in "list" and searched for by pattern, so both columns are asked.
        Statement rows = recordquery::anyOf({recordquery::inList("\"string\"", chunk), recordquery::anyOf(std::move(patterns))});
        Statement where = recordquery::allOf(
            {record_lookups::inCollection(collection, organisation, scope),
             {R"("collection_records"."uid" IN (SELECT "entity" FROM )" + std::string(record_lookups::kValues)
                  + " WHERE " + rows.sql + ")",
              std::move(rows.args)}});
        // Each chunk carries the full limit, because all of the latest records may lie in one
        // chunk. latestOf then cuts the merge to the same limit.
        statements.push_back(record_lookups::orderedByActivity(std::move(where), limit));
    }
    Future<std::vector<Record>> read = latestOf(std::move(statements), limit);
    std::vector<Record> found = co_await read;
    std::vector<Record> out;
    for (Record& record : found) {
        // The statement does not look at the kind of field, so an equal text in some other field
        // also matches. Only values that are contacts by type let the record through. The order
        // from latestOf is kept.
        const bool names = std::any_of(record.values().begin(), record.values().end(), [&](const FieldValuePtr& v) {
            if (const auto* one = dynamic_cast<const ContactValue*>(v.get()))
                return contactUids.contains(one->text());
            if (const auto* many = dynamic_cast<const MultiContactValue*>(v.get()))
                return std::any_of(many->uids().begin(), many->uids().end(),
                                   [&](const QString& uid) { return contactUids.contains(uid); });
            return false;
        });
        if (names)
            out.push_back(std::move(record));
    }
    co_return out;
}

Future<std::vector<Record>> CollectionRecordDataAccess::linkedToEvents(QString collection, QStringList eventIds,
                                                                       QString organisation, QString roomId,
                                                                       ReviewScope scope)
{
    const QStringList ids = recordquery::distinct(eventIds);
    // Holds all the ids, not just those of one slice, so the check on a record gives the same
    // result in whichever slice it turns up.
    const QSet<QString> wanted(ids.begin(), ids.end());
    std::vector<Record> out;
    QSet<QString> kept;
    for (const QStringList& slice : recordquery::chunked(ids, kEventSlice)) {
        std::vector<Statement> patterns;
        for (const QString& id : slice)
            patterns.push_back(
                record_lookups::likeEscaped("\"collection_records\".\"chats\"", recordquery::keyPattern("event_id", id)));
        Statement where = recordquery::allOf(
            {record_lookups::inCollection(collection, organisation, scope), recordquery::anyOf(std::move(patterns))});
        where.sql = record_lookups::kSelectRecords + where.sql;
        Future<std::vector<Record>> read = recordsOf(std::move(where));
        std::vector<Record> found = co_await read;
        for (Record& record : found) {
            // A record linked to events of two slices is read twice and kept once.
            if (kept.contains(record.uid()))
                continue;
            // Room and event must meet in the same chat entry. A record with event 1 in room A and
            // event 2 in room B is not linked to event 2 in room A, although the pattern for event
            // 2 finds it.
            const bool linked = std::any_of(record.chats().begin(), record.chats().end(), [&](const RecordChat& chat) {
                return chat.roomId == roomId && wanted.contains(chat.eventId);
            });
            if (linked) {
                kept.insert(record.uid());
                out.push_back(std::move(record));
            }
        }
    }
    co_return out;
}

Future<std::vector<Record>> CollectionRecordDataAccess::linkedToRoom(QString collection, int limit,
                                                                     QString organisation, QString roomId,
                                                                     ReviewScope scope)
{
    // The pattern looks for the room under its key anywhere in the JSON text of chats; the check
    // on the mapped chats below settles it.
    Statement where = recordquery::allOf(
        {record_lookups::inCollection(collection, organisation, scope),
         record_lookups::likeEscaped("\"collection_records\".\"chats\"", recordquery::keyPattern("room_id", roomId))});
    // The limit goes into the statement, so the answer holds at most that many records, latest
    // activity first.
    Future<std::vector<Record>> read = recordsOf(record_lookups::orderedByActivity(std::move(where), limit));
    std::vector<Record> found = co_await read;
    std::vector<Record> out;
    for (Record& record : found) {
        if (std::any_of(record.chats().begin(), record.chats().end(),
                        [&](const RecordChat& chat) { return chat.roomId == roomId; }))
            out.push_back(std::move(record));
    }
    co_return out;
}

Future<QSet<QString>> CollectionRecordDataAccess::heldOptionValues(QString collection, QString field,
                                                                   QString organisation, ReviewScope scope)
{
    Statement records = record_lookups::ofCollection(collection, organisation, scope);
    // DISTINCT works on the pair of columns, so many records with the same choice give one row to
    // parse.
    Statement s{R"(SELECT DISTINCT "string", "list" FROM )" + std::string(record_lookups::kValues)
                    + R"( WHERE "field" = ? AND )" + records.sql,
                {Value(field)}};
    s.args.insert(s.args.end(), records.args.begin(), records.args.end());
    Future<Rows> read = selectNow(std::move(s));
    const Rows rows = co_await read;
    QSet<QString> held;
    for (const Row& row : rows) {
        // Single choices stand in "string" as they are; an empty text is no choice.
        if (!row.at("string").isNull() && !row.at("string").toQString().isEmpty())
            held.insert(row.at("string").toQString());
        if (row.at("list").isNull())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(row.at("list").toByteArray());
        // A list that does not parse, or is something other than an array, adds nothing and does
        // not stop the search.
        if (!doc.isArray())
            continue;
        // Elements that are not text are kept in their text form, so a number or an object in a
        // list also appears among the held values.
        for (const QJsonValue& element : doc.array())
            held.insert(record_lookups::elementText(element));
    }
    co_return held;
}

Future<QHash<QString, int>> CollectionRecordDataAccess::countHolding(QString collection, QStringList fields,
                                                                     QString organisation, ReviewScope scope)
{
    return countPerField(std::move(collection), std::move(fields), record_lookups::holdsValue(), std::move(organisation),
                         std::move(scope));
}

Future<QHash<QString, int>> CollectionRecordDataAccess::countPerField(QString collection, QStringList fields,
                                                                      std::string condition, QString organisation,
                                                                      ReviewScope scope)
{
    // Fields for which no record meets the condition get no entry, so the caller reads a missing
    // field as 0. The insert cannot overwrite an earlier count, since fieldCounts puts each field
    // in one statement.
    QHash<QString, int> counts;
    const Statement records = record_lookups::ofCollection(collection, organisation, scope);
    for (Statement& statement : record_lookups::fieldCounts(fields, condition, records)) {
        Future<Rows> read = selectNow(std::move(statement));
        const Rows rows = co_await read;
        for (const Row& row : rows)
            counts.insert(row.at("field").toQString(), static_cast<int>(row.at("n").toInt()));
    }
    co_return counts;
}

Future<int> CollectionRecordDataAccess::countHoldingOption(QString collection, QString field, QString option,
                                                           QString organisation, ReviewScope scope)
{
    Statement records = record_lookups::ofCollection(collection, organisation, scope);
    // The placeholders stand in this order: the field, those of the record condition, the option,
    // the pattern. The arguments are added below in the same order.
    Statement s{R"(SELECT "entity", "string", "list" FROM )" + std::string(record_lookups::kValues)
                    + R"( WHERE "field" = ? AND )" + records.sql + R"( AND ("string" = ? OR "list" LIKE ? ESCAPE '\'))",
                {Value(field)}};
    s.args.insert(s.args.end(), records.args.begin(), records.args.end());
    s.args.emplace_back(option);
    s.args.emplace_back(recordquery::quotedValuePattern(option));
    Future<Rows> read = selectNow(std::move(s));
    const Rows rows = co_await read;
    int count = 0;
    for (const Row& row : rows) {
        // The table holds one row per record and field, so each row that passes counts one record.
        // The list is examined only if the single text does not match already.
        const bool single = !row.at("string").isNull() && row.at("string").toQString() == option;
        if (single || record_lookups::listHoldsExactly(row.at("list"), option))
            ++count;
    }
    co_return count;
}

Future<QSet<QString>> CollectionRecordDataAccess::holdingMisfitFiles(QString collection,
                                                                     std::shared_ptr<const FileSchemaField> field,
                                                                     QString organisation, ReviewScope scope)
{
    // Without a field there is nothing to judge against, and no query is made.
    if (!field)
        co_return QSet<QString>{};
    Statement records = record_lookups::ofCollection(collection, organisation, scope);
    Statement s{R"(SELECT "entity", "json" FROM )" + std::string(record_lookups::kValues) + R"( WHERE "field" = ? AND )"
                    + records.sql,
                {Value(field->uid())}};
    s.args.insert(s.args.end(), records.args.begin(), records.args.end());
    Future<Rows> read = selectNow(std::move(s));
    const Rows rows = co_await read;
    QSet<QString> misfits;
    for (const Row& row : rows) {
        const QJsonDocument doc = QJsonDocument::fromJson(row.at("json").toByteArray());
        const QJsonValue list = doc.isObject() ? doc.object().value(QStringLiteral("files")) : QJsonValue();
        // A value without a "files" array is passed over and so is never a misfit.
        if (!list.isArray())
            continue;
        std::vector<files::RemoteFile> held;
        // Elements that are not objects are ignored too, so only readable file entries are judged.
        for (const QJsonValue& element : list.toArray()) {
            if (!element.isObject())
                continue;
            try {
                held.push_back(files::RemoteFile::fromJson(element.toObject()));
            } catch (const std::exception&) {
                // A file entry without its name or path is no file to judge.
            }
        }
        // The readable files are judged together against the field, not one at a time. An empty
        // array reaches this check as well, and the field decides about it.
        if (!FileValue::fits(*field, held))
            misfits.insert(row.at("entity").toQString());
    }
    co_return misfits;
}

Future<QHash<QString, int>> CollectionRecordDataAccess::countPositioned(QString collection, QStringList fields,
                                                                        QString organisation, ReviewScope scope)
{
    // One coordinate alone is no position. The condition has no placeholders, as fieldCounts
    // requires.
    return countPerField(std::move(collection), std::move(fields), R"("latitude" IS NOT NULL AND "longitude" IS NOT NULL)",
                         std::move(organisation), std::move(scope));
}

Future<std::vector<Record>> CollectionRecordDataAccess::needingRefill(QSet<QString> fields, QString collection,
                                                                      QString organisation, ReviewScope scope,
                                                                      QHash<QString, QStringList> staleOptions)
{
    // Each condition with its weight (the terms it adds); conditions are packed into
    // statements of at most a chunk's weight.
    std::vector<std::pair<Statement, int>> conditions;
    QStringList missing(fields.begin(), fields.end());
    missing.sort();
    // Asks for the absence of a value row. A record that has a row for the field, even one with
    // empty contents, does not count as missing it.
    for (const QString& f : missing)
        conditions.push_back({{R"("collection_records"."uid" NOT IN (SELECT "entity" FROM )"
                                   + std::string(record_lookups::kValues) + R"( WHERE "field" = ?))",
                               {Value(f)}},
                              1});
    QStringList staleFields = staleOptions.keys();
    staleFields.sort();
    for (const QString& f : staleFields) {
        // A stale option matches as the single text or as an element of a list. A long list of
        // options becomes several conditions, which is harmless because all conditions are joined
        // by OR.
        for (const QStringList& chunk : recordquery::chunked(recordquery::distinct(staleOptions.value(f)), kUidChunk)) {
            std::vector<Statement> patterns;
            for (const QString& option : chunk)
                patterns.push_back(record_lookups::likeEscaped("\"list\"", recordquery::quotedValuePattern(option)));
            Statement holds =
                recordquery::anyOf({recordquery::inList("\"string\"", chunk), recordquery::anyOf(std::move(patterns))});
            // The brackets around the options keep their ORs from escaping the test on the field.
            Statement c{R"("collection_records"."uid" IN (SELECT "entity" FROM )" + std::string(record_lookups::kValues)
                            + R"( WHERE "field" = ? AND ()" + holds.sql + "))",
                        {Value(f)}};
            c.args.insert(c.args.end(), holds.args.begin(), holds.args.end());
            // The weight is the number of options, never more than kUidChunk, so each condition
            // fits into a group by itself.
            conditions.push_back({std::move(c), int(chunk.size())});
        }
    }
    // With neither fields nor stale options no record can need a refill; an empty group would
    // otherwise reach anyOf below.
    if (conditions.empty())
        co_return std::vector<Record>{};
    std::vector<std::vector<Statement>> groups(1);
    int weight = 0;
    for (auto& [condition, w] : conditions) {
        // A group is closed when the next condition would push it over the bound. If kUidChunk
        // were 100, the weights 60, 50 and 40 would give the groups 60 and 50 + 40. The check for
        // an empty group keeps the first condition from leaving an empty one behind.
        if (!groups.back().empty() && weight + w > kUidChunk) {
            groups.emplace_back();
            weight = 0;
        }
        groups.back().push_back(std::move(condition));
        weight += w;
    }
    std::vector<Statement> statements;
    for (std::vector<Statement>& group : groups) {
        // Every group repeats the collection and chat conditions, since each becomes a statement
        // of its own. The pattern for event_id narrows the rows to those whose chats mention an
        // event.
        Statement where = recordquery::allOf(
            {record_lookups::inCollection(collection, organisation, scope),
             record_lookups::likeEscaped("\"collection_records\".\"chats\"",
                                         QLatin1Char('%') + recordquery::likeJsonText(QStringLiteral("event_id")) + QLatin1Char('%')),
             recordquery::anyOf(std::move(group))});
        statements.push_back(record_lookups::orderedByActivity(std::move(where), -1));
    }
    // A record that meets conditions in two groups comes back from both; latestOf keeps it once.
    Future<std::vector<Record>> read = latestOf(std::move(statements), -1);
    std::vector<Record> found = co_await read;
    std::vector<Record> out;
    for (Record& record : found) {
        // The pattern only shows that the key's text occurs in the column, so the mapped record
        // must really have a chat.
        if (!record.chats().empty())
            out.push_back(std::move(record));
    }
    co_return out;
}

Future<QSet<QString>> CollectionRecordDataAccess::referencedFilePaths(QString organisation, QString prefix)
{
    // substr counts characters, as the prefix's length must.
    const auto length = static_cast<std::int64_t>(prefix.toUcs4().size());
    // json_each gives one row per file entry, and values without files drop out of the join. An
    // entry that names no bucket counts as lying in "organisations". Comparing with substr instead
    // of LIKE keeps letter case and needs no escaping. Deleted and unreviewed records are not left
    // out, so their files count as referenced too. The arguments are the organisation, the default
    // bucket, the wanted bucket, the length and the prefix.
    Future<Rows> read = selectNow(
        {"SELECT DISTINCT json_extract(fe.value, '$.path') AS path FROM collection_record_field_values v JOIN "
         "collection_records r ON r.uid = v.entity, json_each(v.json, '$.files') fe WHERE r.organisation = ? AND "
         "COALESCE(json_extract(fe.value, '$.bucket'), ?) = ? AND substr(json_extract(fe.value, '$.path'), 1, ?) = ?",
         {Value(organisation), Value("organisations"), Value("organisations"), Value(length), Value(prefix)}});
    const Rows rows = co_await read;
    QSet<QString> paths;
    for (const Row& row : rows)
        paths.insert(row.at("path").toQString());
    co_return paths;
}

QStringList CollectionRecordDataAccess::referencedContactUids(const Record& record)
{
    QStringList uids;
    // The uids come in the order of the record's values, and a contact named by two fields appears
    // twice. Values of other kinds add nothing.
    for (const FieldValuePtr& value : record.values()) {
        if (const auto* one = dynamic_cast<const ContactValue*>(value.get()))
            uids.append(one->text());
        else if (const auto* many = dynamic_cast<const MultiContactValue*>(value.get()))
            for (const QString& uid : many->uids())
                uids.append(uid);
    }
    return uids;
}

} // namespace pellum::collection
