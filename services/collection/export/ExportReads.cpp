/*
 * Builds and runs the SELECT statements that feed an export. The count and both kinds of record
 * page start from exportPredicate, so they agree on which rows the scope allows. The uids of a
 * page can then go to valuesFor, whose result is looked up through valueKey. valuesFor applies no
 * scope of its own, so it should be given uids that a page returned.
 */
#include "services/collection/export/ExportReads.h"

#include "services/database/Connection.h"

#include <QtCore/QSet>

#include <utility>

namespace pellum::collection::recordexport {

namespace export_reads_local {

// rowOf reads these columns by position, so the two must change together. The text ends in WHERE,
// so a condition has to follow.
constexpr const char* kColumns =
    R"(SELECT "uid", "seq_no", "created_at", "updated_at", "created_by", "updated_by", "reviewed" )"
    R"(FROM "collection_records" WHERE )";

// Keeps a database NULL apart from an empty text.
std::optional<QString> optionalText(const database::Value& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toQString();
}

std::optional<std::int64_t> optionalInt(const database::Value& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toInt();
}

ExportRecordRow rowOf(const database::Row& row)
{
    ExportRecordRow out;
    out.uid = row.at(0).toQString();
    out.seqNo = optionalInt(row.at(1));
    out.createdAt = row.at(2).toInt();
    out.updatedAt = optionalInt(row.at(3));
    out.createdBy = optionalText(row.at(4));
    out.updatedBy = optionalText(row.at(5));
    out.reviewed = row.at(6).toInt() != 0;
    return out;
}

// Three gives "?, ?, ?". Zero gives an empty text, but the callers return before that on an empty
// list.
std::string placeholders(qsizetype count)
{
    std::string marks;
    for (qsizetype i = 0; i < count; ++i)
        marks += i == 0 ? "?" : ", ?";
    return marks;
}

} // namespace export_reads_local

// The separator keeps pairs apart that would otherwise join to the same text, such as "ab" with
// "c" and "a" with "bc".
QString valueKey(const QString& recordUid, const QString& fieldUid)
{
    return recordUid + QChar(u'\0') + fieldUid;
}

StoredExportReads::StoredExportReads(database::ConnectionProvider connection) : m_connection(std::move(connection))
{
}

// Arguments are stored in the order of their question marks. Callers may add further AND clauses
// at the end, provided they append the arguments in the same order.
database::Statement StoredExportReads::exportPredicate(const ExportScope& scope)
{
    database::Statement s;
    s.sql = R"("collection" = ? AND "organisation" = ? AND )";
    s.args = {scope.collection, scope.organisation};
    if (scope.me) {
        // The outer parentheses keep the OR from swallowing the conditions joined by AND around
        // it.
        s.sql += R"(("reviewed" = 1 OR ("reviewed" = 0 AND "created_by" = ?)))";
        s.args.emplace_back(*scope.me);
    } else {
        s.sql += R"("reviewed" = 1)";
    }
    // The NULL test is needed because NULL <> 'reject' is not true in SQL, so records with no
    // pending review would drop out.
    s.sql += R"( AND ("pending_review" IS NULL OR "pending_review" <> 'reject') AND "deleted_on" IS NULL)";
    return s;
}

// The scope is taken by value so that the coroutine owns its copy while it is suspended.
Future<int> StoredExportReads::count(ExportScope scope)
{
    database::Statement where = exportPredicate(scope);
    const database::Rows rows =
        co_await m_connection()->select(R"(SELECT COUNT("uid") FROM "collection_records" WHERE )" + where.sql,
                                        std::move(where.args));
    co_return rows.empty() ? 0 : int(rows.front().at(0).toInt());
}

Future<std::vector<ExportRecordRow>> StoredExportReads::idsPage(ExportScope scope, QStringList uids)
{
    if (uids.isEmpty())
        co_return std::vector<ExportRecordRow>{};
    database::Statement where = exportPredicate(scope);
    std::string sql = std::string(export_reads_local::kColumns) + where.sql + R"( AND "uid" IN ()" +
                      export_reads_local::placeholders(uids.size()) + ")";
    // Each uid takes one bound parameter on top of the scope's two or three, so the database's
    // parameter limit also limits the length of the list.
    for (const QString& uid : uids)
        where.args.emplace_back(uid);
    const database::Rows rows = co_await m_connection()->select(std::move(sql), std::move(where.args));
    // IN returns rows in no promised order, so they are indexed by uid and then picked in the
    // order asked for.
    QHash<QString, ExportRecordRow> byUid;
    for (const database::Row& row : rows) {
        ExportRecordRow record = export_reads_local::rowOf(row);
        byUid.insert(record.uid, std::move(record));
    }
    std::vector<ExportRecordRow> ordered;
    QSet<QString> seen;
    for (const QString& uid : uids) {
        auto it = byUid.constFind(uid);
        // Uids the scope excludes are skipped and repeats count once, so the result can be shorter
        // than the list: "b", "a", "b" gives b, a.
        if (it != byUid.constEnd() && !seen.contains(uid)) {
            seen.insert(uid);
            ordered.push_back(*it);
        }
    }
    co_return ordered;
}

Future<std::vector<ExportRecordRow>> StoredExportReads::rangePage(ExportScope scope, std::optional<ExportCursor> after,
                                                                 int limit)
{
    database::Statement where = exportPredicate(scope);
    std::string sql = std::string(export_reads_local::kColumns) + where.sql;
    if (after) {
        // After (s, c, u) in the order seq_no ASC NULLS LAST, created_at ASC, uid ASC.
        const std::string tail = R"(("created_at" > ? OR ("created_at" = ? AND "uid" > ?)))";
        if (after->seqNo) {
            // From cursor (5, 100, "k") this admits number 6, number 5 created at 101, number 5
            // created at 100 with uid "m", and any unnumbered row. The number is bound twice,
            // ahead of the three arguments of the tail.
            sql += R"( AND ("seq_no" IS NULL OR "seq_no" > ? OR ("seq_no" = ? AND )" + tail + "))";
            where.args.emplace_back(*after->seqNo);
            where.args.emplace_back(*after->seqNo);
        } else {
            // The cursor is already among the unnumbered rows, which come last, so numbered ones
            // are left out.
            sql += R"( AND "seq_no" IS NULL AND )" + tail;
        }
        where.args.emplace_back(after->createdAt);
        where.args.emplace_back(after->createdAt);
        where.args.emplace_back(after->uid);
    }
    // "seq_no" IS NULL sorts as 0 for numbered rows and 1 for the rest, which puts the unnumbered
    // last. This order must match the cursor conditions above, or pages would skip or repeat rows.
    sql += R"( ORDER BY "seq_no" IS NULL, "seq_no" ASC, "created_at" ASC, "uid" ASC LIMIT ?)";
    where.args.emplace_back(limit);
    const database::Rows rows = co_await m_connection()->select(std::move(sql), std::move(where.args));
    std::vector<ExportRecordRow> out;
    out.reserve(rows.size());
    for (const database::Row& row : rows)
        out.push_back(export_reads_local::rowOf(row));
    co_return out;
}

Future<ExportValues> StoredExportReads::valuesFor(QStringList uids)
{
    ExportValues values;
    if (uids.isEmpty())
        co_return values;
    std::vector<database::Value> args;
    for (const QString& uid : uids)
        args.emplace_back(uid);
    const database::Rows rows =
        co_await m_connection()->select(R"(SELECT * FROM "collection_record_field_values" WHERE "entity" IN ()" +
                                            export_reads_local::placeholders(uids.size()) + ")",
                                        std::move(args));
    // Columns are read by name because SELECT * fixes no positions here. A second row for the same
    // record and field replaces the first.
    for (const database::Row& row : rows)
        values.insert(valueKey(row.at("entity").toQString(), row.at("field").toQString()), row);
    co_return values;
}

} // namespace pellum::collection::recordexport
