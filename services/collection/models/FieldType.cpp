/*
 * Maps field kinds and date kinds to their stored texts and back, using one table for both
 * directions of the field kinds.
 */
#include "services/collection/models/FieldType.h"

#include "core/errors/Errors.h"

namespace pellum::collection {

namespace {

// Indexed by the enum's numeric value, so the order must be that of FieldType. One entry too many
// does not compile, but a forgotten one leaves a null pointer at the end.
constexpr std::array<const char*, kAllFieldTypes.size()> kStoredValues{
    "text",   "number",   "price", "boolean",       "select", "multi_select", "status",
    "date",   "location", "file",  "contact", "multi_contact", "person", "multi_person",
};

} // namespace

QString storedValue(FieldType type)
{
    return QString::fromLatin1(kStoredValues[static_cast<std::size_t>(type)]);
}

std::optional<FieldType> tryFieldTypeFromValue(const QString& value)
{
    for (FieldType type : kAllFieldTypes) {
        if (value == QLatin1String(kStoredValues[static_cast<std::size_t>(type)]))
            return type;
    }
    return std::nullopt;
}

FieldType fieldTypeFromValue(const QString& value)
{
    // Shares the lookup with the non-throwing form, so both accept exactly the same texts.
    if (auto type = tryFieldTypeFromValue(value))
        return *type;
    throw ArgumentError("Unknown FieldType: \"" + value.toStdString() + "\". This field type is not supported.");
}

bool canBeUnique(FieldType type)
{
    return type == FieldType::text || type == FieldType::number || type == FieldType::price
           || type == FieldType::contact;
}

QString storedValue(DateType type)
{
    return type == DateType::datetime ? QStringLiteral("datetime") : QStringLiteral("date");
}

DateType dateTypeFromValue(const QString& value)
{
    return value == QLatin1String("datetime") ? DateType::datetime : DateType::date;
}

} // namespace pellum::collection
