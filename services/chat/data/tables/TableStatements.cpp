/*
 * Builds parameterized INSERT, upsert and UPDATE statements from lists of column and value pairs.
 * Identifiers are quoted into the SQL text while values travel separately as arguments, so each
 * builder has to keep its arguments in the order of its placeholders. Upsert extends the statement
 * made by insert, and the update builder works on its own. Input that cannot form a statement,
 * such as an empty column list, raises an ArgumentError.
 */
#include "services/chat/data/tables/TableStatements.h"

#include "core/errors/Errors.h"

#include <algorithm>

namespace pellum::chat::statements {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Gives "?, ?, ?" for 3 and an empty string for 0.
std::string placeholders(std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += i == 0 ? "?" : ", ?";
    return out;
}

} // namespace

// Doubling inner quotes keeps the identifier in one piece: a"b becomes "a""b".
std::string quoted(const std::string& identifier)
{
    std::string out = "\"";
    for (char c : identifier)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

database::Statement insert(const std::string& table, const std::vector<std::pair<std::string, database::Value>>& columns)
{
    if (columns.empty())
        throw ArgumentError(table + ": an insert needs at least one column");
    database::Statement s;
    std::string names;
    for (const auto& [name, value] : columns) {
        names += (names.empty() ? "" : ", ") + quoted(name);
        s.args.push_back(value);
    }
    s.sql = "INSERT INTO " + quoted(table) + " (" + names + ") VALUES (" + placeholders(columns.size()) + ")";
    return s;
}

database::Statement upsert(const std::string& table, const std::vector<std::pair<std::string, database::Value>>& columns,
                           const std::vector<std::vector<std::string>>& targets, const std::vector<std::string>& keep)
{
    // The conflict clauses refer to the proposed row through excluded, so they add no placeholders
    // and the arguments of the insert stay complete.
    auto s = insert(table, columns);
    for (const auto& target : targets) {
        std::string targetList, assignments;
        for (const auto& name : target)
            targetList += (targetList.empty() ? "" : ", ") + quoted(name);
        for (const auto& [name, value] : columns) {
            // Target columns already hold the conflicting values, and columns in keep are written
            // for a new row but left alone in an existing one. Columns id, name and seen with
            // target id and keep seen give DO UPDATE SET "name" = excluded."name".
            if (name == "rowid" || contains(target, name) || contains(keep, name))
                continue;
            assignments += (assignments.empty() ? "" : ", ") + quoted(name) + " = excluded." + quoted(name);
        }
        s.sql += " ON CONFLICT (" + targetList + ") DO " + (assignments.empty() ? "NOTHING" : "UPDATE SET " + assignments);
    }
    return s;
}

database::Statement update(const std::string& table, const std::vector<std::pair<std::string, database::Value>>& columns,
                           const std::vector<std::string>& primaryKey)
{
    database::Statement s;
    std::string assignments, where;
    // Key values wait in their own list because WHERE comes after SET. With key id, the columns id
    // = 7 and name = A give SET "name" = ? WHERE "id" = ? and the arguments A, 7. The primaryKey
    // list must not be empty, as it is the whole WHERE condition.
    std::vector<database::Value> keyArgs;
    for (const auto& key : primaryKey) {
        auto it = std::find_if(columns.begin(), columns.end(), [&](const auto& c) { return c.first == key; });
        if (it == columns.end())
            throw ArgumentError(table + ": an update needs its key column " + key);
        where += (where.empty() ? "" : " AND ") + quoted(key) + " = ?";
        keyArgs.push_back(it->second);
    }
    for (const auto& [name, value] : columns) {
        if (contains(primaryKey, name) || name == "rowid")
            continue;
        assignments += (assignments.empty() ? "" : ", ") + quoted(name) + " = ?";
        s.args.push_back(value);
    }
    // A change set with only its key would leave SET empty, which is not valid SQL.
    if (assignments.empty())
        throw ArgumentError(table + ": an update needs at least one column besides its key");
    s.sql = "UPDATE " + quoted(table) + " SET " + assignments + " WHERE " + where;
    s.args.insert(s.args.end(), keyArgs.begin(), keyArgs.end());
    return s;
}

} // namespace pellum::chat::statements
