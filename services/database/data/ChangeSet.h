#pragma once

#include "services/database/Value.h"

#include <string>
#include <utility>
#include <vector>

namespace pellum::database {

//! \brief The column values an insert or an update writes, in column order. A column
//! that is not in the set is left to its default (insert) or unchanged (update).
class ChangeSet
{
public:
    using Column = std::pair<std::string, Value>;

    ChangeSet() = default;
    ChangeSet(std::initializer_list<Column> columns) : m_columns(columns) {}

    //! Sets \a column, replacing an earlier value of the same column.
    ChangeSet& set(const std::string& column, Value value)
    {
        for (auto& [name, v] : m_columns) {
            if (name == column) {
                v = std::move(value);
                return *this;
            }
        }
        m_columns.emplace_back(column, std::move(value));
        return *this;
    }

    bool isEmpty() const { return m_columns.empty(); }
    const std::vector<Column>& columns() const { return m_columns; }

private:
    std::vector<Column> m_columns;
};

} // namespace pellum::database
