#include "testing/backend/RecordRows.h"

#include "testing/backend/StatementCache.h"
#include "testing/backend/TimeText.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <map>

namespace pellum::backend::record_rows {

using nlohmann::json;

namespace {

constexpr std::size_t kValueChunk = 500;

void bindTextOrNull(SQLite::Statement& q, int index, const json& value)
{
    if (value.is_string())
        q.bind(index, value.get<std::string>());
    else
        q.bind(index);
}

} // namespace

const TableInfo& recordsTable()
{
    return *BackendSchema::instance().table("public", "collection_records");
}

const TableInfo& valuesTable()
{
    return *BackendSchema::instance().table("public", "collection_record_field_values");
}

std::string columnsOf(const TableInfo& table)
{
    std::string out;
    for (const auto& c : table.columns)
        out += (out.empty() ? "" : ", ") + quoteIdentifier(c.name);
    return out;
}

json readRow(SQLite::Statement& q, const TableInfo& table)
{
    json row = json::object();
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        row[table.columns[i].name] = restquery::readValue(q, static_cast<int>(i), table.columns[i]);
    return row;
}

//! The record rows that \a where selects, each with its values under
//! "collection_record_field_values": one query for the rows, one per chunk of values.
json recordRows(SQLite::Database& db, const SqlPart& where, const std::string& tail)
{
    const TableInfo& records = recordsTable();
    const auto q = prepared(db, "SELECT " + columnsOf(records) + R"( FROM "collection_records" WHERE )" + where.sql + tail);
    restquery::bindAll(*q, where.binds);
    json rows = json::array();
    std::map<std::string, std::size_t> byUid;
    while (q->executeStep()) {
        json row = readRow(*q, records);
        row["collection_record_field_values"] = json::array();
        byUid[row["uid"].get<std::string>()] = rows.size();
        rows.push_back(std::move(row));
    }
    const TableInfo& values = valuesTable();
    std::vector<std::string> uids;
    for (const auto& [uid, index] : byUid)
        uids.push_back(uid);
    for (std::size_t start = 0; start < uids.size(); start += kValueChunk) {
        const std::size_t end = std::min(uids.size(), start + kValueChunk);
        std::string marks;
        for (std::size_t i = start; i < end; ++i)
            marks += i == start ? "?" : ",?";
        const auto v = prepared(db, "SELECT " + columnsOf(values) + R"( FROM "collection_record_field_values" WHERE "entity" IN ()"
                                    + marks + R"() ORDER BY "id")");
        for (std::size_t i = start; i < end; ++i)
            v->bind(static_cast<int>(i - start + 1), uids[i]);
        while (v->executeStep()) {
            json value = readRow(*v, values);
            rows[byUid[value["entity"].get<std::string>()]]["collection_record_field_values"].push_back(std::move(value));
        }
    }
    return rows;
}

json recordRow(SQLite::Database& db, const std::string& uid)
{
    json rows = recordRows(db, {R"("uid" = ?)", {uid}});
    return rows.empty() ? json() : rows[0];
}

//! A change time later than every earlier change of the workspace, so that the feed's
//! cursor never passes over a change when the clock steps back.
std::string changeTime(SQLite::Database& db, const std::string& organisation)
{
    const auto q = prepared(db, R"(SELECT max("modified_at") FROM "collection_records" WHERE "organisation" = ?)");
    q->bind(1, organisation);
    std::int64_t now = timetext::nowMicros();
    if (q->executeStep() && !q->getColumn(0).isNull())
        if (auto last = timetext::parse(q->getColumn(0).getString()))
            now = std::max(now, *last + 1);
    return timetext::format(now);
}

std::int64_t nextNumber(SQLite::Database& db, const std::string& sql, const std::string& bind, std::int64_t floor)
{
    const auto q = prepared(db, sql);
    if (!bind.empty())
        q->bind(1, bind);
    std::int64_t next = 1;
    if (q->executeStep() && !q->getColumn(0).isNull())
        next = q->getColumn(0).getInt64() + 1;
    return std::max(next, floor);
}

//! Merges the values sent: a value replaces the stored one of its field, null deletes it.
void mergeValues(SQLite::Database& db, const std::string& uid, const json& values, const std::string& now)
{
    for (const auto& entry : values) {
        const std::string field = entry["field"].get<std::string>();
        const json& value = entry["value"];
        if (value.is_null()) {
            const auto del = prepared(db, R"(DELETE FROM "collection_record_field_values" WHERE "entity" = ? AND "field" = ?)");
            del->bind(1, uid);
            del->bind(2, field);
            del->exec();
            continue;
        }
        const auto q = prepared(db, R"(INSERT INTO "collection_record_field_values" ("entity", "field", "value", "created_at")
                                   VALUES (?, ?, ?, ?)
                                   ON CONFLICT ("entity", "field") DO UPDATE SET "value" = excluded."value",
                                     "updated_at" = ? WHERE "value" IS NOT excluded."value")");
        q->bind(1, uid);
        q->bind(2, field);
        q->bind(3, value.dump());
        q->bind(4, now);
        q->bind(5, now);
        q->exec();
    }
}

void insertRecord(SQLite::Database& db, const NewRecord& r, std::int64_t floor, const std::string& now)
{
    const std::int64_t id = nextNumber(db, R"(SELECT "seq" FROM "sqlite_sequence" WHERE "name" = 'collection_records')", {},
                                       floor);
    const std::int64_t seqNo = nextNumber(db, R"(SELECT max("seq_no") FROM "collection_records" WHERE "collection" = ?)",
                                          r.collection, floor);
    const auto insert = prepared(db, R"(INSERT INTO "collection_records"
        ("id", "seq_no", "uid", "reference", "organisation", "collection", "created_at", "created_by", "reviewed",
         "run", "conversation", "chats", "modified_at") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
    insert->bind(1, static_cast<std::int64_t>(id));
    insert->bind(2, static_cast<std::int64_t>(seqNo));
    insert->bind(3, r.uid);
    bindTextOrNull(*insert, 4, r.reference);
    insert->bind(5, r.organisation);
    insert->bind(6, r.collection);
    insert->bind(7, now);
    insert->bind(8, r.createdBy);
    insert->bind(9, r.reviewed ? 1 : 0);
    bindTextOrNull(*insert, 10, r.run);
    bindTextOrNull(*insert, 11, r.conversation);
    insert->bind(12, r.chats.is_array() ? r.chats.dump() : "[]");
    insert->bind(13, now);
    insert->exec();
}

bool collectionOf(SQLite::Database& db, const std::string& collection, const std::string& organisation)
{
    const auto q = prepared(db, R"(SELECT 1 FROM "collections" WHERE "uid" = ? AND "organisation" = ?)");
    q->bind(1, collection);
    q->bind(2, organisation);
    return q->executeStep();
}

} // namespace pellum::backend::record_rows
