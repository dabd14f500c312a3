/*
 * Answers REST reads and writes on SQLite tables with PostgREST-style error codes. A request is
 * resolved to a table and parsed into filters, selection and paging before any row is touched.
 * Reads join the caller's read rule to the filter and follow embedded relations recursively, with
 * one size budget for the whole answer. Writes run in a transaction: they find their rows by
 * rowid, change them under the access rules and read them back as the caller would see them. An
 * error anywhere before the commit undoes the write.
 */
#include "testing/backend/RestEngine.h"

#include "testing/backend/AccessRules.h"
#include "testing/backend/StatementCache.h"
#include "testing/backend/TimeText.h"
#include "testing/common/TokenSigner.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <algorithm>
#include <sstream>

namespace pellum::backend {

using nlohmann::json;

namespace {

//! Runs a write and answers a broken constraint as the real backend does, naming a
//! unique key "<table>_<column>_key" so that clients can tell which value clashed.
void execWrite(SQLite::Statement& q, const std::string& table)
{
    try {
        q.exec();
    } catch (const SQLite::Exception& e) {
        const int code = e.getExtendedErrorCode();
        // SQLite's message names the clashing columns, from which the key's name is built: "UNIQUE
        // constraint failed: units.id" gives "units_id_key". With several columns the search stops
        // at the first comma, so only the first is named. When nothing follows the column,
        // find_first_of() returns npos and substr() simply takes the rest of the text.
        if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) {
            const std::string text = e.what();
            const std::string marker = "failed: " + table + ".";
            const auto at = text.find(marker);
            std::string constraint;
            if (at != std::string::npos)
                constraint = table + "_" + text.substr(at + marker.size(), text.find_first_of(", ", at + marker.size()) - at - marker.size()) + "_key";
            throw HttpError(409, "23505", "duplicate key value violates unique constraint"
                                              + (constraint.empty() ? std::string() : " \"" + constraint + "\""));
        }
        // Every other failure of the statement, whatever its cause, gets this one code along with
        // SQLite's message.
        throw HttpError(400, "23502", e.what());
    }
}

// The rowid comes first, which puts column i of the table at result index i + 1. Both matching()
// and fetchWithin() read by that offset.
std::string columnList(const TableInfo& table)
{
    std::string out = "rowid";
    for (const auto& c : table.columns)
        out += ", " + quoteIdentifier(c.name);
    return out;
}

// Accepts only a whole, non-negative number. std::stoi stops at the first odd character, so
// "10abc" is caught by used being 2 and not 5; text without a number and values too large for int
// throw and reach the same 400.
std::optional<int> intParam(const std::string& text, const char* name)
{
    try {
        std::size_t used = 0;
        const int v = std::stoi(text, &used);
        if (used == text.size() && v >= 0)
            return v;
    } catch (const std::exception&) {
    }
    throw HttpError(400, "PGRST100", std::string("failed to parse ") + name);
}

// Finds the one relation that links the two tables, in either direction. It is forward, many to
// one, when the table being read holds the referring column, and backward when the embedded table
// does. The hint names that column and is needed when several relations link the same pair; no
// match and more than one match are both errors.
const RelationInfo& findRelation(const std::string& from, const SelectItem& item, bool& manyToOne)
{
    const RelationInfo* found = nullptr;
    int count = 0;
    for (const auto& r : BackendSchema::instance().relations()) {
        const bool forward = r.table == from && r.target == item.name && (item.hint.empty() || r.column == item.hint);
        const bool backward = r.target == from && r.table == item.name && (item.hint.empty() || r.column == item.hint);
        if (forward || backward) {
            found = &r;
            // Set only on a match, so it is meaningful only when the function returns. A table
            // that refers to itself matches both ways but counts once, and is then treated as many
            // to one.
            manyToOne = forward;
            ++count;
        }
    }
    if (count == 0)
        throw HttpError(400, "PGRST200", "Could not find a relationship between '" + from + "' and '" + item.name + "'");
    if (count > 1)
        throw HttpError(300, "PGRST201", "More than one relationship was found for '" + from + "' and '" + item.name + "'");
    return *found;
}

//! Fails as the first row's projection would for a column or an embedding \a select
//! names wrongly, so that a bad list is refused whether or not any row matches.
void checkSelect(const TableInfo& table, const std::vector<SelectItem>& select)
{
    for (const auto& item : select) {
        if (item.star)
            continue;
        if (!item.embed) {
            restquery::requireColumn(table, item.name);
            continue;
        }
        bool manyToOne = false;
        // Called for its errors alone; the direction isn't needed here.
        findRelation(table.name, item, manyToOne);
        // The target is sought in the schema of the outer table. project() repeats this lookup and
        // dereferences it without a test, so it depends on this check having passed.
        const TableInfo* target = BackendSchema::instance().table(table.schema, item.name);
        if (!target)
            throw HttpError(400, "PGRST200", "Could not find a relationship between '" + table.name + "' and '"
                                                 + item.name + "' in schema '" + table.schema + "'");
        checkSelect(*target, item.children);
    }
}

//! Which of \a table's columns \a select puts in the answer.
std::vector<bool> shownColumns(const TableInfo& table, const std::vector<SelectItem>& select)
{
    // Serves the size budget only. An embedding marks no column here, because its rows are charged
    // when they are fetched themselves.
    std::vector<bool> shown(table.columns.size(), false);
    for (const auto& item : select)
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            if (item.star || (!item.embed && table.columns[i].name == item.name))
                shown[i] = true;
    return shown;
}

} // namespace

json singleObject(const json& rows)
{
    // Anything but exactly one row is a 406, so an empty result is refused just like one with two
    // rows.
    if (!rows.is_array() || rows.size() != 1)
        throw HttpError(406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                        "The result contains " + std::to_string(rows.is_array() ? rows.size() : 0) + " rows");
    return rows[0];
}

RestEngine::Parsed RestEngine::parse(const TableInfo& table, const RestRequest& request) const
{
    Parsed p;
    // Applies when no "select" is given; a star needs no checkSelect(), as it names no column.
    p.select = restquery::parseSelect("*");
    for (const auto& [key, value] : request.params) {
        if (key == "select") {
            p.select = restquery::parseSelect(value);
            checkSelect(table, p.select);
        }
        else if (key == "order")
            p.order = restquery::orderBy(table, value);
        else if (key == "limit")
            p.limit = intParam(value, "limit");
        else if (key == "offset")
            p.offset = intParam(value, "offset");
        else if (key == "on_conflict") {
            // A repeated "on_conflict" replaces the earlier one, whereas filters add up and are
            // joined with AND.
            p.onConflict.clear();
            std::stringstream columns(value);
            // Each name must be a known column, which lets insert() dereference table.column() for
            // it later without a test.
            for (std::string column; std::getline(columns, column, ',');)
                p.onConflict.push_back(restquery::requireColumn(table, column).name);
        }
        else if (key == "or" || key == "and")
            p.where.andWith(restquery::logicFilter(table, key, value));
        else
            p.where.andWith(restquery::filter(table, key, value));
    }
    return p;
}

// Reads whole rows with their rowids and applies no access rule of its own. updateRows() and
// remove() put the write rule into the condition first; insert() leaves it out on purpose, to
// notice rows the caller may not change.
std::vector<std::pair<std::int64_t, json>> RestEngine::matching(const TableInfo& table, const SqlPart& where)
{
    auto q = prepared(m_db, "SELECT " + columnList(table) + " FROM " + quoteIdentifier(table.name)
                                  + (where.sql.empty() ? "" : " WHERE " + where.sql));
    restquery::bindAll(*q, where.binds);
    std::vector<std::pair<std::int64_t, json>> rows;
    // All rows are copied out before returning, so callers can update or delete them without a
    // read still in progress on the table.
    while (q->executeStep()) {
        json row = json::object();
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            row[table.columns[i].name] = restquery::readValue(*q, static_cast<int>(i + 1), table.columns[i]);
        rows.emplace_back(q->getColumn(0).getInt64(), std::move(row));
    }
    return rows;
}

// Shapes one full row into what the selection asks for. The row must hold all of its table's
// columns, because an embedding may link through one that the selection doesn't show.
json RestEngine::project(AnswerBudget& budget, const TableInfo& table, const json& row, const std::vector<SelectItem>& select,
                         const Caller& caller)
{
    json out = json::object();
    for (const auto& item : select) {
        if (item.star) {
            for (const auto& c : table.columns)
                out[c.name] = row[c.name];
        } else if (!item.embed) {
            out[item.alias] = row[restquery::requireColumn(table, item.name).name];
        } else {
            bool manyToOne = false;
            const RelationInfo& r = findRelation(table.name, item, manyToOne);
            const TableInfo& target = *BackendSchema::instance().table(table.schema, item.name);
            // For a relation from child.parent_id to parent.id, reading child takes parent_id from
            // the row and searches parent by id; reading parent takes id from the row and searches
            // child by parent_id.
            const std::string localColumn = manyToOne ? r.column : r.targetColumn;
            const std::string remoteColumn = manyToOne ? r.targetColumn : r.column;
            const json& value = row[localColumn];
            // A null link can't match with "=", so the query is skipped: the answer is null for a
            // single parent and an empty array for a list of children.
            if (value.is_null()) {
                out[item.alias] = manyToOne ? json() : json::array();
                continue;
            }
            SqlPart where{quoteIdentifier(remoteColumn) + " = ?",
                          {restquery::bindJson(target, restquery::requireColumn(target, remoteColumn), value)}};
            // Goes through the same read rule and budget as the outer rows. A parent the caller
            // may not read therefore shows up as null, just like a missing one.
            json related = fetchWithin(budget, target, where, item.children, caller);
            if (!manyToOne)
                out[item.alias] = std::move(related);
            else
                out[item.alias] = related.empty() ? json() : std::move(related[0]);
        }
    }
    return out;
}

json RestEngine::fetch(const TableInfo& table, SqlPart where, const std::vector<SelectItem>& select,
                       const Caller& caller, const std::string& order, std::optional<int> limit,
                       std::optional<int> offset)
{
    // A fresh budget for each top-level read; embedded reads must call fetchWithin() instead, or
    // each would start again at zero.
    AnswerBudget budget;
    return fetchWithin(budget, table, std::move(where), select, caller, order, limit, offset);
}

json RestEngine::fetchWithin(AnswerBudget& budget, const TableInfo& table, SqlPart where,
                             const std::vector<SelectItem>& select, const Caller& caller, const std::string& order,
                             std::optional<int> limit, std::optional<int> offset)
{
    // The caller's rule is joined with the filter by AND, so a filter can narrow what is readable
    // but not widen it. The WHERE below is written without a test for empty text, unlike in
    // matching(), so the two together must yield a condition.
    SqlPart rule = access::readRule(table.name, caller);
    rule.andWith(where);
    std::string sql = "SELECT " + columnList(table) + " FROM " + quoteIdentifier(table.name) + " WHERE " + rule.sql;
    // Without a requested order the rowid is used, so that paging through the rows has a defined
    // sequence.
    sql += " ORDER BY " + (order.empty() ? std::string("rowid") : order);
    // SQLite accepts OFFSET only after a LIMIT, and a negative limit means no bound: offset=20
    // alone becomes LIMIT -1 OFFSET 20.
    if (limit || offset)
        sql += " LIMIT " + std::to_string(limit.value_or(-1)) + " OFFSET " + std::to_string(offset.value_or(0));
    auto q = prepared(m_db, sql);
    restquery::bindAll(*q, rule.binds);
    json rows = json::array();
    // Rows are gathered first and projected afterwards, so an oversized level is refused before
    // any of its embedded queries run.
    std::vector<json> raw;
    const std::vector<bool> shown = shownColumns(table, select);
    while (q->executeStep()) {
        json row = json::object();
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            const int index = static_cast<int>(i + 1);
            // A shown column's name, its value and the punctuation around them.
            if (shown[i])
                budget.bytes += table.columns[i].name.size() + static_cast<std::size_t>(q->getColumn(index).getBytes()) + 6;
            // Read even when not shown, since project() may need the column as a link; only shown
            // ones were charged above. A column "id" with a value of four bytes costs 2 + 4 + 6 =
            // 12.
            row[table.columns[i].name] = restquery::readValue(*q, index, table.columns[i]);
        }
        // Tested after each row, against the sum of this level and all that was fetched before it
        // for the same answer.
        if (budget.bytes > kLargestAnswerBytes)
            throw HttpError(400, "54000", "The answer would be larger than " + std::to_string(kLargestAnswerBytes) + " bytes",
                            {}, "Ask for fewer rows (limit, a filter) or embed fewer resources");
        raw.push_back(std::move(row));
    }
    // Each embedding in the selection costs one further query per row here, and more where
    // embeddings are nested.
    for (const auto& row : raw)
        rows.push_back(project(budget, table, row, select, caller));
    return rows;
}

json RestEngine::byRowIds(const TableInfo& table, const std::vector<std::int64_t>& ids,
                          const std::vector<SelectItem>& select, const Caller& caller, bool mustBeReadable)
{
    // With no rows to look up, the answer is an empty array and no query is run.
    if (ids.empty())
        return json::array();
    SqlPart where{"rowid IN (", {}};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        where.sql += i ? ",?" : "?";
        where.binds.emplace_back(ids[i]);
    }
    where.sql += ")";
    json rows = fetch(table, where, select, caller);
    // Fewer rows than ids means the read rule hides some of them. Thrown inside the transaction of
    // handle(), this takes back the insert that led here.
    if (mustBeReadable && rows.size() != ids.size())
        throw HttpError(403, "42501", "new row violates row-level security policy for table \"" + table.name + "\"");
    return rows;
}

// Writes the event that reports a deleted row. Without a workspace the "org" column is set to NULL
// explicitly.
void RestEngine::recordDeletion(const TableInfo& table, const std::string& key, const std::optional<std::string>& org)
{
    auto q = prepared(m_db, R"(INSERT INTO "sync_deletions" ("uid", "table", "record", "org", "created_at") VALUES (?, ?, ?, ?, ?))");
    q->bind(1, standin::TokenSigner::uuid());
    q->bind(2, table.schema + "." + table.name);
    q->bind(3, key);
    if (org)
        q->bind(4, *org);
    else
        q->bind(4);
    q->bind(5, timetext::now());
    q->exec();
}

// Stores one new row and returns its rowid, which the caller uses to read it back. The row is a
// copy, as its values are adjusted before it is stored.
std::int64_t RestEngine::insertRow(const TableInfo& table, json row, const Caller& caller)
{
    if (!row.is_object())
        throw HttpError(400, "PGRST102", "All object keys must match");
    // Unknown names are refused first, since the statement below is built from these names and
    // dereferences their column descriptions.
    for (const auto& [key, value] : row.items())
        if (!table.column(key))
            throw HttpError(400, "PGRST204", "Could not find the '" + key + "' column of '" + table.name
                                                 + "' in the schema cache");
    access::prepareInsert(m_db, table.name, row, caller);
    // An "id" sent by the client is dropped without an error and never reaches the INSERT.
    row.erase("id");
    // An explicit null counts as missing and is also replaced by the current time.
    if (table.column("created_at") && (!row.contains("created_at") || row["created_at"].is_null()))
        row["created_at"] = timetext::now();
    std::string columns, marks;
    std::vector<SqlValue> binds;
    for (const auto& [key, value] : row.items()) {
        columns += (columns.empty() ? "" : ", ") + quoteIdentifier(key);
        marks += marks.empty() ? "?" : ", ?";
        binds.push_back(restquery::bindJson(table, *table.column(key), value));
    }
    auto q = prepared(m_db, "INSERT INTO " + quoteIdentifier(table.name) + " (" + columns + ") VALUES (" + marks + ")");
    restquery::bindAll(*q, binds);
    execWrite(*q, table.name);
    // Taken before afterInsert(), because any further insert on this connection would change the
    // last rowid.
    const std::int64_t id = m_db.getLastInsertRowid();
    access::afterInsert(m_db, table.name, row, caller);
    return id;
}

RestResult RestEngine::insert(const TableInfo& table, const RestRequest& request, const Parsed& parsed,
                              const Caller& caller)
{
    // With exceptions turned off, malformed text yields a discarded value, which the next test
    // turns into a 400 together with bare strings and numbers.
    json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !(body.is_object() || body.is_array()))
        throw HttpError(400, "PGRST102", "Empty or invalid json");
    // A single object becomes a list of one, so both forms share the loop below.
    if (body.is_object())
        body = json::array({body});
    std::vector<std::int64_t> ids;
    for (const auto& row : body) {
        // A row can be merged only when it gives a value for every conflict column; otherwise it
        // is inserted as new.
        const bool keyed = row.is_object() && !parsed.onConflict.empty()
            && std::all_of(parsed.onConflict.begin(), parsed.onConflict.end(),
                           [&row](const std::string& column) { return row.contains(column); });
        if (request.mergeDuplicates && keyed) {
            SqlPart where;
            for (const auto& column : parsed.onConflict) {
                const ColumnInfo& c = *table.column(column);
                where.andWith({quoteIdentifier(c.name) + " = ?", {restquery::bindJson(table, c, row[c.name])}});
            }
            // The lookup ignores access rules. A stored row that the caller may not change is thus
            // found here, and the empty result of updateRows() becomes a 403 instead of a failed
            // insert with a duplicate key.
            if (!matching(table, where).empty()) {
                const auto updated = updateRows(table, row, where, caller);
                if (updated.empty())
                    throw HttpError(403, "42501", "new row violates row-level security policy for table \"" + table.name + "\"");
                ids.insert(ids.end(), updated.begin(), updated.end());
                continue;
            }
        }
        ids.push_back(insertRow(table, row, caller));
    }
    if (!request.returnRows)
        return {201, std::nullopt};
    // New rows must be readable by the caller when they are asked for; without returnRows this
    // check doesn't take place.
    return {201, byRowIds(table, ids, parsed.select, caller, true)};
}

// Changes the rows that meet both the condition and the caller's write rule, and returns their
// rowids. Rows outside the rule are passed over silently, so an empty result can mean either no
// match or no right to write.
std::vector<std::int64_t> RestEngine::updateRows(const TableInfo& table, const json& values, const SqlPart& where,
                                                 const Caller& caller)
{
    SqlPart rule = access::writeRule(table.name, false, caller);
    rule.andWith(where);
    const auto rows = matching(table, rule);
    const auto immutable = access::immutableColumns(table.name);
    json changes = values;
    access::prepareUpdate(table.name, changes);
    std::vector<std::int64_t> ids;
    // All rows are checked before the first is changed, so no row is written while a later one
    // could still fail this check.
    for (const auto& [rowid, current] : rows)
        access::checkUpdate(table.name, current, changes, caller);
    for (const auto& [rowid, current] : rows) {
        std::string sets;
        std::vector<SqlValue> binds;
        for (const auto& [key, value] : changes.items()) {
            const ColumnInfo& c = restquery::requireColumn(table, key);
            const bool locked = std::find(immutable.begin(), immutable.end(), key) != immutable.end();
            if (locked) {
                // Sending the stored value back is harmless; changing it is not allowed here.
                if (restquery::bindJson(table, c, value) != restquery::bindJson(table, c, current[key]))
                    throw HttpError(403, "42501", "column \"" + key + "\" of \"" + table.name + "\" cannot be changed");
                continue;
            }
            sets += (sets.empty() ? "" : ", ") + quoteIdentifier(key) + " = ?";
            binds.push_back(restquery::bindJson(table, c, value));
        }
        // If only locked columns were sent, with their stored values, there is nothing to set and
        // an UPDATE would be invalid SQL. The row still counts as updated.
        if (!sets.empty()) {
            auto q = prepared(m_db, "UPDATE " + quoteIdentifier(table.name) + " SET " + sets + " WHERE rowid = ?");
            binds.emplace_back(rowid);
            restquery::bindAll(*q, binds);
            execWrite(*q, table.name);
        }
        ids.push_back(rowid);
    }
    return ids;
}

RestResult RestEngine::update(const TableInfo& table, const json& values, const Parsed& parsed,
                              const Caller& caller, bool returnRows)
{
    // Also catches malformed JSON, which handle() passes on as a discarded value.
    if (!values.is_object())
        throw HttpError(400, "PGRST102", "Empty or invalid json");
    const auto ids = updateRows(table, values, parsed.where, caller);
    if (!returnRows)
        return {204, std::nullopt};
    // Unlike an insert, an update may leave a row the caller can no longer read; it is then just
    // absent from the answer.
    return {200, byRowIds(table, ids, parsed.select, caller, false)};
}

RestResult RestEngine::remove(const TableInfo& table, const Parsed& parsed, const Caller& caller, bool returnRows)
{
    SqlPart rule = access::writeRule(table.name, true, caller);
    rule.andWith(parsed.where);
    const auto rows = matching(table, rule);
    std::vector<std::int64_t> ids;
    for (const auto& r : rows)
        ids.push_back(r.first);
    // Built before the loop, as the rows can't be read once deleted. Rows the caller may delete
    // but not read are removed and left out of the answer.
    json returned = returnRows ? byRowIds(table, ids, parsed.select, caller, false) : json();
    for (const auto& [rowid, row] : rows) {
        auto q = prepared(m_db, "DELETE FROM " + quoteIdentifier(table.name) + " WHERE rowid = ?");
        q->bind(1, static_cast<std::int64_t>(rowid));
        q->exec();
        // Works on the copy read earlier, as do the key and the workspace of the event below,
        // because the stored row is already gone.
        access::afterDelete(m_db, table.name, row);
        const json& key = row[table.key];
        recordDeletion(table, key.is_string() ? key.get<std::string>() : key.dump(),
                       access::deletionWorkspace(table.name, row));
    }
    if (!returnRows)
        return {204, std::nullopt};
    return {200, returned};
}

// Entry point for one request. The schema is checked before the table, so an unknown schema gives
// 406 and an unknown table in a known one gives 404.
RestResult RestEngine::handle(const RestRequest& request, const Caller& caller)
{
    const BackendSchema& schema = BackendSchema::instance();
    if (!schema.knowsSchema(request.schema))
        throw HttpError(406, "PGRST106", "The schema must be one of the following: public, config, ai");
    const TableInfo* table = schema.table(request.schema, request.table);
    if (!table)
        throw HttpError(404, "42P01", "relation \"" + request.schema + "." + request.table + "\" does not exist");
    // Parsed ahead of the transaction, so a bad parameter is refused before anything is written.
    const Parsed parsed = parse(*table, request);

    RestResult result;
    if (request.method == "GET") {
        result.body = fetch(*table, parsed.where, parsed.select, caller, parsed.order, parsed.limit, parsed.offset);
    } else {
        // Leaving this block by an exception rolls everything back, including rows already handled
        // in a list.
        SQLite::Transaction transaction(m_db);
        if (request.method == "POST")
            result = insert(*table, request, parsed, caller);
        else if (request.method == "PATCH")
            result = update(*table, json::parse(request.body, nullptr, false), parsed, caller, request.returnRows);
        else if (request.method == "DELETE")
            result = remove(*table, parsed, caller, request.returnRows);
        else
            throw HttpError(405, "PGRST117", "Unsupported HTTP method: " + request.method);
        // Comes before the commit on purpose: a PATCH that asks for a single object but matches
        // two rows answers 406 and changes neither. Without a body, as when no rows were asked
        // for, there is nothing to check.
        if (request.singleObject && result.body)
            result.body = singleObject(*result.body);
        transaction.commit();
        return result;
    }
    if (request.singleObject)
        result.body = singleObject(*result.body);
    return result;
}

} // namespace pellum::backend
