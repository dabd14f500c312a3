#pragma once

#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/CollectionViewPreference.h"
#include "services/collection/models/Record.h"
#include "services/database/kv/KeyValueRepository.h"

#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pellum::database {
class DatabaseService;
}

namespace pellum::collection {

class CollectionDataAccess;
class CollectionSchemaFieldDataAccess;
class CollectionRecordDataAccess;
class CollectionRecordFieldValueDataAccess;

//! \brief The local store of the collection tables: the four table data accesses and the
//! module's settings table "collection_datas".
//!
//! Built by its holder (`CollectionObjects`). A wipe empties every collection table of every
//! workspace, the record search rows and the settings, then resets: the holder lets the
//! instance go, and the next use builds a fresh one that must be initialised again.
//!
//! View preferences are kept per workspace as one row: collection uid to the saved view,
//! whose column lists name fields by id (schema-field uids and the system column names),
//! never by key, since a key follows the field's name.
class LocalCollectionRepository : public lifecycle::Wipe, public lifecycle::Reset, public database::KeyValueRepository
{
public:
    //! The saved views of a workspace's collections, in the stored order.
    using ViewPreferences = std::vector<std::pair<QString, CollectionViewPreference>>;

    struct Dependencies
    {
        //! The database whose app tables it opens. Required.
        std::function<database::DatabaseService&()> database;
        //! Finds the schema field of a stored value by its uid. Required.
        Record::FieldLookup lookup;
        //! The collection wiring's environment: a stored number keeps only a unit it knows.
        //! Required.
        std::shared_ptr<const CollectionEnvironment> environment;
        //! Called by `reset` with this instance: its holder lets it go. Required.
        std::function<void(const LocalCollectionRepository*)> retire;
    };

    //! ArgumentError when a required dependency is unset.
    explicit LocalCollectionRepository(Dependencies dependencies);
    ~LocalCollectionRepository() override;

    //! StateError before initialisation.
    CollectionDataAccess& collections() const;
    CollectionSchemaFieldDataAccess& schemaFields() const;
    CollectionRecordDataAccess& records() const;
    CollectionRecordFieldValueDataAccess& recordValues() const;

    //! The collections of the workspace with their schema fields.
    Future<std::vector<Collection>> getEntityTypesByOrg(QString organisationUid);

    static std::string viewPreferencesKey(const QString& organisationUid);
    //! Empty when nothing is stored; an unreadable row is logged and read as empty.
    Future<ViewPreferences> getViewPreferences(QString organisationUid);
    //! Stores the whole map; an empty map removes the row.
    Future<void> saveViewPreferences(QString organisationUid, ViewPreferences preferences);

    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;
    std::vector<database::KvFieldBase*> fields() override { return {}; }
    Future<std::shared_ptr<database::KeyValueDataAccess>> createKvDataAccess() override;

private:
    std::function<database::DatabaseService&()> m_database;
    Record::FieldLookup m_lookup;
    std::shared_ptr<const CollectionEnvironment> m_environment;
    std::function<void(const LocalCollectionRepository*)> m_retire;
    std::unique_ptr<CollectionSchemaFieldDataAccess> m_schemaFields;
    std::unique_ptr<CollectionDataAccess> m_collections;
    std::unique_ptr<CollectionRecordFieldValueDataAccess> m_recordValues;
    std::unique_ptr<CollectionRecordDataAccess> m_records;
};

} // namespace pellum::collection
