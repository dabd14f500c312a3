#pragma once

#include "services/database/Statement.h"
#include "services/database/Value.h"
#include "services/database/data/ChangeSet.h"

#include <optional>
#include <string>
#include <vector>

namespace pellum::database {

//! \brief The SQL text of the generic operations on one table. Table and column names
//! come from the program and are quoted as identifiers; every value is a bound argument.
class TableSql
{
public:
    enum class InsertMode {
        //! A conflict on any key fails the statement.
        Plain,
        //! INSERT OR REPLACE: SQLite deletes every row in the way first (see
        //! TableDataAccess on what that does to child rows).
        Replace,
    };

    TableSql(std::string table, std::string primaryKeyColumn);

    //! "name" with embedded quotes doubled.
    static std::string quote(const std::string& identifier);

    const std::string& table() const { return m_table; }
    const std::string& primaryKeyColumn() const { return m_primaryKey; }

    //! SELECT of the table's whole rows, without joins.
    std::string selectAll() const;
    //! SELECT of the table's whole rows, then the joined columns.
    std::string select(const std::string& joins) const;
    std::string selectOnly(const std::vector<std::string>& columns) const;
    std::string selectList(const std::string& joins, const std::vector<std::string>& ordering,
                           const std::vector<std::string>& groupBy, std::optional<int> limit) const;

    //! "<table>"."<primary key>" = ?
    Statement primaryKeyPredicate(const Value& key) const;

    Statement insert(const ChangeSet& values, InsertMode mode) const;
    //! INSERT ... ON CONFLICT(<primary key>) DO UPDATE of every column in \a values but
    //! the key: an existing row is changed in place and is never deleted.
    Statement upsert(const ChangeSet& values) const;
    Statement update(const ChangeSet& values, const Value& key) const;
    Statement deleteWhere(const Statement& condition) const;
    Statement deleteAll() const;

private:
    std::string m_table;
    std::string m_primaryKey;
};

} // namespace pellum::database
