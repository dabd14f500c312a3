#pragma once

#include "services/database/Value.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pellum::database {

//! \brief One result row: its own copies of the values, by position or by column name.
//!
//! The rows of one result share the list of column names.
class Row
{
public:
    using Columns = std::shared_ptr<const std::vector<std::string>>;

    Row() = default;
    Row(Columns columns, std::vector<Value> values) : m_columns(std::move(columns)), m_values(std::move(values)) {}

    int size() const { return static_cast<int>(m_values.size()); }
    const std::vector<std::string>& columns() const;
    const std::vector<Value>& values() const { return m_values; }

    //! The value at \a index; throws ArgumentError when there is none.
    const Value& at(int index) const;
    //! The value of the column named \a name; throws ArgumentError when there is none.
    const Value& at(std::string_view name) const;
    bool has(std::string_view name) const { return indexOf(name) >= 0; }
    int indexOf(std::string_view name) const;

private:
    Columns m_columns;
    std::vector<Value> m_values;
};

using Rows = std::vector<Row>;

} // namespace pellum::database
