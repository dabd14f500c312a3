#include "services/database/rows/RowReflection.h"

#include "core/errors/Errors.h"

namespace pellum::database::rows {

void throwNullValue(const std::string& table, const std::string& column)
{
    throw FormatError("Null value in the NOT NULL column " + table + "." + column);
}

} // namespace pellum::database::rows
