#include "services/database/Row.h"

#include "core/errors/Errors.h"

namespace pellum::database {

Row::Row(Columns columns, std::vector<Value> values)
{
    auto store = std::make_shared<Store>(Store{std::move(columns), std::move(values)});
    m_values = store->values.data();
    m_size = static_cast<int>(store->values.size());
    m_store = std::move(store);
}

Rows Row::splitResult(Columns columns, std::vector<Value> values)
{
    Rows rows;
    const std::size_t width = columns ? columns->size() : 0;
    if (width == 0 || values.empty())
        return rows;
    // The values move into the store before any row points at them.
    auto store = std::make_shared<const Store>(Store{std::move(columns), std::move(values)});
    const std::size_t count = store->values.size() / width;
    rows.reserve(count);
    for (std::size_t r = 0; r < count; ++r)
        rows.push_back(Row(store, store->values.data() + r * width, static_cast<int>(width)));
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
