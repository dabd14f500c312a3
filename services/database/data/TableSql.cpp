/*
 * Builds statement text with one placeholder per value and collects the values in the same order;
 * nothing is executed here. Table and column names pass through quote, while joins, ordering,
 * grouping and conditions are inserted as they are given, so callers must quote names in those
 * themselves. The more specific builders extend the simpler ones: selectList starts from select,
 * and upsert from a plain insert.
 */
#include "services/database/data/TableSql.h"

namespace pellum::database {

namespace {

std::string joined(const std::vector<std::string>& parts, const char* separator)
{
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty())
            out += separator;
        out += p;
    }
    return out;
}

// Three give "?, ?, ?".
std::string placeholders(std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += i == 0 ? "?" : ", ?";
    return out;
}

} // namespace

TableSql::TableSql(std::string table, std::string primaryKeyColumn)
    : m_table(std::move(table)), m_primaryKey(std::move(primaryKeyColumn))
{
}

// The name a"b becomes "a""b", so a quote inside a name does not end the identifier.
std::string TableSql::quote(const std::string& identifier)
{
    std::string out = "\"";
    for (char c : identifier) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + '"';
}

std::string TableSql::selectAll() const
{
    return "SELECT " + quote(m_table) + ".* FROM " + quote(m_table);
}

std::string TableSql::select(const std::string& joins) const
{
    if (joins.empty())
        return selectAll();
    return "SELECT * FROM " + quote(m_table) + " " + joins;
}

std::string TableSql::selectOnly(const std::vector<std::string>& columns) const
{
    std::vector<std::string> quoted;
    for (const auto& c : columns)
        quoted.push_back(quote(c));
    return "SELECT " + joined(quoted, ", ") + " FROM " + quote(m_table);
}

std::string TableSql::selectList(const std::string& joins, const std::vector<std::string>& ordering,
                                 const std::vector<std::string>& groupBy, std::optional<int> limit) const
{
    // SQL fixes the order of these clauses: grouping, then ordering, then limit. A limit of 0 is
    // still written and gives no rows, unlike an absent one.
    std::string sql = select(joins);
    if (!groupBy.empty())
        sql += " GROUP BY " + joined(groupBy, ", ");
    if (!ordering.empty())
        sql += " ORDER BY " + joined(ordering, ", ");
    if (limit)
        sql += " LIMIT " + std::to_string(*limit);
    return sql;
}

Statement TableSql::primaryKeyPredicate(const Value& key) const
{
    // Qualified with the table so that a joined table with a column of the same name does not make
    // it ambiguous. A NULL key matches no row, as = is never true for NULL.
    return {quote(m_table) + "." + quote(m_primaryKey) + " = ?", {key}};
}

Statement TableSql::insert(const ChangeSet& values, InsertMode mode) const
{
    std::string sql = mode == InsertMode::Replace ? "INSERT OR REPLACE INTO " : "INSERT INTO ";
    sql += quote(m_table);
    if (values.isEmpty())
        return {sql + " DEFAULT VALUES", {}};
    std::vector<std::string> columns;
    std::vector<Value> args;
    // Names and arguments are collected in one pass, so the nth placeholder belongs to the nth
    // column: id and name give ("id", "name") VALUES (?, ?).
    for (const auto& [name, value] : values.columns()) {
        columns.push_back(quote(name));
        args.push_back(value);
    }
    sql += " (" + joined(columns, ", ") + ") VALUES (" + placeholders(columns.size()) + ")";
    return {std::move(sql), std::move(args)};
}

Statement TableSql::upsert(const ChangeSet& values) const
{
    Statement s = insert(values, InsertMode::Plain);
    // SQLite accepts no ON CONFLICT clause after DEFAULT VALUES, so the plain insert is returned.
    if (values.isEmpty())
        return s;
    std::vector<std::string> assignments;
    // excluded is the row the insert tried to write, so the values need not be bound again.
    for (const auto& [name, value] : values.columns())
        if (name != m_primaryKey)
            assignments.push_back(quote(name) + " = excluded." + quote(name));
    // Only a conflict on the primary key is handled; one on another unique column still fails the
    // statement. With nothing but the key in the set, an existing row is left alone.
    s.sql += " ON CONFLICT(" + quote(m_primaryKey) + ") DO ";
    s.sql += assignments.empty() ? "NOTHING" : "UPDATE SET " + joined(assignments, ", ");
    return s;
}

Statement TableSql::update(const ChangeSet& values, const Value& key) const
{
    std::vector<std::string> assignments;
    std::vector<Value> args;
    for (const auto& [name, value] : values.columns()) {
        assignments.push_back(quote(name) + " = ?");
        args.push_back(value);
    }
    // The key comes last because its placeholder is in the WHERE clause, after those of SET.
    args.push_back(key);
    return {"UPDATE " + quote(m_table) + " SET " + joined(assignments, ", ") + " WHERE " + quote(m_primaryKey) + " = ?",
            std::move(args)};
}

Statement TableSql::deleteWhere(const Statement& condition) const
{
    return {"DELETE FROM " + quote(m_table) + " WHERE " + condition.sql, condition.args};
}

Statement TableSql::deleteAll() const
{
    return {"DELETE FROM " + quote(m_table), {}};
}

} // namespace pellum::database
