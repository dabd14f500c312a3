/*
 * Turns field values into the JSON a language model is shown, and reads the model's answer back
 * into a new value. On the way out, the toLlmValue() overrides replace option uids with the
 * options' values and put names beside contact and member uids. On the way in, valueFromLlm()
 * picks the reading by the field's type, resolves options back to uids and checks references
 * against the environment before it builds the value. The two directions share helpers and key
 * names, so a change to the JSON of one kind has to be made on both sides. An answer that doesn't
 * fit throws; no partial value is returned.
 */
#include "services/collection/models/LlmForms.h"

#include "core/errors/Errors.h"
#include "services/collection/models/JsonRead_p.h"
#include "services/collection/models/ValueTexts_p.h"
#include "services/collection/models/field_value/FieldValueRead_p.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/user/models/OrganisationUser.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>

#include <nlohmann/json.hpp>

namespace pellum::collection {

namespace {

using valuetexts::contactName;
using valuetexts::memberName;
using valuetexts::optionsOf;

std::string s(const QString& text)
{
    return text.toStdString();
}

//! The option value of a stored uid; the uid itself when the option is gone.
QString modelOption(const SchemaField& field, const QString& uid)
{
    // Falling back to the uid keeps a value whose option is gone visible to the model, where an
    // empty text would hide it.
    auto hit = selectoptions::resolve(optionsOf(field), uid);
    return hit ? hit->second.value : uid;
}

// The object form that referenceUid() accepts back. Only "uid" is read on return, so a name the
// model alters has no effect.
Json named(const QString& uid, const QString& name)
{
    Json out = Json::object();
    out["uid"] = s(uid);
    out["name"] = s(name);
    return out;
}

// For answers that are a bare text as a whole, not a member of an object; \a what opens the error
// message in place of a key.
QString requiredText(const Json& json, const char* what)
{
    if (!json.is_string())
        throw FormatError(std::string(what) + " must be text");
    return QString::fromStdString(json.get<std::string>());
}

[[noreturn]] void unknownOption(const char* kind, const QString& text)
{
    throw ArgumentError(std::string(kind) + ".fromLlmValue: unknown option `" + s(text) + "`");
}

// The way back from modelOption(), but without its fallback: a text that matches no option throws,
// so an invented option is never stored as if it were a uid.
QString optionUid(const SchemaField& field, const QString& value, const char* kind)
{
    auto hit = selectoptions::resolveByValue(optionsOf(field), value);
    if (!hit)
        unknownOption(kind, value);
    return hit->second.uid;
}

//! A text is the uid, an object gives its "uid"; \a kind names the value kind in errors.
QString referenceUid(const Json& item, const char* kind)
{
    if (item.is_string())
        return QString::fromStdString(item.get<std::string>());
    // Takes the object shown by toLlmValue() as well as a bare uid. An object whose "uid" is
    // missing or not text falls through to the same error as any other type.
    if (item.is_object()) {
        const auto it = item.find("uid");
        if (it != item.end() && it->is_string())
            return QString::fromStdString(it->get<std::string>());
    }
    throw ArgumentError(std::string(kind) + ".fromLlmValue: expected String or Map, got " + item.type_name());
}

// Keeps the model's order and any duplicates. An empty list is accepted and gives no uids; one bad
// item rejects the whole list.
std::vector<QString> references(const Json& output, const char* kind)
{
    if (!output.is_array())
        throw ArgumentError(std::string(kind) + ".fromLlmValue: expected String or Map, got " + output.type_name());
    std::vector<QString> uids;
    for (const Json& item : output)
        uids.push_back(referenceUid(item, kind));
    return uids;
}

void requireContact(const QString& uid, const char* kind, const CollectionEnvironment& environment)
{
    if (!environment.contacts->contactByUid(uid))
        throw ArgumentError(std::string(kind) + ".fromLlmValue: contact " + s(uid) + " not found in organisation");
}

void requireCurrency(const QString& code, const CollectionEnvironment& environment)
{
    // Without a currency list in the environment the code is accepted unchecked; with one, an
    // unknown code throws.
    if (environment.currencies && !environment.currencies->hasCurrency(code))
        throw ArgumentError("PriceValue.fromLlmValue: unknown currency `" + s(code) + "`");
}

void requireMember(const QString& uid, const char* kind, const CollectionEnvironment& environment)
{
    if (!environment.memberByUid(uid))
        throw ArgumentError(std::string(kind) + ".fromLlmValue: user " + s(uid) + " not found in organisation");
}

// Used for both writing and reading, so the text the model is shown can be parsed when it comes
// back. The cast is unchecked: call this only with a field that is a DateSchemaField.
QString dateFormat(const SchemaField& field)
{
    const auto& date = static_cast<const DateSchemaField&>(field);
    return date.dateType() == DateType::datetime ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd");
}

// Treats a missing key and null alike as an error, since optionalNumber() returns none for both. A
// value of another type has already thrown there.
double requiredNumber(const Json& json, const char* key)
{
    if (auto n = jsonread::optionalNumber(json, key))
        return *n;
    throw FormatError(std::string("\"") + key + "\" must be a number");
}

} // namespace

QString placeholderName(const CollectionEnvironment& environment)
{
    return environment.text(QStringLiteral("common.unknown_user"));
}

Json TextFieldValue::toLlmValue(const CollectionEnvironment&) const
{
    return s(m_text);
}

Json SelectFieldValue::toLlmValue(const CollectionEnvironment&) const
{
    return s(modelOption(*field(), m_text));
}

Json StatusValue::toLlmValue(const CollectionEnvironment&) const
{
    return s(modelOption(*field(), m_text));
}

Json ContactValue::toLlmValue(const CollectionEnvironment& environment) const
{
    // May carry an empty name for a contact that can't be named, but the uid is there in any case.
    return named(m_text, valuetexts::contactNameOrBlank(m_text, environment));
}

Json TeamMemberValue::toLlmValue(const CollectionEnvironment& environment) const
{
    return named(m_text, memberName(m_text, environment));
}

Json MultiSelectFieldValue::toLlmValue(const CollectionEnvironment&) const
{
    Json out = Json::array();
    for (const QString& uid : m_uids)
        out.push_back(s(modelOption(*field(), uid)));
    return out;
}

Json MultiContactValue::toLlmValue(const CollectionEnvironment& environment) const
{
    Json out = Json::array();
    // Gives one entry per stored uid, with no skipping of blank ones as display() does, so the
    // model sees the list as stored.
    for (const QString& uid : m_uids)
        out.push_back(named(uid, contactName(uid, environment)));
    return out;
}

Json MultiPersonFieldValue::toLlmValue(const CollectionEnvironment& environment) const
{
    Json out = Json::array();
    for (const QString& uid : m_uids)
        out.push_back(named(uid, memberName(uid, environment)));
    return out;
}

Json NumberFieldValue::toLlmValue(const CollectionEnvironment& environment) const
{
    Json out = Json::object();
    out["value"] = m_number;
    // The key is left out, not set to null, when the environment doesn't know the unit. It holds
    // the unit's id, where summary() shows the symbol.
    if (auto known = unit(environment))
        out["unit"] = s(known->id);
    return out;
}

Json PriceValue::toLlmValue(const CollectionEnvironment&) const
{
    Json out = Json::object();
    out["amount"] = m_amount;
    // The stored code, not the symbol or prefix of display(), because valueFromLlm() checks this
    // key as a currency code.
    out["currency"] = s(m_currency);
    return out;
}

Json BooleanValue::toLlmValue(const CollectionEnvironment&) const
{
    return m_flag;
}

Json DateFieldValue::toLlmValue(const CollectionEnvironment&) const
{
    // Converted to local time because valueFromLlm() parses the text as local time too; writing
    // UTC here would shift the instant on the way back. A field without a time of day shows only
    // the date.
    const QDateTime local = valueread::localTime(m_date);
    return s(local.toString(dateFormat(*field())));
}

Json LocationValue::toLlmValue(const CollectionEnvironment&) const
{
    Json out = Json::object();
    out["lat"] = m_latitude;
    out["lng"] = m_longitude;
    out["formattedAddress"] = s(m_address);
    return out;
}

Json FileValue::toLlmValue(const CollectionEnvironment& environment) const
{
    // Reuses the backend form, so files look the same to the model as to the backend, minus the
    // outer keys.
    return toRemoteJson(environment)["json"]["files"];
}

// Builds a value without id or update time for record \a entity. Throws FormatError or
// ArgumentError for an answer that doesn't fit the field, so callers need to handle both, and
// UnimplementedError for a file field.
FieldValuePtr valueFromLlm(const SchemaFieldPtr& field, const QString& entity, const Json& output,
                           const CollectionEnvironment& environment)
{
    FieldValue::Common common = FieldValue::fresh(field, entity);
    switch (field->type()) {
    case FieldType::text: return std::make_shared<TextFieldValue>(std::move(common), requiredText(output, "The value"));
    case FieldType::number: {
        jsonread::object(output, "A number value");
        const double number = requiredNumber(output, "value");
        // The unit may be missing or null, while "value" is required; 5 and 5.0 are both taken,
        // "5" as text is not.
        return std::make_shared<NumberFieldValue>(std::move(common), number, jsonread::optionalText(output, "unit"));
    }
    case FieldType::price: {
        jsonread::object(output, "A price value");
        const double amount = requiredNumber(output, "amount");
        // Unlike a number's unit, the currency must be present, and it is checked before the value
        // is built.
        const QString currency = jsonread::text(output, "currency");
        requireCurrency(currency, environment);
        return std::make_shared<PriceValue>(std::move(common), amount, currency);
    }
    case FieldType::boolean:
        if (!output.is_boolean())
            throw FormatError("The value must be a boolean");
        return std::make_shared<BooleanValue>(std::move(common), output.get<bool>());
    case FieldType::select:
        return std::make_shared<SelectFieldValue>(
            std::move(common), optionUid(*field, requiredText(output, "The value"), "SelectFieldValue"));
    case FieldType::status:
        return std::make_shared<StatusValue>(std::move(common),
                                             optionUid(*field, requiredText(output, "The value"), "StatusValue"));
    case FieldType::multiSelect: {
        std::vector<QString> uids;
        // Each text must resolve to an option; a single unknown one throws and the other choices
        // are dropped with it.
        for (const QString& value : valueread::textList(output, "The value"))
            uids.push_back(optionUid(*field, value, "MultiSelectFieldValue"));
        return std::make_shared<MultiSelectFieldValue>(std::move(common), std::move(uids));
    }
    case FieldType::date: {
        const QString text = requiredText(output, "The value");
        // The text has to match the format in full: a datetime field takes "2024-03-05 14:30:00"
        // and rejects "2024-03-05". It is read as local time, and the milliseconds since the epoch
        // stored below are counted in UTC.
        const QDateTime local = QDateTime::fromString(text, dateFormat(*field));
        if (!local.isValid())
            throw FormatError("Invalid date format: " + s(text));
        return std::make_shared<DateFieldValue>(std::move(common),
                                                utils::Instant(std::chrono::milliseconds(local.toMSecsSinceEpoch())));
    }
    case FieldType::location: {
        jsonread::object(output, "A location value");
        const double lat = requiredNumber(output, "lat");
        const double lng = requiredNumber(output, "lng");
        return std::make_shared<LocationValue>(std::move(common), lat, lng, jsonread::text(output, "formattedAddress"),
                                               nullptr);
    }
    // File values can be shown to the model but not made from its answer.
    case FieldType::file: throw UnimplementedError("File field filtering is not supported");
    case FieldType::contact: {
        const QString uid = referenceUid(output, "ContactValue");
        requireContact(uid, "ContactValue", environment);
        return std::make_shared<ContactValue>(std::move(common), uid);
    }
    case FieldType::multiContact: {
        const auto uids = references(output, "MultiContactValue");
        // All uids are checked first, so one unknown contact means no value at all.
        for (const QString& uid : uids)
            requireContact(uid, "MultiContactValue", environment);
        return std::make_shared<MultiContactValue>(std::move(common), uids);
    }
    case FieldType::person: {
        const QString uid = referenceUid(output, "PersonValue");
        requireMember(uid, "PersonValue", environment);
        return std::make_shared<TeamMemberValue>(std::move(common), uid);
    }
    case FieldType::multiPerson: {
        const auto uids = references(output, "MultiPersonFieldValue");
        for (const QString& uid : uids)
            requireMember(uid, "MultiPersonFieldValue", environment);
        return std::make_shared<MultiPersonFieldValue>(std::move(common), uids);
    }
    }
    // Reached only when the type holds none of the enumerators above. With no default case in the
    // switch, a compiler can warn when a new type is added without a reading here.
    throw ArgumentError("Unknown FieldType");
}

} // namespace pellum::collection
