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

//! What the reads of a table's rows need of it, worked out once: the schema is fixed.
struct RowShape
{
    explicit RowShape(const TableInfo& t) : table(t), columns(columnsOf(t)), keys(columnKeys(t)) {}

    const TableInfo& table;
    //! The quoted column list.
    std::string columns;
    //! columnKeys of the table.
    std::vector<std::string> keys;
};

const RowShape& recordShape()
{
    static const RowShape s_shape(recordsTable());
    return s_shape;
}

const RowShape& valueShape()
{
    static const RowShape s_shape(valuesTable());
    return s_shape;
}

//! The record rows that \a where selects, then their values: \a onRecord for each record
//! row, in order; \a onValue for each value row with the place of its record. One query for
//! the rows, one per chunk of values.
template <typename OnRecord, typename OnValue>
void walkRecordRows(SQLite::Database& db, const SqlPart& where, const std::string& tail, OnRecord&& onRecord,
                    OnValue&& onValue)
{
    static const int uidAt = static_cast<int>(columnAt(recordsTable(), "uid"));
    const auto q = prepared(db, "SELECT " + recordShape().columns + R"( FROM "collection_records" WHERE )" + where.sql + tail);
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
    static const int entityAt = static_cast<int>(columnAt(valuesTable(), "entity"));
    for (std::size_t start = 0; start < uids.size(); start += kValueChunk) {
        const std::size_t end = std::min(uids.size(), start + kValueChunk);
        std::string marks;
        for (std::size_t i = start; i < end; ++i)
            marks += i == start ? "?" : ",?";
        const auto v = prepared(db, "SELECT " + valueShape().columns + R"( FROM "collection_record_field_values" WHERE "entity" IN ()"
                                    + marks + R"() ORDER BY "id")");
        for (std::size_t i = start; i < end; ++i)
            v->bind(static_cast<int>(i - start + 1), uids[i]);
        while (v->executeStep())
            onValue(*v, byUid.at(textOf(v->getColumn(entityAt))));
    }
}

//! One column's value as the answers write it: null, a number (integer and boolean
//! columns), a real, or text (every other column; a JSON column's stored text).
struct Cell
{
    enum class Kind { null, number, real, text };
    Kind kind = Kind::null;
    std::int64_t number = 0;
    double real = 0;
    std::string_view text;

    static Cell ofNumber(std::int64_t n) { return {Kind::number, n, 0, {}}; }
    static Cell ofText(std::string_view t) { return {Kind::text, 0, 0, t}; }
    //! A text or null, as bindTextOrNull stores it.
    static Cell ofTextOrNull(const json& value)
    {
        return value.is_string() ? ofText(value.get_ref<const std::string&>()) : Cell{};
    }
};

//! The cell of column \a index of the row at \a q, read in place.
Cell cellAt(SQLite::Statement& q, int index, ColumnType type)
{
    const SQLite::Column value = q.getColumn(index);
    if (value.isNull())
        return {};
    switch (type) {
    case ColumnType::integer:
    case ColumnType::boolean: return Cell::ofNumber(value.getInt64());
    case ColumnType::real: return {Cell::Kind::real, 0, value.getDouble(), {}};
    default: return Cell::ofText(textOf(value));
    }
}

//! \a cell of \a column as JSON; "id" and "seq_no" as text when \a numbersAsText.
void appendCell(std::string& out, const ColumnInfo& column, const Cell& cell, bool numbersAsText)
{
    if (cell.kind == Cell::Kind::null) {
        out += "null";
        return;
    }
    switch (column.type) {
    case ColumnType::integer:
        if (numbersAsText && (column.name == "id" || column.name == "seq_no"))
            appendString(out, std::to_string(cell.number));
        else
            out += std::to_string(cell.number);
        break;
    case ColumnType::real: out += json(cell.real).dump(); break;
    case ColumnType::boolean: out += cell.number != 0 ? "true" : "false"; break;
    case ColumnType::json:
        // Stored as the JSON text it was written with; a text that is no JSON reads as null.
        out += isJsonText(cell.text) ? cell.text : std::string_view("null");
        break;
    default: appendString(out, cell.text); break;
    }
}

//! The columns of the row at \a q as `"name":value` pairs (\a keys: columnKeys of the
//! table); "id" and "seq_no" as text when \a numbersAsText.
void appendColumns(std::string& out, SQLite::Statement& q, const TableInfo& table, const std::vector<std::string>& keys,
                   bool numbersAsText)
{
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        out += keys[i];
        appendCell(out, table.columns[i], cellAt(q, static_cast<int>(i), table.columns[i].type), numbersAsText);
    }
}

//! A row that was just written, from its \a cells by column name, as appendColumns writes
//! it once stored. Every column of the table needs a cell (null ones too).
void appendCells(std::string& out, const RowShape& shape, std::initializer_list<std::pair<std::string_view, Cell>> cells,
                 bool numbersAsText)
{
    const std::vector<ColumnInfo>& columns = shape.table.columns;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto cell = std::find_if(cells.begin(), cells.end(), [&](const auto& c) { return c.first == columns[i].name; });
        if (cell == cells.end())
            throw std::logic_error("no value for the column " + columns[i].name + " of " + shape.table.name);
        out += shape.keys[i];
        appendCell(out, columns[i], cell->second, numbersAsText);
    }
}

//! A record as the answers write it: \a row its columns after "{", \a values its value
//! rows after "[" and between commas ("" for none).
void appendRecord(std::string& out, const std::string& row, const std::string& values)
{
    out += row;
    out += R"(,"collection_record_field_values":)";
    if (values.empty()) {
        out += "[]";
    } else {
        out += values;
        out += ']';
    }
    out += '}';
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
    const std::vector<std::string>& recordKeys = recordShape().keys;
    const std::vector<std::string>& valueKeys = valueShape().keys;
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
        appendRecord(out, rows[i], rowValues[i]);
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

using Written = std::vector<std::pair<std::string, std::string>>;

//! Upserts \a written (field, value text) of \a uid from \a from on, up to kValueChunk
//! rows a statement.
void upsertValues(SQLite::Database& db, const std::string& uid, const Written& written, std::size_t from,
                  const std::string& now)
{
    for (std::size_t start = from; start < written.size(); start += kValueChunk) {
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
            // The texts outlive the statement's run: SQLite need not copy them.
            q->bindNoCopy(index++, uid);
            q->bindNoCopy(index++, written[i].first);
            q->bindNoCopy(index++, written[i].second);
            q->bindNoCopy(index++, now);
        }
        q->exec();
    }
}

//! mergeValues, answering the (field, value text) pairs it wrote, in their order.
Written mergeWritten(SQLite::Database& db, const std::string& uid, const json& values, const std::string& now)
{
    Written written;
    written.reserve(values.size());
    std::size_t from = 0;
    for (const auto& entry : values) {
        const std::string& field = entry["field"].get_ref<const std::string&>();
        const json& value = entry["value"];
        if (!value.is_null()) {
            written.emplace_back(field, value.dump());
            continue;
        }
        upsertValues(db, uid, written, from, now);
        from = written.size();
        const auto del = prepared(db, R"(DELETE FROM "collection_record_field_values" WHERE "entity" = ? AND "field" = ?)");
        del->bind(1, uid);
        del->bind(2, field);
        del->exec();
    }
    upsertValues(db, uid, written, from, now);
    return written;
}

struct RecordNumbers
{
    std::int64_t id = 0;
    std::int64_t seqNo = 0;
};

//! The chats column of \a r as stored.
std::string chatsText(const NewRecord& r)
{
    return r.chats.is_array() ? r.chats.dump() : "[]";
}

RecordNumbers storeRecord(SQLite::Database& db, const NewRecord& r, std::int64_t floor, const std::string& now,
                          const std::string& chats)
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
    insert->bind(12, chats);
    insert->bind(13, now);
    insert->exec();
    return {id, seqNo};
}

bool anyValueOf(SQLite::Database& db, const std::string& uid)
{
    const auto q = prepared(db, R"(SELECT 1 FROM "collection_record_field_values" WHERE "entity" = ? LIMIT 1)");
    q->bind(1, uid);
    return q->executeStep();
}

bool eachFieldOnce(const Written& written)
{
    std::vector<std::string_view> fields;
    fields.reserve(written.size());
    for (const auto& [field, text] : written)
        fields.push_back(field);
    std::sort(fields.begin(), fields.end());
    return std::adjacent_find(fields.begin(), fields.end()) == fields.end();
}

} // namespace

void mergeValues(SQLite::Database& db, const std::string& uid, const json& values, const std::string& now)
{
    mergeWritten(db, uid, values, now);
}

void insertRecord(SQLite::Database& db, const NewRecord& r, std::int64_t floor, const std::string& now)
{
    storeRecord(db, r, floor, now, chatsText(r));
}

std::string insertRecordText(SQLite::Database& db, const NewRecord& r, const json& values, std::int64_t floor,
                             const std::string& now, bool numbersAsText)
{
    // Values left under the uid (a record deleted past the procedures) merge with the new
    // ones, and then the row is read back as it is now.
    const bool valuesLeft = anyValueOf(db, r.uid);
    const std::string chats = chatsText(r);
    const RecordNumbers numbers = storeRecord(db, r, floor, now, chats);
    const Written written = mergeWritten(db, r.uid, values, now);
    if (valuesLeft || !eachFieldOnce(written))
        return recordRowText(db, r.uid, numbersAsText);
    // Each value went in as a new row, one after the other: the last ones numbered.
    const std::int64_t firstValueId = db.getLastInsertRowid() - static_cast<std::int64_t>(written.size()) + 1;
    using C = Cell;
    std::string row = "{";
    appendCells(row, recordShape(),
                {{"id", C::ofNumber(numbers.id)}, {"seq_no", C::ofNumber(numbers.seqNo)}, {"uid", C::ofText(r.uid)},
                 {"reference", C::ofTextOrNull(r.reference)}, {"organisation", C::ofText(r.organisation)},
                 {"collection", C::ofText(r.collection)}, {"created_at", C::ofText(now)}, {"updated_at", {}},
                 {"created_by", C::ofText(r.createdBy)}, {"updated_by", {}}, {"deleted_on", {}},
                 {"reviewed", C::ofNumber(r.reviewed ? 1 : 0)}, {"run", C::ofTextOrNull(r.run)},
                 {"conversation", C::ofTextOrNull(r.conversation)}, {"chats", C::ofText(chats)},
                 {"modified_at", C::ofText(now)}},
                numbersAsText);
    std::string valueRows;
    for (std::size_t i = 0; i < written.size(); ++i) {
        valueRows += i == 0 ? "[{" : ",{";
        appendCells(valueRows, valueShape(),
                    {{"id", C::ofNumber(firstValueId + static_cast<std::int64_t>(i))}, {"entity", C::ofText(r.uid)},
                     {"field", C::ofText(written[i].first)}, {"value", C::ofText(written[i].second)},
                     {"created_at", C::ofText(now)}, {"updated_at", {}}},
                    false);
        valueRows += '}';
    }
    std::string out;
    out.reserve(row.size() + valueRows.size() + 40);
    appendRecord(out, row, valueRows);
    return out;
}

bool collectionOf(SQLite::Database& db, const std::string& collection, const std::string& organisation)
{
    const auto q = prepared(db, R"(SELECT 1 FROM "collections" WHERE "uid" = ? AND "organisation" = ?)");
    q->bind(1, collection);
    q->bind(2, organisation);
    return q->executeStep();
}

} // namespace pellum::backend::record_rows
