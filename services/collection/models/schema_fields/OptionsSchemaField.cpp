#include "services/collection/models/schema_fields/OptionsSchemaField.h"

#include "services/collection/models/JsonRead_p.h"
#include "services/collection/models/schema_fields/SchemaText_p.h"

#include <QtCore/QHashFunctions>

namespace pellum::collection {

using namespace schematext;

OptionsSchemaField::OptionsSchemaField(Common common, std::vector<FieldSelectOption> options)
    : SchemaField(std::move(common)), m_options(std::move(options))
{
}

std::vector<FieldSelectOption> OptionsSchemaField::readOptions(const Json* config)
{
    std::vector<FieldSelectOption> options;
    if (!config)
        return options;
    if (const Json* list = jsonread::optionalArray(*config, "options")) {
        for (const Json& option : *list)
            options.push_back(FieldSelectOption::fromJson(option));
    }
    return options;
}

Json OptionsSchemaField::kindConfigJson() const
{
    Json options = Json::array();
    for (const FieldSelectOption& option : m_options)
        options.push_back(option.toJson());
    Json config = Json::object();
    config["options"] = std::move(options);
    return config;
}

bool OptionsSchemaField::sameKindSettings(const SchemaField& other) const
{
    const auto* same = dynamic_cast<const OptionsSchemaField*>(&other);
    return same && typeid(*same) == typeid(*this) && same->m_options == m_options;
}

std::shared_ptr<SchemaField> OptionsSchemaField::withCommon(Common common) const
{
    return withOptions(std::move(common), m_options);
}

std::shared_ptr<const OptionsSchemaField> OptionsSchemaField::copyWith(
    const Changes& changes, std::optional<std::vector<FieldSelectOption>> options) const
{
    return withOptions(changedCommon(changes), options ? std::move(*options) : m_options);
}

SelectSchemaField::SelectSchemaField(Common common, std::vector<FieldSelectOption> options)
    : OptionsSchemaField(std::move(common), std::move(options))
{
}

std::shared_ptr<OptionsSchemaField> SelectSchemaField::withOptions(Common common,
                                                                   std::vector<FieldSelectOption> options) const
{
    return std::make_shared<SelectSchemaField>(std::move(common), std::move(options));
}

namespace {

JsonSchema optionString(const std::vector<FieldSelectOption>& options, const QString& description = {})
{
    auto fields = JsonSchema::Fields().withEnum(optionValues(options));
    if (!description.isEmpty())
        fields.withDescription(s(description));
    return JsonSchema(JsonParameterType::String, std::move(fields));
}

//! The filter of a one-option kind: an exact option or any of several.
JsonSchema singleOptionFilter(const QString& description, const std::vector<FieldSelectOption>& options,
                              const QString& equals, const QString& hasAny)
{
    return object(description, {{"equals", optionString(options, equals)},
                                {"hasAny", stringList(hasAny, optionString(options))}});
}

} // namespace

utils::JsonSchema SelectSchemaField::toJsonSchema(bool invert) const
{
    if (!invert)
        return optionString(m_options, describedAs());
    return singleOptionFilter(describedAs(), m_options, QStringLiteral("Exact value for ") + key(),
                              QStringLiteral("Has any of these values for ") + key() + QStringLiteral(" (OR)"));
}

MultiSelectSchemaField::MultiSelectSchemaField(Common common, std::vector<FieldSelectOption> options)
    : OptionsSchemaField(std::move(common), std::move(options))
{
}

std::shared_ptr<OptionsSchemaField> MultiSelectSchemaField::withOptions(Common common,
                                                                        std::vector<FieldSelectOption> options) const
{
    return std::make_shared<MultiSelectSchemaField>(std::move(common), std::move(options));
}

std::size_t MultiSelectSchemaField::kindHash() const
{
    std::size_t seed = 0;
    for (const FieldSelectOption& option : m_options)
        seed = qHash(option, seed);
    return seed;
}

utils::JsonSchema MultiSelectSchemaField::toJsonSchema(bool invert) const
{
    if (!invert)
        return stringList(describedAs(), optionString(m_options));
    return object(describedAs(),
                  {{"hasAny", stringList(QStringLiteral("Has any of these values for ") + key() + QStringLiteral(" (OR)"),
                                         optionString(m_options))},
                   {"hasAll", stringList(QStringLiteral("Has all of these values for ") + key() + QStringLiteral(" (AND)"),
                                         optionString(m_options))}});
}

StatusSchemaField::StatusSchemaField(Common common, std::vector<FieldSelectOption> options)
    : OptionsSchemaField(std::move(common), std::move(options))
{
}

std::shared_ptr<OptionsSchemaField> StatusSchemaField::withOptions(Common common,
                                                                   std::vector<FieldSelectOption> options) const
{
    return std::make_shared<StatusSchemaField>(std::move(common), std::move(options));
}

utils::JsonSchema StatusSchemaField::toJsonSchema(bool invert) const
{
    if (!invert)
        return optionString(m_options, describedAs());
    return singleOptionFilter(describedAs(), m_options, QStringLiteral("Exact status for ") + key(),
                              QStringLiteral("Has any of these statuses for ") + key() + QStringLiteral(" (OR)"));
}

} // namespace pellum::collection
