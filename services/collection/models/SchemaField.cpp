/*
 * Creates schema fields of each kind and holds what the kinds share: identity, JSON form, copying,
 * equality and hash. Stored fields come in through fromJson, which reads the common keys and hands
 * over to fromStored; that picks the class through makeKind and assigns the key last. New fields
 * come from create or duplicate with a fresh uid. Changes never touch an existing field:
 * withUnique and copyWith alter a copy of the Common and pass it to the kind's withCommon. Fields
 * must be owned by a shared_ptr, since some methods use shared_from_this.
 */
#include "services/collection/models/SchemaField.h"

#include "core/errors/Errors.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/JsonRead_p.h"
#include "services/collection/models/LlmForms.h"
#include "services/collection/models/schema_fields/BooleanSchemaField.h"
#include "services/collection/models/schema_fields/ContactSchemaFields.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/models/schema_fields/LocationSchemaField.h"
#include "services/collection/models/schema_fields/NumberSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/collection/models/schema_fields/PriceSchemaField.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QUuid>

#include <limits>

namespace pellum::collection {

namespace {

//! The field of \a type with its kind's settings read from \a config (defaults without).
std::shared_ptr<SchemaField> makeKind(FieldType type, SchemaField::Common common, const Json* config)
{
    // There is no default branch, so a compiler can warn when a new FieldType has no case. The
    // throw after the switch catches a value outside the enum. The location, contact and person
    // kinds take no settings, so their config is ignored.
    switch (type) {
    case FieldType::text: return TextSchemaField::fromConfig(std::move(common), config);
    case FieldType::number:
        return std::make_shared<NumberSchemaField>(std::move(common), QuantitySchemaField::readSettings(config));
    case FieldType::price:
        return std::make_shared<PriceSchemaField>(std::move(common), QuantitySchemaField::readSettings(config));
    case FieldType::boolean: return BooleanSchemaField::fromConfig(std::move(common), config);
    case FieldType::select:
        return std::make_shared<SelectSchemaField>(std::move(common), OptionsSchemaField::readOptions(config));
    case FieldType::multiSelect:
        return std::make_shared<MultiSelectSchemaField>(std::move(common), OptionsSchemaField::readOptions(config));
    case FieldType::status:
        return std::make_shared<StatusSchemaField>(std::move(common), OptionsSchemaField::readOptions(config));
    case FieldType::date: return DateSchemaField::fromConfig(std::move(common), config);
    case FieldType::location: return std::make_shared<LocationSchemaField>(std::move(common));
    case FieldType::file: return FileSchemaField::fromConfig(std::move(common), config);
    case FieldType::contact: return std::make_shared<ContactSchemaField>(std::move(common));
    case FieldType::multiContact: return std::make_shared<MultiContactSchemaField>(std::move(common));
    case FieldType::person: return std::make_shared<TeamMemberSchemaField>(std::move(common));
    case FieldType::multiPerson: return std::make_shared<MultiTeamMemberSchemaField>(std::move(common));
    }
    throw ArgumentError("Unknown FieldType");
}

QString freshUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

SchemaField::SchemaField(Common common) : m_common(std::move(common)) {}

SchemaField::~SchemaField() = default;

SchemaFieldPtr SchemaField::fromJson(const Json& json, FieldKeyCache& keys)
{
    jsonread::object(json, "A schema field");
    const FieldType type = fieldTypeFromValue(jsonread::text(json, "type"));
    Common common;
    common.uid = jsonread::text(json, "uid");
    common.collection = jsonread::text(json, "collection");
    const std::int64_t index = jsonread::integer(json, "index");
    // Checked before the cast, which would otherwise change the number silently: 2147483648 is
    // refused where int has 32 bits.
    if (index < std::numeric_limits<int>::min() || index > std::numeric_limits<int>::max())
        throw FormatError("\"index\" is out of range");
    common.index = static_cast<int>(index);
    common.name = jsonread::text(json, "name");
    common.description = jsonread::optionalText(json, "description");
    common.createdAt = jsonread::time(json, "created_at");
    common.updatedAt = jsonread::optionalTime(json, "updated_at");
    const Json* config = jsonread::optionalObject(json, "config");
    return fromStored(type, std::move(common), config, &keys);
}

// Any unique flag the caller put in common is overwritten; the config decides. With a null keys
// the field's key is simply its name.
SchemaFieldPtr SchemaField::fromStored(FieldType type, Common common, const Json* config, FieldKeyCache* keys)
{
    common.unique = false;
    if (config && canBeUnique(type)) {
        const auto it = config->find("unique");
        // Only a JSON true counts. A missing flag, the number 1 or the text "true" all leave the
        // field not unique, without an error.
        common.unique = it != config->end() && it->is_boolean() && it->get<bool>();
    }
    // Copied out first because common is moved into makeKind, while the key still needs both
    // afterwards.
    const QString name = common.name;
    const int index = common.index;
    // The key comes last: a field that fails to read must not take one from the cache.
    auto field = makeKind(type, std::move(common), config);
    field->m_common.key = keys ? keys->generateKey(name, index) : name;
    return field;
}

// A false flag is not written, and fromStored reads its absence as false, so the setting survives
// a round trip. A kind whose own config is null gets an object only when there is a flag to put in
// it: null and unique give {"unique": true}.
Json SchemaField::configJson() const
{
    Json config = kindConfigJson();
    if (m_common.unique) {
        if (config.is_null())
            config = Json::object();
        config["unique"] = true;
    }
    return config;
}

// The key and both times are not written, although fromJson reads the times. "config" is left out
// altogether when there is nothing to store, whereas "description" always has its key.
Json SchemaField::toJson() const
{
    Json out = Json::object();
    out["uid"] = m_common.uid.toStdString();
    out["collection"] = m_common.collection.toStdString();
    out["index"] = m_common.index;
    out["name"] = m_common.name.toStdString();
    out["type"] = storedValue(type()).toStdString();
    if (Json config = configJson(); !config.is_null())
        out["config"] = std::move(config);
    out["description"] = jsonread::optionalTextValue(m_common.description);
    return out;
}

// The validation scheme applies to text fields only and is ignored for the others, which start
// from their kind's defaults through a null config. No key is generated, and the name is left at
// its default in Common.
SchemaFieldPtr SchemaField::create(FieldType type, const QString& collection, int index,
                                   const std::optional<ValidationScheme>& validation)
{
    Common common;
    common.uid = freshUid();
    common.collection = collection;
    common.index = index;
    common.createdAt = utils::nowInstant();
    if (type == FieldType::text)
        return std::make_shared<TextSchemaField>(std::move(common), TextSchemaField::Settings{validation, {}, {}});
    return makeKind(type, std::move(common), nullptr);
}

// The key and unique flag are not carried into the new Common, nor is the source's updatedAt. The
// description is kept, and the creation time is now.
SchemaFieldPtr SchemaField::duplicate(const SchemaField& source, int index, const QString& name)
{
    Common common;
    common.uid = freshUid();
    common.collection = source.collection();
    common.index = index;
    common.name = name;
    common.description = source.description();
    common.createdAt = utils::nowInstant();
    return source.withCommon(std::move(common));
}

// For a kind that cannot be unique this returns the same object, not a copy, whatever is asked.
SchemaFieldPtr SchemaField::withUnique(bool unique) const
{
    if (!canBeUnique(type()))
        return shared_from_this();
    Common common = m_common;
    common.unique = unique;
    return withCommon(std::move(common));
}

// Starts from the current Common, so an unset change keeps its member. The key is not derived
// again: a field renamed from "Cost" to "Price" keeps the key it had, and updatedAt stays as well.
SchemaField::Common SchemaField::changedCommon(const Changes& changes, std::optional<bool> unique) const
{
    Common common = m_common;
    if (changes.name)
        common.name = *changes.name;
    if (changes.description)
        common.description = *changes.description;
    if (changes.index)
        common.index = *changes.index;
    if (unique)
        common.unique = *unique;
    return common;
}

SchemaFieldPtr SchemaField::copyWith(const Changes& changes) const
{
    return withCommon(changedCommon(changes));
}

// invert selects the filter reading, which does not use the environment. The result is built from
// a shared pointer to this field, so calling this on a field no shared_ptr owns throws
// std::bad_weak_ptr.
std::shared_ptr<const FieldValue> SchemaField::parseLlmValue(const Json& output, const QString& entity,
                                                            const CollectionEnvironment& environment, bool invert) const
{
    return invert ? filterFromLlm(shared_from_this(), entity, output)
                  : valueFromLlm(shared_from_this(), entity, output, environment);
}

// Only an unset description falls back to the name; one set to an empty string is returned as it
// is.
QString SchemaField::describedAs() const
{
    return m_common.description.value_or(m_common.name);
}

// The creation and update times are left out, so a field read again with a newer updatedAt still
// compares equal. The types are compared before the settings, so sameKindSettings is asked only
// about a field of the same type. Asking both sides keeps the result symmetric.
bool SchemaField::operator==(const SchemaField& other) const
{
    const Common& a = m_common;
    const Common& b = other.m_common;
    return a.uid == b.uid && a.collection == b.collection && a.index == b.index && a.key == b.key && a.name == b.name
           && type() == other.type() && a.description == b.description && a.unique == b.unique
           && sameKindSettings(other) && other.sameKindSettings(*this);
}

// Covers the same common members as operator==, so the times must stay out here too. has_value
// goes in next to the text because an unset description and an empty one are unequal but would
// otherwise contribute the same.
std::size_t SchemaField::hash() const
{
    const Common& c = m_common;
    return qHashMulti(kindHash(), c.uid, c.collection, c.index, c.key, c.name, static_cast<int>(type()),
                      c.description.value_or(QString()), c.description.has_value(), c.unique);
}

QString SchemaField::toString() const
{
    return QStringLiteral("SchemaField(uid: %1, collection: %2, key: %3, index: %4)")
        .arg(m_common.uid, m_common.collection, m_common.key)
        .arg(m_common.index);
}

// Compares the fields behind the pointers, so two separate objects with equal content match. Two
// nulls are the same, and a null never matches a field.
bool sameFields(const SchemaFieldPtr& a, const SchemaFieldPtr& b)
{
    if (!a || !b)
        return a == b;
    return *a == *b;
}

} // namespace pellum::collection
