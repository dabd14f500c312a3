/*
 * Translates between collection rows and Collection objects. A read takes two steps:
 * additionalData fetches the schema fields of one row and packs them into a map of variants, then
 * domainFromDataClass, which runs no query, unpacks them and builds the object. Writes go the
 * other way through a ChangeSet of the row's own columns. Schema fields are not part of that set,
 * so they have to be stored separately.
 */
#include "services/collection/data/tables/CollectionDataAccess.h"

#include "core/errors/Errors.h"
#include "services/collection/data/tables/CollectionSchemaFieldDataAccess.h"
#include "services/collection/data/tables/StoredColumns_p.h"
#include "services/collection/models/FieldKeyCache.h"

#include <nlohmann/json.hpp>

#include <QtCore/QVariant>

#include <memory>

namespace pellum::collection::collection_access {

//! What a collection row is read with: its fields and the kept fields of unknown kinds.
struct AttachedFields
{
    std::vector<SchemaFieldPtr> fields;
    // A JSON array of the fields whose kind was not recognised, or a null pointer when there were
    // none.
    std::shared_ptr<const Json> unknown;
    std::shared_ptr<FieldKeyCache> keys;
};

constexpr const char* kFields = "fields";

} // namespace pellum::collection::collection_access

// Lets QVariant carry the struct between the two read steps. It has to stand outside the
// namespaces and before the first use of the type in a QVariant.
Q_DECLARE_METATYPE(pellum::collection::collection_access::AttachedFields)

namespace pellum::collection {

using database::ChangeSet;
using database::Row;
using database::Value;
using collection_access::AttachedFields;

CollectionDataAccess::CollectionDataAccess(database::ConnectionProvider connection,
                                           CollectionSchemaFieldDataAccess& fields)
    : TableDataAccess(std::move(connection), "collections", "uid"), m_fields(fields)
{
}

Value CollectionDataAccess::encodeMedia(const MediaPolicy& media)
{
    if (media.isDefault())
        return Value();
    return Value(media.toJson().dump());
}

MediaPolicy CollectionDataAccess::decodeMedia(const Value& stored)
{
    if (stored.isNull())
        return MediaPolicy{};
    // A stored text has to parse to an object; a JSON array or number is refused rather than read
    // as the default policy.
    const Json json = storedcolumn::parse(stored, "media");
    if (!json.is_object())
        throw FormatError("The media policy of a collection is not a JSON object");
    return MediaPolicy::fromJson(&json);
}

Future<CollectionDataAccess::AdditionalData> CollectionDataAccess::additionalData(const Row& row) const
{
    auto keys = std::make_shared<FieldKeyCache>();
    Future<CollectionSchemaFieldDataAccess::CollectionFields> read =
        m_fields.readCollectionFields(row.at("uid").toQString(), keys);
    CollectionSchemaFieldDataAccess::CollectionFields fields = co_await read;
    AttachedFields attached;
    attached.fields = std::move(fields.fields);
    // The pointer stays null for an empty list, so a collection without unknown fields carries no
    // empty array. The fields are moved out one by one, which leaves the list read above unusable
    // afterwards.
    if (!fields.unknown.empty()) {
        Json unknown = Json::array();
        for (Json& field : fields.unknown)
            unknown.push_back(std::move(field));
        attached.unknown = std::make_shared<const Json>(std::move(unknown));
    }
    attached.keys = std::move(keys);
    AdditionalData data;
    data.insert(collection_access::kFields, QVariant::fromValue(std::move(attached)));
    co_return data;
}

Collection CollectionDataAccess::domainFromDataClass(const Row& row, const AdditionalData& data) const
{
    // Without an entry in the map the collection is built with no fields instead of failing.
    AttachedFields attached;
    if (const auto it = data.find(collection_access::kFields); it != data.end())
        attached = it->value<AttachedFields>();
    Collection::Make make;
    make.description = row.at("description").toQString();
    make.fields = std::move(attached.fields);
    make.name = row.at("name").toQString();
    make.prefix = row.at("prefix").toQString();
    make.id = storedcolumn::optionalInteger(row.at("id"));
    make.uid = row.at("uid").toQString();
    make.organisation = row.at("organisation").toQString();
    make.icon = storedcolumn::optionalText(row.at("icon"));
    make.shareFormat = row.at("share_format").toQString();
    make.primaryFieldUid = storedcolumn::optionalText(row.at("primary_field"));
    make.media = decodeMedia(row.at("media"));
    make.createdAt = storedcolumn::instant(row.at("created_at"));
    make.updatedAt = storedcolumn::optionalInstant(row.at("updated_at"));
    make.unknownFields = std::move(attached.unknown);
    return Collection::make(std::move(make));
}

ChangeSet CollectionDataAccess::domainToUpdateCompanion(const Collection& c) const
{
    ChangeSet set;
    set.set("id", storedcolumn::integer(c.id()));
    set.set("uid", c.uid());
    set.set("organisation", c.organisation());
    set.set("prefix", c.prefix());
    set.set("name", c.name());
    set.set("icon", storedcolumn::text(c.icon()));
    set.set("description", c.description());
    set.set("share_format", c.shareFormat());
    set.set("primary_field", storedcolumn::text(c.primaryFieldUid()));
    set.set("media", encodeMedia(c.media()));
    set.set("created_at", storedcolumn::seconds(c.createdAt()));
    set.set("updated_at", storedcolumn::seconds(c.updatedAt()));
    return set;
}

ChangeSet CollectionDataAccess::domainToInsertCompanion(const Collection& c) const
{
    ChangeSet all = domainToUpdateCompanion(c);
    // With an id the update's columns serve unchanged. Without one they are copied except "id", so
    // the insert names eleven columns instead of twelve.
    if (c.id())
        return all;
    ChangeSet withoutId;
    for (const auto& [column, value] : all.columns()) {
        if (column != "id")
            withoutId.set(column, value);
    }
    return withoutId;
}

Future<std::vector<Collection>> CollectionDataAccess::getByOrgUid(QString organisation)
{
    Future<database::Rows> query =
        selectNow({selectAllBuilder() + R"( WHERE "organisation" = ?)", {Value(organisation)}});
    const database::Rows rows = co_await query;
    std::vector<Collection> out;
    out.reserve(rows.size());
    // Each collection is completed before the next one's fields are asked for, so ten collections
    // cost eleven queries, and the result keeps the order of the rows.
    for (const Row& row : rows) {
        Future<AdditionalData> extra = additionalData(row);
        const AdditionalData data = co_await extra;
        out.push_back(domainFromDataClass(row, data));
    }
    co_return out;
}

} // namespace pellum::collection
