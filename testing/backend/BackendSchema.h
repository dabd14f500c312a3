#pragma once

#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace pellum::backend {

enum class ColumnType { integer, real, text, timestamp, json, boolean };

struct ColumnInfo
{
    std::string name;
    ColumnType type;
};

struct TableInfo
{
    std::string name;
    //! The column whose value names a row in the deletion feed.
    std::string key;
    std::vector<ColumnInfo> columns;
    //! The schema that serves it; a resource it embeds is looked up in the same one.
    std::string schema = "public";

    const ColumnInfo* column(const std::string& name) const;
};

//! A many-to-one link: `table.column` holds a value of `target.targetColumn`.
struct RelationInfo
{
    std::string table;
    std::string column;
    std::string target;
    std::string targetColumn;
};

//! \brief The tables the stand-in serves (schemas "public" and "config") and their links. Every name a
//! request uses is looked up here before it reaches SQL.
class BackendSchema
{
public:
    static const BackendSchema& instance();

    //! None for an unknown table or a schema without tables.
    const TableInfo* table(const std::string& schema, const std::string& name) const;
    const std::vector<RelationInfo>& relations() const { return m_relations; }
    bool knowsSchema(const std::string& schema) const;

    //! Creates the tables (and the stand-in's own auth tables) when missing; the reference
    //! catalogue of schema "config" is seeded when its tables are first made.
    static void create(SQLite::Database& db);

private:
    BackendSchema();
    std::vector<TableInfo> m_tables;
    std::vector<TableInfo> m_configTables;
    std::vector<RelationInfo> m_relations;
};

//! "name" with double quotes doubled: for names already checked against the schema.
std::string quoteIdentifier(const std::string& name);

} // namespace pellum::backend
