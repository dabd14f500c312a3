/*
 * Reads, compares and writes back the unit and affix settings that several kinds of column share.
 * Reading and writing use the same keys, so a setting added to one must be added to the other and
 * to the comparison. Blank affixes can be stored as they are; they are filtered out when a text is
 * changed or shown.
 */
#include "services/collection/models/schema_fields/QuantitySchemaField.h"

#include "services/collection/models/JsonRead_p.h"

namespace pellum::collection {

bool QuantitySchemaField::Settings::operator==(const Settings& other) const
{
    // Units are compared by content, since each reading of a config allocates its own object and
    // equal units rarely share a pointer. Two missing units are equal; one missing and one present
    // are not.
    const bool sameUnit = defaultUnit && other.defaultUnit ? *defaultUnit == *other.defaultUnit
                                                           : !defaultUnit && !other.defaultUnit;
    return hasUnit == other.hasUnit && unitTypeKey == other.unitTypeKey && sameUnit
           && prefix == other.prefix && suffix == other.suffix;
}

QuantitySchemaField::QuantitySchemaField(Common common, Settings settings)
    : SchemaField(std::move(common)), m_settings(std::move(settings))
{
}

QuantitySchemaField::Settings QuantitySchemaField::readSettings(const Json* config)
{
    Settings settings;
    if (!config)
        return settings;
    settings.hasUnit = jsonread::optionalBool(*config, "hasUnit").value_or(false);
    settings.unitTypeKey = jsonread::optionalText(*config, "unitType");
    // The unit is copied out of the config, so the settings do not depend on the config's
    // lifetime. Copies of the settings then share this one constant object.
    if (const Json* unit = jsonread::optionalObject(*config, "defaultUnit"))
        settings.defaultUnit = std::make_shared<const Json>(*unit);
    settings.prefix = jsonread::optionalText(*config, "prefix");
    settings.suffix = jsonread::optionalText(*config, "suffix");
    return settings;
}

Json QuantitySchemaField::kindConfigJson() const
{
    Json config = Json::object();
    // Written even when false, so this config is never empty; the other keys appear only when set.
    config["hasUnit"] = m_settings.hasUnit;
    if (m_settings.unitTypeKey)
        config["unitType"] = m_settings.unitTypeKey->toStdString();
    if (m_settings.defaultUnit)
        config["defaultUnit"] = *m_settings.defaultUnit;
    if (m_settings.prefix)
        config["prefix"] = m_settings.prefix->toStdString();
    if (m_settings.suffix)
        config["suffix"] = m_settings.suffix->toStdString();
    return config;
}

std::vector<Unit> QuantitySchemaField::availableUnits(const CollectionEnvironment& environment) const
{
    // The environment's units are touched only past this check, so they must be set for a field
    // that has a unit type.
    if (!m_settings.unitTypeKey)
        return {};
    return environment.units->getUnitsByType(*m_settings.unitTypeKey);
}

std::optional<QString> QuantitySchemaField::trimmedSetting(const QString& text)
{
    // " $ " becomes "$", while "   " becomes no setting at all.
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> QuantitySchemaField::shown(const std::optional<QString>& setting)
{
    // Trims again because the constructor takes affixes unchecked, so a stored one may still be
    // blank or padded.
    return setting ? trimmedSetting(*setting) : std::nullopt;
}

} // namespace pellum::collection
