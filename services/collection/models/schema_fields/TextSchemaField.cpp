/*
 * Holds a text column's optional format rule and affixes, and carries the rule into the schema a
 * model sees. Model output takes one of two paths: a filter goes straight to the base class, while
 * a value is first turned into normalised text and then handed to the same base parser. Copies are
 * new fields, so an existing one never changes.
 */
#include "services/collection/models/schema_fields/TextSchemaField.h"

#include "services/collection/models/FieldValue.h"
#include "services/collection/models/JsonRead_p.h"
#include "services/collection/models/schema_fields/SchemaText_p.h"

#include <QtCore/QRegularExpression>

namespace pellum::collection {

using namespace schematext;

TextSchemaField::TextSchemaField(Common common, Settings settings)
    : SchemaField(std::move(common)), m_settings(std::move(settings))
{
}

std::shared_ptr<TextSchemaField> TextSchemaField::fromConfig(Common common, const Json* config)
{
    Settings settings;
    if (config) {
        settings.validation = ValidationScheme::parse(jsonread::optionalText(*config, "format"));
        settings.prefix = jsonread::optionalText(*config, "prefix");
        settings.suffix = jsonread::optionalText(*config, "suffix");
    }
    return std::make_shared<TextSchemaField>(std::move(common), std::move(settings));
}

Json TextSchemaField::kindConfigJson() const
{
    Json config = Json::object();
    if (m_settings.validation)
        config["format"] = s(m_settings.validation->toFormatString());
    if (m_settings.prefix)
        config["prefix"] = s(*m_settings.prefix);
    if (m_settings.suffix)
        config["suffix"] = s(*m_settings.suffix);
    // With nothing set, a default Json is returned in place of an empty object, so a plain text
    // column has no settings of its own to write.
    return config.empty() ? Json() : config;
}

std::shared_ptr<SchemaField> TextSchemaField::withCommon(Common common) const
{
    return std::make_shared<TextSchemaField>(std::move(common), m_settings);
}

std::shared_ptr<const TextSchemaField> TextSchemaField::copyWith(
    const Changes& changes, std::optional<bool> unique,
    std::optional<std::optional<ValidationScheme>> validation) const
{
    Settings settings = m_settings;
    // The outer optional says whether to change the rule, the inner one what to set: no outer
    // value keeps the current rule, an outer value holding none removes it. Prefix and suffix
    // always carry over.
    if (validation)
        settings.validation = *validation;
    return std::make_shared<TextSchemaField>(changedCommon(changes, unique), std::move(settings));
}

utils::JsonSchema TextSchemaField::toJsonSchema(bool invert) const
{
    QString description = describedAs();
    std::optional<CheckingPattern> pattern;
    if (m_settings.validation) {
        // A rule may lack a description or a pattern, so each is added to the schema only when
        // present.
        if (auto constraint = m_settings.validation->constraintDescription())
            description += QStringLiteral(" (") + *constraint + QLatin1Char(')');
        pattern = m_settings.validation->toRegExp();
    }
    // Shared by the value form and the exact filter, so both put the same demands on a complete
    // text: at least one character, and the field's pattern if it has one.
    auto textFields = [&](const QString& text) {
        auto fields = JsonSchema::Fields().withDescription(s(text)).withMinLength(1);
        if (pattern)
            fields.withPattern(pattern->source, pattern->check);
        return fields;
    };
    if (!invert)
        return JsonSchema(JsonParameterType::String, textFields(description));
    // "contains" leaves the pattern out because a fragment need not satisfy the rule for a whole
    // value: "example" is a useful search in a column of e-mail addresses, yet is no address
    // itself.
    return object(description,
                  {{"equals", JsonSchema(JsonParameterType::String, textFields(QStringLiteral("Exact value for ") + key()))},
                   {"contains", JsonSchema(JsonParameterType::String,
                                           JsonSchema::Fields()
                                               .withDescription(s(QStringLiteral("Value containing this text for ") + key()))
                                               .withMinLength(1))}});
}

std::shared_ptr<const FieldValue> TextSchemaField::parseLlmValue(const Json& output, const QString& entity,
                                                                const CollectionEnvironment& environment,
                                                                bool invert) const
{
    if (invert)
        return SchemaField::parseLlmValue(output, entity, environment, true);
    // The text is wrapped in a JSON string again, so the base parser receives a string whatever
    // the model sent: the number 42 arrives as "42".
    return SchemaField::parseLlmValue(Json(normaliseLlmText(output).toStdString()), entity, environment, false);
}

QString TextSchemaField::normaliseLlmText(const Json& output) const
{
    // The type check has to come first, as get_ref throws when the value is not a string.
    QString text = output.is_string() ? QString::fromStdString(output.get_ref<const std::string&>())
                                      : QString::fromStdString(output.dump());
    if (isUrl()) {
        text = text.trimmed();
        static const QRegularExpression scheme(QStringLiteral("^https?://"));
        if (!text.isEmpty() && !scheme.match(text).hasMatch())
            text = QStringLiteral("https://") + text;
    } else if (isEmail()) {
        text = text.trimmed().toLower();
    }
    return text;
}

} // namespace pellum::collection
