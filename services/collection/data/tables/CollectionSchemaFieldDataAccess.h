#pragma once

#include "services/collection/models/CollectionJson.h"
#include "services/collection/models/SchemaField.h"
#include "services/database/data/TableDataAccess.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

namespace pellum::collection {

class Collection;
class FieldKeyCache;

//! \brief The local table "collection_schema_fields": rows to the fourteen kinds of
//! schema field and back, the kind's configuration stored as JSON text.
//!
//! The key is never stored: reads with a collection hand keys out through one key cache
//! in index order; a read without a cache (the generic select by uid) uses the name.
//! `placeholder` and `hint` are neither written nor read.
class CollectionSchemaFieldDataAccess : public database::TableDataAccess<SchemaFieldPtr>
{
public:
    //! The fields of one collection in schema order, and the stored field objects of
    //! kinds this build does not know, in the backend's field form.
    struct CollectionFields
    {
        std::vector<SchemaFieldPtr> fields;
        std::vector<Json> unknown;
    };

    explicit CollectionSchemaFieldDataAccess(database::ConnectionProvider connection);

    //! The fields of \a collection ordered by index, keys from \a keys. A row of an
    //! unknown kind is left out with a log line.
    Future<std::vector<SchemaFieldPtr>> getByCollection(QString collection, std::shared_ptr<FieldKeyCache> keys);
    //! As getByCollection, with the rows of unknown kinds kept as field objects.
    Future<CollectionFields> readCollectionFields(QString collection, std::shared_ptr<FieldKeyCache> keys);
    //! DELETE of every field row of \a collection, inside the caller's write turn when it
    //! holds one (a removal of the collection's rows in one transaction), else in its own.
    Future<void> deleteByCollection(QString collection);

    //! Stores the kept field objects of unknown kinds of \a collection, each row changed
    //! in place when its uid is already stored. FormatError for an object without the
    //! columns a row needs.
    Future<void> upsertUnknownFields(const Collection& collection);

    //! The stored configuration: the kind's keys, then "unique": true for a unique
    //! field; null when there is nothing to store. A text field stores at least {}.
    static Json toDbConfig(const SchemaField& field);
    //! The field object of an unknown kind read from \a row: "uid", "collection",
    //! "index", "name", "type", "config" when stored, "description", "created_at" and
    //! "updated_at" when set.
    static Json unknownFieldJson(const database::Row& row);

protected:
    SchemaFieldPtr domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const SchemaFieldPtr& field) const override;
    database::ChangeSet domainToUpdateCompanion(const SchemaFieldPtr& field) const override;
    database::Value extractPrimaryKey(const SchemaFieldPtr& field) const override { return field->uid(); }

private:
    static SchemaFieldPtr fieldFromRow(const database::Row& row, FieldKeyCache* keys);
};

} // namespace pellum::collection
