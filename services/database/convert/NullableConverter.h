#pragma once

#include "services/database/Value.h"

#include <optional>
#include <type_traits>

namespace pellum::database {

//! \brief A converter for a column that may be NULL: NULL and an absent value map to
//! each other, and \a Converter only ever sees present values.
template<typename Converter>
class NullableConverter
{
public:
    using Type = std::optional<typename Converter::Type>;

    static Value toSql(const Type& value)
    {
        if (!value)
            return Value();
        return Value(Converter::toSql(*value));
    }

    static Type fromSql(const Value& stored)
    {
        if (stored.isNull())
            return std::nullopt;
        if constexpr (std::is_integral_v<typename Converter::Stored>)
            return Converter::fromSql(stored.toInt());
        else
            return Converter::fromSql(stored.toQString());
    }
};

} // namespace pellum::database
