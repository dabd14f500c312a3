#include "services/collection/models/schema_fields/NumberSchemaField.h"

#include "services/collection/models/schema_fields/SchemaText_p.h"

namespace pellum::collection {

using namespace schematext;

NumberSchemaField::NumberSchemaField(Common common, Settings settings)
    : QuantitySchemaField(std::move(common), std::move(settings))
{
}

std::shared_ptr<SchemaField> NumberSchemaField::withCommon(Common common) const
{
    return std::make_shared<NumberSchemaField>(std::move(common), m_settings);
}

std::shared_ptr<const NumberSchemaField> NumberSchemaField::copyWith(const Changes& changes,
                                                                     std::optional<bool> unique,
                                                                     std::optional<QString> suffix) const
{
    return copyAs<NumberSchemaField>(changes, unique, &Settings::suffix, suffix);
}

utils::JsonSchema NumberSchemaField::toJsonSchema(bool invert) const
{
    const auto unit = shown(m_settings.suffix);
    const QString inUnit = unit ? QStringLiteral(" in ") + *unit : QString();
    QString description = describedAs();
    if (unit)
        description += QStringLiteral(" Stored as a plain number in ") + *unit
                       + QStringLiteral("; convert values given in other units.");
    if (!invert)
        return object(description, {{"value", number(QStringLiteral("Numeric value for ") + key() + inUnit)}});
    return object(description, {{"equals", number(QStringLiteral("Exact value for ") + key() + inUnit)},
                                {"min", number(QStringLiteral("Minimum value for ") + key() + inUnit)},
                                {"max", number(QStringLiteral("Maximum value for ") + key() + inUnit)}});
}

} // namespace pellum::collection
