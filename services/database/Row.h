#pragma once

#include "services/database/Value.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellum::database {

//! \brief One result row: its values, by position or by column name.
//!
//! The rows of one result share one store that holds the column names and every value of
//! the result, row after row; nothing in it changes once the rows are made. A row keeps
//! that store alive, so a row copied out of its result stays valid after the result, the
//! statement and the connection have gone (and keeps the whole result in memory with it).
class Row
{
public:
    using Columns = std::shared_ptr<const std::vector<std::string>>;

    Row() = default;
    //! A row with a store of its own: \a values under the names \a columns.
    Row(Columns columns, std::vector<Value> values);

    //! The rows of one result: \a values holds them one after another, each as many values
    //! as \a columns names. Every row shares the one store; nothing is copied.
    static std::vector<Row> splitResult(Columns columns, std::vector<Value> values);

    int size() const { return m_size; }
    const std::vector<std::string>& columns() const;
    std::span<const Value> values() const { return {m_values, static_cast<std::size_t>(m_size)}; }

    //! The value at \a index; throws ArgumentError when there is none.
    const Value& at(int index) const;
    //! The value of the column named \a name; throws ArgumentError when there is none.
    const Value& at(std::string_view name) const;
    bool has(std::string_view name) const { return indexOf(name) >= 0; }
    int indexOf(std::string_view name) const;

private:
    struct Store
    {
        Columns columns;
        std::vector<Value> values;
    };

    Row(std::shared_ptr<const Store> store, const Value* values, int size)
        : m_store(std::move(store)), m_values(values), m_size(size)
    {
    }

    std::shared_ptr<const Store> m_store;
    const Value* m_values = nullptr;
    int m_size = 0;
};

using Rows = std::vector<Row>;

} // namespace pellum::database
