#include "services/database/Row.h"

#include "core/errors/Errors.h"

#include <algorithm>

namespace pellum::database {

namespace {

// The first block holds a few rows, so that the many one-row results stay small; each next
// one doubles, up to blocks that stay below the size malloc would map afresh for each.
constexpr std::size_t kFirstBlockValues = 32;
constexpr std::size_t kLargestBlockValues = 2048;

} // namespace

Row::Row(Columns columns, std::vector<Value> values)
{
    auto store = std::make_shared<Store>();
    store->columns = std::move(columns);
    store->blocks.push_back(std::move(values));
    m_values = store->blocks.front().data();
    m_size = static_cast<int>(store->blocks.front().size());
    m_store = std::move(store);
}

Row::Builder::Builder(Columns columns) : m_store(std::make_shared<Store>())
{
    m_width = columns ? columns->size() : 0;
    m_store->columns = std::move(columns);
}

Row::Builder::~Builder() = default;

void Row::Builder::startRow()
{
    ++m_rows;
    if (m_width == 0 || (m_block && m_block->size() + m_width <= m_block->capacity()))
        return;
    // A new block rather than a larger one: the values read so far stay where they are.
    const std::size_t wanted = m_block ? std::min(2 * m_block->capacity(), kLargestBlockValues) : kFirstBlockValues;
    const std::size_t rows = std::max<std::size_t>(1, wanted / m_width);
    m_block = &m_store->blocks.emplace_back();
    m_block->reserve(rows * m_width);
}

Rows Row::Builder::finish()
{
    Rows rows;
    std::shared_ptr<const Store> store = std::move(m_store);
    m_block = nullptr;
    if (m_width == 0 || m_rows == 0)
        return rows;
    rows.reserve(m_rows);
    for (const std::vector<Value>& block : store->blocks) {
        for (std::size_t at = 0; at + m_width <= block.size(); at += m_width)
            rows.push_back(Row(store, block.data() + at, static_cast<int>(m_width)));
    }
    return rows;
}

const std::vector<std::string>& Row::columns() const
{
    static const std::vector<std::string> kNone;
    return m_store && m_store->columns ? *m_store->columns : kNone;
}

const Value& Row::at(int index) const
{
    if (index < 0 || index >= size())
        throw ArgumentError("Row has no column " + std::to_string(index));
    return m_values[index];
}

const Value& Row::at(std::string_view name) const
{
    int index = indexOf(name);
    if (index < 0)
        throw ArgumentError("Row has no column " + std::string(name));
    return m_values[index];
}

int Row::indexOf(std::string_view name) const
{
    const auto& names = columns();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace pellum::database
