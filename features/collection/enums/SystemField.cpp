/*
 * Converts built-in fields to column ids and back through one array indexed by the enumerator's
 * value.
 */
#include "features/collection/enums/SystemField.h"

#include <array>

namespace pellum::collection {

namespace system_field_local {
// The order must follow the enumerators of SystemField, since both directions rely on the
// position: createdBy has value 2 and "createdBy" sits at index 2.
constexpr std::array kSystemFieldIds{"recordId", "chats", "createdBy", "updatedBy", "createdTime", "updatedTime"};
}

QString columnId(SystemField field)
{
    return QString::fromLatin1(system_field_local::kSystemFieldIds[std::size_t(field)]);
}

std::optional<SystemField> systemFieldFromColumnId(const QString& id)
{
    for (std::size_t i = 0; i < system_field_local::kSystemFieldIds.size(); ++i)
        if (id == QLatin1String(system_field_local::kSystemFieldIds[i]))
            return SystemField(i);
    return std::nullopt;
}

QString toString(SystemField field)
{
    return QStringLiteral("SystemField.") + columnId(field);
}

} // namespace pellum::collection
