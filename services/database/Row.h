#pragma once

#include "services/database/Value.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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
    struct Store;

public:
    using Columns = std::shared_ptr<const std::vector<std::string>>;

    //! \brief Gathers a result's values while its statement steps, then makes its rows.
    //!
    //! The values go into blocks that are each filled to the capacity they were made with,
    //! so nothing already read is moved again however long the result grows; a block holds
    //! whole rows only, and the first blocks are small, so a short result stays small.
    class Builder
    {
    public:
        explicit Builder(Columns columns);
        ~Builder();
        Builder(const Builder&) = delete;
        Builder& operator=(const Builder&) = delete;

        //! Makes room for the next row; its values follow, one add() per column.
        void startRow();
        //! The next value of the row begun last, made in its place from \a args.
        template<typename... Args>
        void add(Args&&... args)
        {
            m_block->emplace_back(std::forward<Args>(args)...);
        }
        //! The rows gathered, in order, sharing one store; none when there are no columns.
        //! Called once, last.
        std::vector<Row> finish();

    private:
        std::shared_ptr<Store> m_store;
        std::vector<Value>* m_block = nullptr;
        std::size_t m_width = 0;
        std::size_t m_rows = 0;
    };

    Row() = default;
    //! A row with a store of its own: \a values under the names \a columns.
    Row(Columns columns, std::vector<Value> values);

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
        //! Whole rows, one after another; a block never grows past its first capacity.
        std::vector<std::vector<Value>> blocks;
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
