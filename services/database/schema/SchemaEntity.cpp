#include "services/database/schema/SchemaEntity.h"

#include <cctype>

namespace pellum::database {

namespace {

std::string quoted(const std::string& identifier)
{
    return "\"" + identifier + "\"";
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

std::string tableSql(const SchemaEntity& e)
{
    std::vector<std::string> parts;
    for (const auto& c : e.columns) {
        std::string part = quoted(c.name) + " " + c.type;
        if (!c.constraints.empty())
            part += " " + c.constraints;
        parts.push_back(std::move(part));
    }
    for (const auto& constraint : e.tableConstraints)
        parts.push_back(constraint);
    return "CREATE TABLE IF NOT EXISTS " + quoted(e.name) + " (" + joined(parts, ", ") + ");";
}

} // namespace

std::string SchemaEntity::createSql() const
{
    switch (kind) {
    case Kind::Table:
        return tableSql(*this);
    case Kind::VirtualTable:
        return "CREATE VIRTUAL TABLE IF NOT EXISTS " + name + " USING " + body + ";";
    case Kind::Trigger:
        return body;
    case Kind::Index:
        return std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + name + " ON " + onTable + " ("
            + joined(indexColumns, ", ") + ")";
    }
    return {};
}

SchemaEntity makeTable(std::string name, std::string accessor, std::vector<ColumnDef> columns,
                       std::vector<std::string> tableConstraints)
{
    SchemaEntity e;
    e.kind = SchemaEntity::Kind::Table;
    e.name = std::move(name);
    e.accessor = std::move(accessor);
    e.columns = std::move(columns);
    e.tableConstraints = std::move(tableConstraints);
    return e;
}

SchemaEntity makeFullText(std::string name, std::string accessor, std::string moduleAndArgs)
{
    SchemaEntity e;
    e.kind = SchemaEntity::Kind::VirtualTable;
    e.name = std::move(name);
    e.accessor = std::move(accessor);
    e.body = std::move(moduleAndArgs);
    return e;
}

SchemaEntity makeTrigger(std::string name, std::string accessor, std::string statement)
{
    SchemaEntity e;
    e.kind = SchemaEntity::Kind::Trigger;
    e.name = std::move(name);
    e.accessor = std::move(accessor);
    e.body = std::move(statement);
    return e;
}

SchemaEntity makeIndex(std::string name, std::string accessor, std::string table, std::vector<std::string> columns,
                       bool unique)
{
    SchemaEntity e;
    e.kind = SchemaEntity::Kind::Index;
    e.name = std::move(name);
    e.accessor = std::move(accessor);
    e.onTable = std::move(table);
    e.indexColumns = std::move(columns);
    e.unique = unique;
    return e;
}

SchemaEntity makeKeyValueTable(std::string name, std::string accessor)
{
    // "key" is an SQL keyword, so the table constraint quotes it.
    return makeTable(std::move(name), std::move(accessor),
                     {{"key", "TEXT", "NOT NULL"}, {"value", "TEXT", "NOT NULL"}, {"value_type", "TEXT", "NOT NULL"}},
                     {"PRIMARY KEY(\"key\")"});
}

std::string indexAccessor(const std::string& indexName)
{
    std::string rest = indexName.rfind("idx_", 0) == 0 ? indexName.substr(4) : indexName;
    std::string out = "idx";
    bool upper = true;
    for (char ch : rest) {
        if (ch == '_') {
            upper = true;
            continue;
        }
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
        upper = false;
    }
    return out;
}

namespace columns {

ColumnDef text(std::string name, std::string constraints)
{
    return {std::move(name), "TEXT", std::move(constraints)};
}
ColumnDef optText(std::string name)
{
    return {std::move(name), "TEXT", "NULL"};
}
ColumnDef integer(std::string name, std::string constraints)
{
    return {std::move(name), "INTEGER", std::move(constraints)};
}
ColumnDef optInteger(std::string name)
{
    return {std::move(name), "INTEGER", "NULL"};
}
ColumnDef real(std::string name, std::string constraints)
{
    return {std::move(name), "REAL", std::move(constraints)};
}
ColumnDef optReal(std::string name)
{
    return {std::move(name), "REAL", "NULL"};
}
ColumnDef blob(std::string name, std::string constraints)
{
    return {std::move(name), "BLOB", std::move(constraints)};
}
ColumnDef boolean(std::string name, int defaultValue)
{
    std::string check = "NOT NULL DEFAULT " + std::to_string(defaultValue) + " CHECK (\"" + name + "\" IN (0, 1))";
    return {std::move(name), "INTEGER", std::move(check)};
}
ColumnDef createdAtSeconds(std::string name)
{
    return {std::move(name), "INTEGER", std::string("NOT NULL DEFAULT ") + kNowSeconds};
}

} // namespace columns

} // namespace pellum::database
