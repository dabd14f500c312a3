#pragma once

#include "services/chat/data/tables/Companion.h"
#include "services/database/rows/RowReflection.h"
#include "services/database/Row.h"

#include <string>
#include <vector>

namespace pellum::chat {

//! \brief The table class of a row class: its SQL name, ordered columns and keys, the
//! building of rows from result rows and the check of a change set before a write.
//!
//! A table object may carry an alias, for joins of a table with itself; its columns are
//! then qualified with the alias.
template<class Row>
class Table
{
public:
    using RowType = Row;

    Table() = default;
    explicit Table(std::string alias) : m_alias(std::move(alias)) {}

    Table createAlias(std::string alias) const { return Table(std::move(alias)); }

    static const std::string& sqlName() { return Row::info().sqlName; }
    const std::string& aliasedName() const { return m_alias.empty() ? sqlName() : m_alias; }
    static std::vector<std::string> columns() { return database::rows::columnNames<Row>(); }
    static const std::vector<std::string>& primaryKey() { return Row::info().primaryKey; }
    static const std::vector<std::vector<std::string>>& uniqueKeys() { return Row::info().uniqueKeys; }

    //! "<aliased name>.<column>".
    std::string qualified(const std::string& column) const { return aliasedName() + "." + column; }

    //! The row of \a row; with \a tablePrefix every column is read as `<prefix>.<column>`.
    Row map(const database::Row& row, const std::string& tablePrefix = {}) const
    {
        return database::rows::fromRow<Row>(row, tablePrefix);
    }

    static void validateIntegrity(const Companion<Row>& change, bool isInserting)
    {
        change.validateIntegrity(isInserting);
    }

private:
    std::string m_alias;
};

} // namespace pellum::chat
