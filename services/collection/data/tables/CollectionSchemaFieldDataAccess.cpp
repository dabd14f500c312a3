/*
 * Turns rows of the schema field table into SchemaField objects and back, with the configuration
 * held as JSON text. Both read paths end in fieldFromRow: the generic one takes a key cache from
 * the additional data, if there is one, while readCollectionFields shares one cache across the
 * rows it reads in index order. Rows of a kind that cannot be mapped travel beside the typed
 * fields as plain JSON objects, built by unknownFieldJson and written back by upsertUnknownFields.
 * Bulk writes and deletes go through the write queue.
 */
#include "services/collection/data/tables/CollectionSchemaFieldDataAccess.h"

#include "core/errors/Errors.h"
#include "core/logging/CollectionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/collection/data/tables/StoredColumns_p.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/JsonRead_p.h"

#include <nlohmann/json.hpp>

#include <QtCore/QVariant>

#include <limits>

// Lets a QVariant carry the cache pointer, which domainFromDataClass takes out again with
// value<>(). The macro specialises a Qt template, so it has to stay outside the pellum namespaces.
Q_DECLARE_METATYPE(std::shared_ptr<pellum::collection::FieldKeyCache>)

namespace pellum::collection {

namespace schema_field_access {

// The entry of the additional data under which a caller of the generic reads passes its key cache.
constexpr const char* kKeyCache = "keyCache";

//! The stored configuration: null for a NULL column, an empty object for the texts
//! '', "null" and "{}", else the decoded object (FormatError for anything else).
Json storedConfig(const database::Value& value)
{
    // NULL has to be told apart before parsing, because storedcolumn::parse also returns JSON null
    // for '' and "null", and those two become an empty object below.
    if (value.isNull())
        return Json();
    Json config = storedcolumn::parse(value, "config");
    if (config.is_null())
        return Json::object();
    if (!config.is_object())
        throw FormatError("The config of a schema field is not a JSON object");
    return config;
}

} // namespace schema_field_access

using database::ChangeSet;
using database::Row;
using database::Value;

CollectionSchemaFieldDataAccess::CollectionSchemaFieldDataAccess(database::ConnectionProvider connection)
    : TableDataAccess(std::move(connection), "collection_schema_fields", "uid")
{
}

Json CollectionSchemaFieldDataAccess::toDbConfig(const SchemaField& field)
{
    Json config = field.configJson();
    // Example: a text field without settings is written as "{}" and read back as an empty object,
    // while another kind without settings stays JSON null and ends up as a NULL column.
    if (config.is_null() && field.type() == FieldType::text)
        return Json::object();
    return config;
}

SchemaFieldPtr CollectionSchemaFieldDataAccess::fieldFromRow(const Row& row, FieldKeyCache* keys)
{
    // readCollectionFields tests the type before it calls this, so a row of an unknown kind does
    // not get here from there. The generic read path has no such test.
    const FieldType type = fieldTypeFromValue(row.at("type").toQString());
    SchemaField::Common common;
    common.uid = row.at("uid").toQString();
    common.collection = row.at("collection").toQString();
    const std::int64_t index = row.at("index").toInt();
    // The column is 64 bits wide and the model's index is an int, so the range is checked before
    // the cast: 2147483648 throws where int has 32 bits, instead of wrapping to a negative index
    // that would change the field order.
    if (index < std::numeric_limits<int>::min() || index > std::numeric_limits<int>::max())
        throw FormatError("The index of a schema field is out of range");
    common.index = static_cast<int>(index);
    common.name = row.at("name").toQString();
    common.description = storedcolumn::optionalText(row.at("description"));
    common.createdAt = storedcolumn::instant(row.at("created_at"));
    common.updatedAt = storedcolumn::optionalInstant(row.at("updated_at"));
    const Json config = schema_field_access::storedConfig(row.at("config"));
    // A NULL column is passed on as a null pointer and an empty configuration as a pointer to {},
    // so the two stay distinct. The pointer refers to the local above and is good for the duration
    // of this call.
    return SchemaField::fromStored(type, std::move(common), config.is_null() ? nullptr : &config, keys);
}

SchemaFieldPtr CollectionSchemaFieldDataAccess::domainFromDataClass(const Row& row, const AdditionalData& data) const
{
    std::shared_ptr<FieldKeyCache> keys;
    // Without the entry, keys stays empty and fieldFromRow gets a null cache. The local shared
    // pointer keeps the cache alive while the raw pointer is in use.
    if (const auto it = data.find(schema_field_access::kKeyCache); it != data.end())
        keys = it->value<std::shared_ptr<FieldKeyCache>>();
    return fieldFromRow(row, keys.get());
}

ChangeSet CollectionSchemaFieldDataAccess::domainToInsertCompanion(const SchemaFieldPtr& field) const
{
    const Json config = toDbConfig(*field);
    ChangeSet c;
    c.set("uid", field->uid());
    c.set("collection", field->collection());
    c.set("index", field->index());
    c.set("name", field->name());
    c.set("type", storedValue(field->type()));
    c.set("description", storedcolumn::text(field->description()));
    // JSON null must become SQL NULL here: dumping it would store the text "null", which
    // storedConfig reads back as an empty object.
    c.set("config", config.is_null() ? Value() : Value(config.dump()));
    c.set("created_at", storedcolumn::seconds(field->createdAt()));
    c.set("updated_at", storedcolumn::seconds(field->updatedAt()));
    return c;
}

ChangeSet CollectionSchemaFieldDataAccess::domainToUpdateCompanion(const SchemaFieldPtr& field) const
{
    // An update carries the full column set of an insert, uid and created_at included, so a column
    // added to the insert is written on updates too.
    return domainToInsertCompanion(field);
}

Json CollectionSchemaFieldDataAccess::unknownFieldJson(const Row& row)
{
    Json out = Json::object();
    out["uid"] = row.at("uid").toText();
    out["collection"] = row.at("collection").toText();
    out["index"] = row.at("index").toInt();
    out["name"] = row.at("name").toText();
    out["type"] = row.at("type").toText();
    // A NULL column leaves "config" out, while a stored '' or "{}" yields an empty object, so
    // upsertUnknownFields can write NULL and {} back as different values.
    if (Json config = schema_field_access::storedConfig(row.at("config")); !config.is_null())
        out["config"] = std::move(config);
    // An absent description is kept as an explicit JSON null, unlike "updated_at", which is left
    // out when the column is NULL.
    out["description"] = row.at("description").isNull() ? Json() : Json(row.at("description").toText());
    out["created_at"] = utils::isoTimeText(storedcolumn::instant(row.at("created_at")));
    if (const auto updated = storedcolumn::optionalInstant(row.at("updated_at")))
        out["updated_at"] = utils::isoTimeText(*updated);
    return out;
}

// Builds every statement before the write queue is asked for a turn. This is a plain function and
// no coroutine, so a FormatError for a malformed object leaves the call directly, before anything
// has been written.
Future<void> CollectionSchemaFieldDataAccess::upsertUnknownFields(const Collection& collection)
{
    std::vector<database::Statement> statements;
    for (const Json& field : collection.unknownFields()) {
        ChangeSet c;
        c.set("uid", jsonread::text(field, "uid"));
        // The uid comes from the collection passed in, not from the "collection" entry of the
        // field object, so the rows always belong to that collection.
        c.set("collection", collection.uid());
        c.set("index", jsonread::integer(field, "index"));
        c.set("name", jsonread::text(field, "name"));
        c.set("type", jsonread::text(field, "type"));
        c.set("description", storedcolumn::text(jsonread::optionalText(field, "description")));
        const Json* config = jsonread::optionalObject(field, "config");
        c.set("config", config ? Value(config->dump()) : Value());
        c.set("created_at", storedcolumn::seconds(jsonread::time(field, "created_at")));
        c.set("updated_at", storedcolumn::seconds(jsonread::optionalTime(field, "updated_at")));
        statements.push_back(sql().upsert(c));
    }
    // The statements move into the closure because the queue may run it after this function has
    // returned. With no unknown fields there is no batch to run and the turn ends at once.
    return writeQueue().run([this, statements = std::move(statements)]() {
        return statements.empty() ? Future<void>::ready() : batchNow(statements);
    });
}

// Both parameters are taken by value, since the coroutine frame must own them across the co_await;
// a reference could outlive the caller's object.
Future<CollectionSchemaFieldDataAccess::CollectionFields>
CollectionSchemaFieldDataAccess::readCollectionFields(QString collection, std::shared_ptr<FieldKeyCache> keys)
{
    // Without a cache fieldFromRow would fall back to its cacheless mode, so a fresh one is made
    // that lasts for this read. Pass the same cache to several reads to have them draw keys from
    // shared state.
    if (!keys)
        keys = std::make_shared<FieldKeyCache>();
    // The sort order matters beyond display: the cache sees the rows in this order, so changing it
    // can change which field gets which key.
    Future<database::Rows> query = selectNow(
        {selectAllBuilder() + R"( WHERE "collection" = ? ORDER BY "index" ASC)", {Value(collection)}});
    const database::Rows rows = co_await query;
    CollectionFields out;
    for (const Row& row : rows) {
        const QString type = row.at("type").toQString();
        // Has to come before fieldFromRow, so that one row of an unsupported kind is set aside in
        // its stored form and the other fields still load.
        if (!tryFieldTypeFromValue(type)) {
            qCInfo(lcCollection).noquote() << logging::text("Skipping schema field of unsupported type \"" + type.toStdString()
                                                            + "\" in collection " + collection.toStdString());
            out.unknown.push_back(unknownFieldJson(row));
            continue;
        }
        out.fields.push_back(fieldFromRow(row, keys.get()));
    }
    co_return out;
}

Future<std::vector<SchemaFieldPtr>> CollectionSchemaFieldDataAccess::getByCollection(QString collection,
                                                                                    std::shared_ptr<FieldKeyCache> keys)
{
    Future<CollectionFields> read = readCollectionFields(std::move(collection), std::move(keys));
    // Only the typed fields are returned; a caller that must keep the unknown kinds has to use
    // readCollectionFields.
    CollectionFields fields = co_await read;
    co_return std::move(fields.fields);
}

Future<void> CollectionSchemaFieldDataAccess::deleteByCollection(QString collection)
{
    // Joins the turn of the caller's transaction; takes one only when called alone.
    return writeQueue().run([this, collection]() -> Future<void> {
        return doneOf(
            executeNow({R"(DELETE FROM "collection_schema_fields" WHERE "collection" = ?)", {Value(collection)}}));
    });
}

} // namespace pellum::collection
