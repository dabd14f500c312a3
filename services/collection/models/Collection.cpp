/*
 * Builds a collection from parts or from JSON, writes it back, and derives changed copies,
 * comparisons and hashes from it. Reading splits the schema in two: field objects of a supported
 * type become SchemaField objects, and the others stay raw JSON that configToJson adds to the
 * output again. Both construction paths fill a local object and return it only at the end, so an
 * exception leaves no partial collection with the caller. Changes go through copyWith, which works
 * on a copy and leaves the source as it was.
 */
#include "services/collection/models/Collection.h"

#include "core/errors/Errors.h"
#include "core/logging/CollectionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/JsonRead_p.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <algorithm>

namespace pellum::collection {

namespace {

// Pairs a field object with its index so that sorting moves only small entries. The pointer refers
// into the JSON given to fromJson and is valid only as long as that document.
struct FieldObject
{
    std::int64_t index;
    const Json* json;
};

// Serves the log line about skipped fields, so it must not fail on odd input: a missing or
// non-text value comes out as an empty pair of quotes.
std::string quoted(const Json& json, const char* key)
{
    const auto it = json.find(key);
    const std::string text = it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
    return "\"" + text + "\"";
}

} // namespace

Collection::Collection() = default;
Collection::Collection(const Collection&) = default;
Collection::Collection(Collection&&) noexcept = default;
Collection& Collection::operator=(const Collection&) = default;
Collection& Collection::operator=(Collection&&) noexcept = default;
Collection::~Collection() = default;

// Takes its argument by value so that the parts can be moved out. The fields keep the order given,
// without sorting by index.
Collection Collection::make(Make make)
{
    Collection c;
    c.m_id = make.id;
    c.m_uid = make.uid ? std::move(*make.uid) : QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!make.organisation)
        throw ArgumentError("A collection needs the workspace it belongs to");
    c.m_organisation = std::move(*make.organisation);
    c.m_prefix = std::move(make.prefix);
    c.m_name = std::move(make.name);
    c.m_icon = std::move(make.icon);
    c.m_description = std::move(make.description);
    c.m_shareFormat = std::move(make.shareFormat);
    c.m_primaryFieldUid = std::move(make.primaryFieldUid);
    c.m_media = make.media;
    c.m_createdAt = make.createdAt.value_or(utils::nowInstant());
    c.m_updatedAt = make.updatedAt;
    c.m_fields = std::move(make.fields);
    if (make.unknownFields) {
        if (!make.unknownFields->is_array())
            throw ArgumentError("The unknown fields of a collection must be a JSON array");
        for (const Json& field : *make.unknownFields)
            c.m_unknownFields.push_back(field);
    }
    return c;
}

Collection Collection::fromJson(const Json& json)
{
    jsonread::object(json, "A collection");
    Collection c;
    c.m_uid = jsonread::text(json, "uid");
    FieldKeyCache keys;

    const Json* config = jsonread::optionalObject(json, "config");
    std::vector<FieldObject> objects;
    if (config) {
        if (const Json* fields = jsonread::optionalArray(*config, "fields")) {
            for (const Json& field : *fields) {
                jsonread::object(field, "A schema field");
                // The index is read before the type is looked at, so a field of an unsupported
                // type needs a valid one too.
                objects.push_back({jsonread::integer(field, "index"), &field});
            }
        }
    }
    // Sorting must come before the loop below, because SchemaField::fromJson shares one key cache
    // and the order of the calls decides which field gets its key first. Indexes 2, 0, 2 become 0,
    // then the first 2, then the second.
    std::stable_sort(objects.begin(), objects.end(),
                     [](const FieldObject& a, const FieldObject& b) { return a.index < b.index; });
    for (const FieldObject& object : objects) {
        const QString type = jsonread::text(*object.json, "type");
        if (!tryFieldTypeFromValue(type)) {
            qCWarning(lcCollection).noquote() << logging::text("Collection " + c.m_uid.toStdString() + ": skipping field "
                                                               + quoted(*object.json, "name") + " of unsupported type "
                                                               + quoted(*object.json, "type"));
            // Stores a copy of the object, since the pointer does not outlive the caller's JSON.
            c.m_unknownFields.push_back(*object.json);
            continue;
        }
        c.m_fields.push_back(SchemaField::fromJson(*object.json, keys));
    }

    c.m_id = jsonread::optionalInteger(json, "id");
    c.m_organisation = jsonread::text(json, "organisation");
    c.m_prefix = jsonread::text(json, "prefix");
    c.m_name = jsonread::text(json, "name");
    c.m_icon = jsonread::optionalText(json, "icon");
    c.m_description = jsonread::text(json, "description");
    // Without a config the share format stays empty, no primary field is set and the media policy
    // keeps its default.
    if (config) {
        c.m_shareFormat = jsonread::optionalText(*config, "share_format").value_or(QString());
        c.m_primaryFieldUid = jsonread::optionalText(*config, "primary_field");
        c.m_media = MediaPolicy::fromJson(jsonread::optionalObject(*config, "media"));
    }
    c.m_createdAt = jsonread::time(json, "created_at");
    c.m_updatedAt = jsonread::optionalTime(json, "updated_at");
    return c;
}

Json Collection::configToJson() const
{
    Json config = Json::object();
    config["share_format"] = m_shareFormat.toStdString();
    if (m_primaryFieldUid)
        config["primary_field"] = m_primaryFieldUid->toStdString();
    if (!m_media.isDefault())
        config["media"] = m_media.toJson();
    Json fields = Json::array();
    for (const SchemaFieldPtr& field : m_fields) {
        Json out = field->toJson();
        // The field times are added here, on top of what the field writes for itself.
        out["created_at"] = utils::isoTimeText(field->createdAt());
        if (field->updatedAt())
            out["updated_at"] = utils::isoTimeText(*field->updatedAt());
        fields.push_back(std::move(out));
    }
    // Unknown fields go after the known ones whatever their index; fromJson sorts again. Known
    // indexes 0 and 2 with an unknown 1 are written as 0, 2, 1 and read back as 0, 1, 2.
    for (const Json& unknown : m_unknownFields)
        fields.push_back(unknown);
    config["fields"] = std::move(fields);
    return config;
}

// Leaves out the id and both times of the collection. As fromJson requires "created_at", this
// output alone cannot be read back.
Json Collection::toJson() const
{
    Json out = Json::object();
    out["uid"] = m_uid.toStdString();
    out["organisation"] = m_organisation.toStdString();
    out["prefix"] = m_prefix.toStdString();
    out["name"] = m_name.toStdString();
    out["icon"] = jsonread::optionalTextValue(m_icon);
    out["description"] = m_description.toStdString();
    out["config"] = configToJson();
    return out;
}

// Starting from a full copy carries the unknown fields along, even when the known ones are
// replaced.
Collection Collection::copyWith(const Changes& changes) const
{
    Collection c = *this;
    if (changes.description)
        c.m_description = *changes.description;
    if (changes.fields)
        c.m_fields = *changes.fields;
    if (changes.media)
        c.m_media = *changes.media;
    if (changes.name)
        c.m_name = *changes.name;
    if (changes.prefix)
        c.m_prefix = *changes.prefix;
    if (changes.primaryField)
        c.m_primaryFieldUid = *changes.primaryField;
    if (changes.shareFormat)
        c.m_shareFormat = *changes.shareFormat;
    c.m_updatedAt = utils::nowInstant();
    return c;
}

// The stored uid can point at nothing: copyWith may replace the fields without touching it, and it
// may name a field kept aside as unknown. Callers must therefore handle null even when
// primaryFieldUid is set.
SchemaFieldPtr Collection::primaryField() const
{
    if (!m_primaryFieldUid)
        return nullptr;
    for (const SchemaFieldPtr& field : m_fields) {
        if (field->uid() == *m_primaryFieldUid)
            return field;
    }
    return nullptr;
}

// The marker is case-sensitive. A line "  Skip when: paid " gives "paid", and a line holding only
// the marker gives an empty text, which differs from none.
std::optional<QString> Collection::skipWhen() const
{
    static const QString marker = QStringLiteral("Skip when:");
    const QStringList lines = m_description.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(marker))
            return trimmed.mid(marker.size()).trimmed();
    }
    return std::nullopt;
}

bool Collection::operator==(const Collection& other) const
{
    // The four-iterator form of std::equal also compares the lengths, so a schema that merely
    // begins like the other is not equal to it.
    return m_id == other.m_id && m_uid == other.m_uid && m_organisation == other.m_organisation
           && m_prefix == other.m_prefix && m_name == other.m_name && m_icon == other.m_icon
           && m_description == other.m_description && m_shareFormat == other.m_shareFormat
           && m_primaryFieldUid == other.m_primaryFieldUid && m_media == other.m_media
           && std::equal(m_fields.begin(), m_fields.end(), other.m_fields.begin(), other.m_fields.end(), sameFields)
           && m_unknownFields == other.m_unknownFields;
}

// Must use nothing that == ignores, or equal collections could hash differently; that is why the
// times are absent. Unknown fields are left out although == compares them, which can only cause
// collisions. Hashing has_value() beside each optional feeds in the difference between no id and
// id 0.
std::size_t Collection::hash() const
{
    std::size_t fields = 0;
    for (const SchemaFieldPtr& field : m_fields)
        fields = qHashMulti(fields, field->hash());
    return qHashMulti(0, m_id.value_or(0), m_id.has_value(), m_uid, m_organisation, m_prefix, m_name,
                      m_icon.value_or(QString()), m_icon.has_value(), m_description, m_shareFormat,
                      m_primaryFieldUid.value_or(QString()), m_primaryFieldUid.has_value(), qHash(m_media), fields);
}

QString Collection::toString() const
{
    // The arg overload with several texts fills all places in one pass, so a "%1" inside a name
    // stays as it is.
    return QStringLiteral("Collection(id: %1, uid: %2, prefix: %3, name: %4)")
        .arg(m_id ? QString::number(*m_id) : QStringLiteral("null"), m_uid, m_prefix, m_name);
}

} // namespace pellum::collection
