#pragma once

#include "services/collection/models/Collection.h"
#include "services/collection/models/MediaPolicy.h"
#include "services/database/data/TableDataAccess.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pellum::collection {

class CollectionSchemaFieldDataAccess;

//! \brief The local table "collections": rows to the domain Collection and back, the
//! collection's schema fields attached on every read (one query per collection).
//!
//! Inserts leave `id` NULL when the collection has none; updates write all twelve
//! columns, a missing `id` as NULL.
class CollectionDataAccess : public database::TableDataAccess<Collection>
{
public:
    CollectionDataAccess(database::ConnectionProvider connection, CollectionSchemaFieldDataAccess& fields);

    //! Every collection of the workspace with its fields, in the table's order.
    Future<std::vector<Collection>> getByOrgUid(QString organisation);

    //! NULL for the default policy, else {"image":…,"audio":…,"pdf":…} without blanks.
    static database::Value encodeMedia(const MediaPolicy& media);
    //! The default policy for NULL; FormatError for a text that is not a JSON object.
    static MediaPolicy decodeMedia(const database::Value& stored);

protected:
    Future<AdditionalData> additionalData(const database::Row& row) const override;
    Collection domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const Collection& collection) const override;
    database::ChangeSet domainToUpdateCompanion(const Collection& collection) const override;
    database::Value extractPrimaryKey(const Collection& collection) const override { return collection.uid(); }

private:
    CollectionSchemaFieldDataAccess& m_fields;
};

} // namespace pellum::collection
