#include "services/database/Row.h"

#include "core/errors/Errors.h"

namespace pellum::database {

const std::vector<std::string>& Row::columns() const
{
    static const std::vector<std::string> kNone;
    return m_columns ? *m_columns : kNone;
}

const Value& Row::at(int index) const
{
    if (index < 0 || index >= size())
        throw ArgumentError("Row has no column " + std::to_string(index));
    return m_values[static_cast<std::size_t>(index)];
}

const Value& Row::at(std::string_view name) const
{
    int index = indexOf(name);
    if (index < 0)
        throw ArgumentError("Row has no column " + std::string(name));
    return m_values[static_cast<std::size_t>(index)];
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
