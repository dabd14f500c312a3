/*
 * Answers questions about a schema field and builds changed versions of it without altering the
 * one passed in. The edit functions take a shared field, find its concrete kind by cast or by
 * type, and hand back a new field; where the kind lacks the setting, the same pointer comes back,
 * so callers need no kind check first. Option edits take two steps: savedOption works on a plain
 * list of options, and withOptions puts such a list into a field. No state is kept between calls.
 */
#include "features/collection/settings/FieldKindEdits.h"

#include "core/themes/AccentColors.h"
#include "services/collection/models/ValidationScheme.h"
#include "services/collection/models/schema_fields/ContactSchemaFields.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/models/schema_fields/NumberSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/collection/models/schema_fields/PriceSchemaField.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"

#include <cstdlib>

namespace pellum::collection::field_kind_edits {

// Kinds not listed here are refused, so a new field type cannot be unique until it is added. The
// multi-contact kind is refused too, which is why withSeveral clears the flag.
bool canBeUnique(const SchemaField& field)
{
    switch (field.type()) {
    case FieldType::text:
    case FieldType::number:
    case FieldType::price:
    case FieldType::contact:
        return true;
    default:
        return false;
    }
}

// Works the other way round from canBeUnique: a new field type counts as fillable unless it is
// excluded here.
bool canBeFilled(const SchemaField& field)
{
    return field.type() != FieldType::person && field.type() != FieldType::multiPerson;
}

SchemaFieldPtr withName(const SchemaFieldPtr& field, const QString& name)
{
    SchemaField::Changes changes;
    changes.name = name;
    return field->copyWith(changes);
}

SchemaFieldPtr withDescription(const SchemaFieldPtr& field, const QString& description)
{
    SchemaField::Changes changes;
    changes.description = std::optional<QString>(description);
    return field->copyWith(changes);
}

// An empty affix is still passed on as a set value, unlike the nullopt before it, which stands for
// a setting left alone.
SchemaFieldPtr withAffix(const SchemaFieldPtr& field, const QString& affix)
{
    if (const auto* number = dynamic_cast<const NumberSchemaField*>(field.get()))
        return number->copyWith({}, std::nullopt, std::optional<QString>(affix));
    if (const auto* price = dynamic_cast<const PriceSchemaField*>(field.get()))
        return price->copyWith({}, std::nullopt, std::optional<QString>(affix));
    return field;
}

// A missing affix and an empty one both read as an empty string.
QString affixOf(const SchemaField& field)
{
    if (const auto* number = dynamic_cast<const NumberSchemaField*>(&field))
        return number->settings().suffix.value_or(QString());
    if (const auto* price = dynamic_cast<const PriceSchemaField*>(&field))
        return price->settings().prefix.value_or(QString());
    return {};
}

SchemaFieldPtr withDateType(const SchemaFieldPtr& field, DateType type)
{
    if (const auto* date = dynamic_cast<const DateSchemaField*>(field.get()))
        return date->copyWith({}, type);
    return field;
}

// Blank entries are dropped and the others trimmed, so " a.com ", "" and "b.com" become
// "url:a.com|b.com".
SchemaFieldPtr withDomains(const SchemaFieldPtr& field, const QStringList& domains)
{
    const auto* text = dynamic_cast<const TextSchemaField*>(field.get());
    if (!text)
        return field;
    QStringList kept;
    for (const QString& domain : domains)
        if (!domain.trimmed().isEmpty())
            kept << domain.trimmed();
    const std::optional<ValidationScheme> scheme = ValidationScheme::parse(QStringLiteral("url:") + kept.join(QLatin1Char('|')));
    // The outer optional is set even when parsing gave no scheme, which keeps "set to none"
    // distinct from "not changed".
    return text->copyWith({}, std::nullopt, std::optional<std::optional<ValidationScheme>>(scheme));
}

QStringList domainsOf(const SchemaField& field)
{
    const auto* text = dynamic_cast<const TextSchemaField*>(&field);
    return text && text->settings().validation ? text->settings().validation->domains() : QStringList();
}

std::vector<FieldSelectOption> optionsOf(const SchemaField& field)
{
    const auto* choice = dynamic_cast<const OptionsSchemaField*>(&field);
    return choice ? choice->options() : std::vector<FieldSelectOption>();
}

SchemaFieldPtr withOptions(const SchemaFieldPtr& field, std::vector<FieldSelectOption> options)
{
    const auto* choice = dynamic_cast<const OptionsSchemaField*>(field.get());
    return choice ? SchemaFieldPtr(choice->copyWith({}, std::move(options))) : field;
}

// Keeps the first occurrence of a repeated value, in option order: a, b, a gives a, b. The
// comparison is case-sensitive, so "Red" and "red" both stay.
QStringList optionValues(const SchemaField& field)
{
    QStringList values;
    for (const FieldSelectOption& option : optionsOf(field))
        if (!values.contains(option.value))
            values << option.value;
    return values;
}

// A known colour comes back under the name its role's colour has in the light accents; a missing
// or unknown one falls back to a name picked by position.
QString startingColour(const std::optional<QString>& colour, qint64 index)
{
    const auto& names = themes::AccentColors::optionNames();
    const themes::AccentColors& accents = themes::AccentColors::light();
    if (colour) {
        if (const auto role = accents.roleByName(*colour))
            if (const auto name = accents.nameOf(role->color))
                return *name;
    }
    // The remainder wraps long lists round: with twelve names, index 14 gives names[2]. abs keeps
    // a negative index from producing a negative subscript.
    return names[std::size_t(std::abs(index) % qint64(names.size()))];
}

// Takes the list by value, so the caller's own list stays as it was if the result is dropped.
// Blank text gives nullopt, meaning no change, as opposed to an empty list.
std::optional<std::vector<FieldSelectOption>> savedOption(std::vector<FieldSelectOption> options,
                                                          std::optional<int> editing, const QString& text,
                                                          const QString& colour)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // An unknown or empty colour is stored as no colour; startingColour alone would turn it into
    // the first name.
    const std::optional<QString> name = themes::AccentColors::light().roleByName(colour)
                                            ? std::optional<QString>(startingColour(colour, 0))
                                            : std::nullopt;
    // An index outside the list adds an option instead of failing, which covers the -1 used for a
    // new one.
    if (!editing || *editing < 0 || *editing >= int(options.size())) {
        options.push_back(FieldSelectOption::create(name, trimmed, trimmed));
        return options;
    }
    // Edited in place, so the option keeps its position and whatever else it holds besides label,
    // value and colour.
    FieldSelectOption& edited = options[std::size_t(*editing)];
    edited.label = trimmed;
    edited.value = trimmed;
    edited.color = name;
    return options;
}

// For contacts and people the switch changes the field's class, carrying the common part over; a
// file field keeps its class and changes a flag. A field already in the wanted form is returned as
// is, except for files, which are copied regardless.
SchemaFieldPtr withSeveral(const SchemaFieldPtr& field, bool several)
{
    SchemaField::Common common = field->common();
    switch (field->type()) {
    case FieldType::contact:
        if (!several)
            return field;
        common.unique = false;
        return std::make_shared<MultiContactSchemaField>(common);
    case FieldType::multiContact:
        if (several)
            return field;
        // Uniqueness is not restored on the way back: a unique contact switched to several and
        // back ends up not unique.
        common.unique = false;
        return std::make_shared<ContactSchemaField>(common);
    case FieldType::person:
        return several ? SchemaFieldPtr(std::make_shared<MultiTeamMemberSchemaField>(common)) : field;
    case FieldType::multiPerson:
        return several ? field : SchemaFieldPtr(std::make_shared<TeamMemberSchemaField>(common));
    case FieldType::file:
        return static_cast<const FileSchemaField&>(*field).copyWith({}, std::nullopt, several);
    default:
        return field;
    }
}

bool allowsSeveral(const SchemaField& field)
{
    switch (field.type()) {
    case FieldType::multiContact:
    case FieldType::multiPerson:
        return true;
    case FieldType::file:
        return static_cast<const FileSchemaField&>(field).multiple();
    default:
        return false;
    }
}

SchemaFieldPtr withFileType(const SchemaFieldPtr& field, files::FileType type)
{
    if (const auto* file = dynamic_cast<const FileSchemaField*>(field.get()))
        return file->copyWith({}, type, std::nullopt);
    return field;
}

} // namespace pellum::collection::field_kind_edits
