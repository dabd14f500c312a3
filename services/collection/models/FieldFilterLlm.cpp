/*
 * Converts filters to the JSON shown to the model and builds filters from the JSON it answers
 * with. Each toLlmValue starts from an empty object and adds the conditions that are set, while
 * filterFromLlm dispatches on the field kind and reads the same key names back. For fields with
 * options, stored uids become option values on the way out and are looked up again on the way in;
 * contact and person uids pass unchanged. The two directions are not exact mirrors: a boolean is
 * written as an object but read as a bare flag, and a location is written as its address but also
 * needs coordinates when read.
 */
#include "services/collection/models/FieldFilter.h"
#include "services/collection/models/LlmForms.h"

#include "core/errors/Errors.h"
#include "services/collection/models/JsonRead_p.h"
#include "services/collection/models/field_value/FieldValueRead_p.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"

#include <QtCore/QDateTime>

#include <nlohmann/json.hpp>

namespace pellum::collection {

namespace {

// toStdString gives UTF-8, which is the encoding the JSON library expects in its strings.
std::string s(const QString& text)
{
    return text.toStdString();
}

// Null for a field without options. The toLlmValue methods use that to choose between option
// values and plain uids, while filterFromLlm dereferences the result directly and so relies on
// select, status and multi-select fields being OptionsSchemaField objects.
const OptionsSchemaField* optionsField(const SchemaField& field)
{
    return dynamic_cast<const OptionsSchemaField*>(&field);
}

QString modelOption(const OptionsSchemaField& field, const QString& uid)
{
    auto hit = selectoptions::resolve(field.options(), uid);
    // A uid that no longer matches an option is passed on as it is, so the condition stays visible
    // to the model instead of dropping out.
    return hit ? hit->second.value : uid;
}

Json texts(const QStringList& list)
{
    // Starting from an explicit array makes an empty list come out as [] and not as null, which is
    // what a default Json holds.
    Json out = Json::array();
    for (const QString& item : list)
        out.push_back(s(item));
    return out;
}

Json modelOptions(const OptionsSchemaField& field, const QStringList& uids)
{
    Json out = Json::array();
    for (const QString& uid : uids)
        out.push_back(s(modelOption(field, uid)));
    return out;
}

std::optional<QStringList> optionalTexts(const Json& json, const char* key)
{
    const Json* list = jsonread::optionalArray(json, key);
    // A missing list stays unset and is kept apart from a list that is present but empty.
    if (!list)
        return std::nullopt;
    QStringList out;
    for (const QString& item : valueread::textList(*list, key))
        out << item;
    return out;
}

// Stricter than modelOption: a value without an option throws instead of passing through. The
// match is exact, case included, and `kind` only serves to name the filter class in the message.
QString optionUid(const OptionsSchemaField& field, const QString& value, const char* kind)
{
    auto hit = selectoptions::resolveByValue(field.options(), value);
    if (!hit)
        throw ArgumentError(std::string(kind) + ".fromLlmValue: unknown option `" + s(value) + "`");
    return hit->second.uid;
}

std::optional<QStringList> optionUids(const OptionsSchemaField& field, const std::optional<QStringList>& values,
                                      const char* kind)
{
    if (!values)
        return std::nullopt;
    QStringList out;
    // One unknown value fails the whole list, so a filter is never built from part of the answer.
    // Order and duplicates are kept.
    for (const QString& value : *values)
        out << optionUid(field, value, kind);
    return out;
}

std::optional<QString> optionalUid(const OptionsSchemaField& field, const std::optional<QString>& value, const char* kind)
{
    return value ? std::optional(optionUid(field, *value, kind)) : std::nullopt;
}

std::optional<double> number(const Json& json, const char* key)
{
    return jsonread::optionalNumber(json, key);
}

QString formatBound(const SchemaField& field, utils::Instant t)
{
    // An unchecked cast: the field must be a DateSchemaField, which holds as long as only
    // DateFieldFilter calls this with its own field.
    const auto& date = static_cast<const DateSchemaField&>(field);
    const QDateTime local = valueread::localTime(t);
    // The format follows the field and not the bound, so midnight on a date-time field is still
    // written in full, as "2024-03-05 00:00:00"; a date field gives "2024-03-05".
    return local.toString(date.dateType() == DateType::datetime ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                                                : QStringLiteral("yyyy-MM-dd"));
}

} // namespace

Json TextFieldFilter::toLlmValue(const CollectionEnvironment&) const
{
    // With no condition set the model sees {} and not null.
    Json out = Json::object();
    if (m_equals)
        out["equals"] = s(*m_equals);
    if (m_contains)
        out["contains"] = s(*m_contains);
    return out;
}

Json QuantityFieldFilter::toLlmValue(const CollectionEnvironment&) const
{
    Json out = Json::object();
    if (m_equals)
        out["equals"] = *m_equals;
    if (m_min)
        out["min"] = *m_min;
    if (m_max)
        out["max"] = *m_max;
    return out;
}

Json BooleanFieldFilter::toLlmValue(const CollectionEnvironment&) const
{
    Json out = Json::object();
    if (m_equals)
        out["equals"] = *m_equals;
    return out;
}

Json OneOfFieldFilter::toLlmValue(const CollectionEnvironment&) const
{
    Json out = Json::object();
    if (const auto* options = optionsField(*field())) {
        // Options are shown by their model value, and only when there is something.
        if (m_equals && !m_equals->isEmpty())
            out["equals"] = s(modelOption(*options, *m_equals));
        if (m_hasAny && !m_hasAny->isEmpty())
            out["hasAny"] = modelOptions(*options, *m_hasAny);
        return out;
    }
    // Contact and person uids are written unchanged. Here a set but empty text or list is still
    // written, unlike in the option branch above.
    if (m_equals)
        out["equals"] = s(*m_equals);
    if (m_hasAny)
        out["hasAny"] = texts(*m_hasAny);
    return out;
}

Json ManyOfFieldFilter::toLlmValue(const CollectionEnvironment&) const
{
    Json out = Json::object();
    if (const auto* options = optionsField(*field())) {
        if (m_hasAny && !m_hasAny->isEmpty())
            out["hasAny"] = modelOptions(*options, *m_hasAny);
        if (m_hasAll && !m_hasAll->isEmpty())
            out["hasAll"] = modelOptions(*options, *m_hasAll);
        return out;
    }
    if (m_hasAny)
        out["hasAny"] = texts(*m_hasAny);
    if (m_hasAll)
        out["hasAll"] = texts(*m_hasAll);
    return out;
}

Json DateFieldFilter::toLlmValue(const CollectionEnvironment&) const
{
    Json out = Json::object();
    if (m_start)
        out["start"] = s(formatBound(*field(), *m_start));
    if (m_end)
        out["end"] = s(formatBound(*field(), *m_end));
    return out;
}

Json LocationFieldFilter::toLlmValue(const CollectionEnvironment&) const
{
    Json out = Json::object();
    // The coordinates are left out, although filterFromLlm asks for them.
    out["address"] = s(m_address);
    return out;
}

FieldValuePtr filterFromLlm(const SchemaFieldPtr& field, const QString& entity, const Json& output)
{
    FieldValue::Common common = filterCommon(field, entity);
    // Handled before the object check below, which would reject the bare true or false expected
    // for this kind.
    if (field->type() == FieldType::boolean) {
        // Only a bare flag sets the condition; an object leaves it open.
        const std::optional<bool> equals = output.is_boolean() ? std::optional(output.get<bool>()) : std::nullopt;
        return std::make_shared<BooleanFieldFilter>(std::move(common), equals);
    }
    if (field->type() == FieldType::file)
        throw UnimplementedError("File field filtering is not supported");
    // All the remaining kinds read their conditions by key, so anything but an object is refused
    // once, here.
    jsonread::object(output, "A filter");
    switch (field->type()) {
    case FieldType::text:
        return std::make_shared<TextFieldFilter>(std::move(common), jsonread::optionalText(output, "equals"),
                                                 jsonread::optionalText(output, "contains"));
    case FieldType::number:
        return std::make_shared<NumberFieldFilter>(std::move(common), number(output, "equals"), number(output, "min"),
                                                   number(output, "max"));
    case FieldType::price:
        return std::make_shared<PriceFieldFilter>(std::move(common), number(output, "equals"), number(output, "min"),
                                                  number(output, "max"));
    case FieldType::select: {
        // Option values are turned into uids before the filter is built, so the filter holds the
        // same form as stored records.
        const auto& options = *optionsField(*field);
        auto equals = optionalUid(options, jsonread::optionalText(output, "equals"), "SelectFieldFilter");
        auto hasAny = optionUids(options, optionalTexts(output, "hasAny"), "SelectFieldFilter");
        return std::make_shared<SelectFieldFilter>(std::move(common), std::move(equals), std::move(hasAny));
    }
    case FieldType::status: {
        const auto& options = *optionsField(*field);
        const auto equalsText = jsonread::optionalText(output, "equals");
        const auto hasAnyTexts = optionalTexts(output, "hasAny");
        // Tested on the raw texts, so an answer with both gets this message even if its options
        // are unknown too. An empty `hasAny` next to `equals` is accepted.
        if (equalsText && hasAnyTexts && !hasAnyTexts->isEmpty())
            throw ArgumentError("give `equals` or `hasAny`, not both");
        auto equals = optionalUid(options, equalsText, "StatusFieldFilter");
        auto hasAny = optionUids(options, hasAnyTexts, "StatusFieldFilter");
        // The status filter takes a plain list, so a missing `hasAny` becomes an empty one here.
        return std::make_shared<StatusFieldFilter>(std::move(common), std::move(equals), hasAny.value_or(QStringList()));
    }
    case FieldType::multiSelect: {
        const auto& options = *optionsField(*field);
        auto hasAny = optionUids(options, optionalTexts(output, "hasAny"), "MultiSelectFieldFilter");
        auto hasAll = optionUids(options, optionalTexts(output, "hasAll"), "MultiSelectFieldFilter");
        return std::make_shared<MultiSelectFieldFilter>(std::move(common), std::move(hasAny), std::move(hasAll));
    }
    case FieldType::date:
        // The bounds are handed on as text, together with the field and entity; fromBounds does
        // the rest.
        return DateFieldFilter::fromBounds(field, entity, jsonread::optionalText(output, "start"),
                                           jsonread::optionalText(output, "end"));
    case FieldType::location: {
        auto lat = number(output, "lat");
        auto lng = number(output, "lng");
        // The test is for presence and not for the value, so a coordinate of 0 is accepted.
        if (!lat || !lng)
            throw FormatError("a location filter needs \"lat\" and \"lng\"");
        return std::make_shared<LocationFieldFilter>(std::move(common), *lat, *lng, jsonread::text(output, "address"));
    }
    case FieldType::contact:
        // No lookup happens here for contacts and persons: a uid nobody has is not rejected at
        // this point.
        return std::make_shared<ContactFieldFilter>(std::move(common), jsonread::optionalText(output, "equals"),
                                                    optionalTexts(output, "hasAny"));
    case FieldType::person:
        return std::make_shared<PersonFieldFilter>(std::move(common), jsonread::optionalText(output, "equals"),
                                                   optionalTexts(output, "hasAny"));
    case FieldType::multiContact:
        return std::make_shared<MultiContactFieldFilter>(std::move(common), optionalTexts(output, "hasAny"),
                                                         optionalTexts(output, "hasAll"));
    case FieldType::multiPerson:
        return std::make_shared<MultiPersonFieldFilter>(std::move(common), optionalTexts(output, "hasAny"),
                                                        optionalTexts(output, "hasAll"));
    // Boolean and file fields have already left the function, so only a kind without a case above
    // gets to the throw below.
    default: break;
    }
    throw ArgumentError("Unknown FieldType");
}

} // namespace pellum::collection
