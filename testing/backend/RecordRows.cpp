#include "testing/backend/RecordRows.h"

#include "testing/backend/JsonTextCheck.h"
#include "testing/backend/StatementCache.h"
#include "testing/backend/TimeText.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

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

namespace {

//! The text of a column, read in place.
std::string_view textOf(const SQLite::Column& value)
{
    return {value.getText(), static_cast<std::size_t>(value.getBytes())};
}

std::size_t columnAt(const TableInfo& table, const std::string& name)
{
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].name == name)
            return i;
    throw std::logic_error("no column " + name + " in " + table.name);
}

//! The record rows that \a where selects, then their values: \a onRecord for each record
//! row, in order; \a onValue for each value row with the place of its record. One query for
//! the rows, one per chunk of values.
template <typename OnRecord, typename OnValue>
void walkRecordRows(SQLite::Database& db, const SqlPart& where, const std::string& tail, OnRecord&& onRecord,
                    OnValue&& onValue)
{
    const TableInfo& records = recordsTable();
    const int uidAt = static_cast<int>(columnAt(records, "uid"));
    const auto q = prepared(db, "SELECT " + columnsOf(records) + R"( FROM "collection_records" WHERE )" + where.sql + tail);
    restquery::bindAll(*q, where.binds);
    // The uids in order of the rows; looked up by views of them, so that a value row's
    // entity is found without a copy.
    std::vector<std::string> uids;
    while (q->executeStep()) {
        uids.push_back(q->getColumn(uidAt).getString());
        onRecord(*q);
    }
    std::unordered_map<std::string_view, std::size_t> byUid;
    byUid.reserve(uids.size());
    for (std::size_t i = 0; i < uids.size(); ++i)
        byUid.emplace(uids[i], i);
    const TableInfo& values = valuesTable();
    const int entityAt = static_cast<int>(columnAt(values, "entity"));
    for (std::size_t start = 0; start < uids.size(); start += kValueChunk) {
        const std::size_t end = std::min(uids.size(), start + kValueChunk);
        std::string marks;
        for (std::size_t i = start; i < end; ++i)
            marks += i == start ? "?" : ",?";
        const auto v = prepared(db, "SELECT " + columnsOf(values) + R"( FROM "collection_record_field_values" WHERE "entity" IN ()"
                                    + marks + R"() ORDER BY "id")");
        for (std::size_t i = start; i < end; ++i)
            v->bind(static_cast<int>(i - start + 1), uids[i]);
        while (v->executeStep())
            onValue(*v, byUid.at(textOf(v->getColumn(entityAt))));
    }
}

bool plainText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\';
    });
}

void appendString(std::string& out, std::string_view text)
{
    if (plainText(text)) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    // Escapes as every other answer does; bytes that are no UTF-8 become U+FFFD.
    out += json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}


//! `"name":` of each column of \a table, after a comma but for the first.
std::vector<std::string> columnKeys(const TableInfo& table)
{
    std::vector<std::string> keys;
    for (const ColumnInfo& column : table.columns) {
        std::string& key = keys.emplace_back(keys.empty() ? "" : ",");
        appendString(key, column.name);
        key += ':';
    }
    return keys;
}

//! The columns of the row at \a q as `"name":value` pairs (\a keys: columnKeys of the
//! table); "id" and "seq_no" as text when \a numbersAsText.
void appendColumns(std::string& out, SQLite::Statement& q, const TableInfo& table, const std::vector<std::string>& keys,
                   bool numbersAsText)
{
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnInfo& column = table.columns[i];
        out += keys[i];
        const SQLite::Column value = q.getColumn(static_cast<int>(i));
        if (value.isNull()) {
            out += "null";
            continue;
        }
        switch (column.type) {
        case ColumnType::integer:
            if (numbersAsText && (column.name == "id" || column.name == "seq_no"))
                appendString(out, std::to_string(value.getInt64()));
            else
                out += std::to_string(value.getInt64());
            break;
        case ColumnType::real: out += json(value.getDouble()).dump(); break;
        case ColumnType::boolean: out += value.getInt64() != 0 ? "true" : "false"; break;
        case ColumnType::json: {
            // Stored as the JSON text it was written with; a text that is no JSON reads as null.
            const std::string_view text = textOf(value);
            out += isJsonText(text) ? text : std::string_view("null");
            break;
        }
        default: appendString(out, textOf(value)); break;
        }
    }
}

} // namespace

//! The record rows that \a where selects, each with its values under
//! "collection_record_field_values".
json recordRows(SQLite::Database& db, const SqlPart& where, const std::string& tail)
{
    const TableInfo& records = recordsTable();
    const TableInfo& values = valuesTable();
    json rows = json::array();
    walkRecordRows(
        db, where, tail,
        [&](SQLite::Statement& q) {
            json row = readRow(q, records);
            row["collection_record_field_values"] = json::array();
            rows.push_back(std::move(row));
        },
        [&](SQLite::Statement& v, std::size_t at) {
            rows[at]["collection_record_field_values"].push_back(readRow(v, values));
        });
    return rows;
}

std::string recordRowsText(SQLite::Database& db, const SqlPart& where, const std::string& tail, bool numbersAsText)
{
    const TableInfo& records = recordsTable();
    const TableInfo& values = valuesTable();
    const std::vector<std::string> recordKeys = columnKeys(records);
    const std::vector<std::string> valueKeys = columnKeys(values);
    std::vector<std::string> rows;
    std::vector<std::string> rowValues;
    walkRecordRows(
        db, where, tail,
        [&](SQLite::Statement& q) {
            std::string& row = rows.emplace_back("{");
            appendColumns(row, q, records, recordKeys, numbersAsText);
            rowValues.emplace_back();
        },
        [&](SQLite::Statement& v, std::size_t at) {
            std::string& out = rowValues[at];
            out += out.empty() ? "[{" : ",{";
            appendColumns(out, v, values, valueKeys, false);
            out += '}';
        });
    std::size_t size = 2;
    for (std::size_t i = 0; i < rows.size(); ++i)
        size += rows[i].size() + rowValues[i].size() + 40;
    std::string out;
    out.reserve(size);
    out += '[';
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            out += ',';
        out += rows[i];
        out += R"(,"collection_record_field_values":)";
        out += rowValues[i].empty() ? std::string("[]") : rowValues[i] + "]";
        out += '}';
    }
    out += ']';
    return out;
}

std::string recordRowText(SQLite::Database& db, const std::string& uid, bool numbersAsText)
{
    const std::string rows = recordRowsText(db, {R"("uid" = ?)", {uid}}, {}, numbersAsText);
    // "[{...}]" without its brackets, or null for "[]".
    return rows.size() > 2 ? rows.substr(1, rows.size() - 2) : std::string("null");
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

namespace {

//! Upserts \a written (field, value text) of \a uid, up to kValueChunk rows a statement.
void upsertValues(SQLite::Database& db, const std::string& uid,
                  const std::vector<std::pair<std::string, std::string>>& written, const std::string& now)
{
    for (std::size_t start = 0; start < written.size(); start += kValueChunk) {
        const std::size_t end = std::min(written.size(), start + kValueChunk);
        std::string rows;
        for (std::size_t i = start; i < end; ++i)
            rows += i == start ? "(?, ?, ?, ?)" : ", (?, ?, ?, ?)";
        // The rows go in one after the other: a field named twice ends with its last value.
        const auto q = prepared(db, R"(INSERT INTO "collection_record_field_values" ("entity", "field", "value", "created_at")
                                   VALUES )" + rows + R"(
                                   ON CONFLICT ("entity", "field") DO UPDATE SET "value" = excluded."value",
                                     "updated_at" = excluded."created_at" WHERE "value" IS NOT excluded."value")");
        int index = 1;
        for (std::size_t i = start; i < end; ++i) {
            q->bind(index++, uid);
            q->bind(index++, written[i].first);
            q->bind(index++, written[i].second);
            q->bind(index++, now);
        }
        q->exec();
    }
}

} // namespace

//! Merges the values sent, in their order: a value replaces the stored one of its field,
//! null deletes it. The values between two deletions go in one statement.
void mergeValues(SQLite::Database& db, const std::string& uid, const json& values, const std::string& now)
{
    std::vector<std::pair<std::string, std::string>> written;
    for (const auto& entry : values) {
        std::string field = entry["field"].get<std::string>();
        const json& value = entry["value"];
        if (!value.is_null()) {
            written.emplace_back(std::move(field), value.dump());
            continue;
        }
        upsertValues(db, uid, written, now);
        written.clear();
        const auto del = prepared(db, R"(DELETE FROM "collection_record_field_values" WHERE "entity" = ? AND "field" = ?)");
        del->bind(1, uid);
        del->bind(2, field);
        del->exec();
    }
    upsertValues(db, uid, written, now);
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
