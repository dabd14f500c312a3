/*
 * Opens the local collection tables and the settings store over the app database, and hands out
 * one data access per table. Initialisation opens the database first, then the settings, then the
 * four accesses; until then the accessors throw StateError. The wipe goes through those same
 * accesses, so it too needs an initialised instance, and it ends with a reset that gives the
 * instance up. View preferences take another path: one JSON object in a settings row per
 * workspace, written and read whole.
 */
#include "services/collection/data/repository/LocalCollectionRepository.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/CollectionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/collection/data/tables/CollectionDataAccess.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/data/tables/CollectionRecordFieldValueDataAccess.h"
#include "services/collection/data/tables/CollectionSchemaFieldDataAccess.h"
#include "services/database/kv/KeyValueDataAccess.h"
#include "services/database/service/DatabaseService.h"
#include "services/database/service/WriteQueue.h"

#include <nlohmann/json.hpp>

namespace pellum::collection {

namespace local_collection_repository {

template<typename T>
T& initialised(const std::unique_ptr<T>& member, const char* name)
{
    if (!member)
        throw StateError(std::string("LocalCollectionRepository: ") + name + " is used before initialisation");
    return *member;
}

// Drops the statement's result, so a single execute can be handed to the write queue as plain
// Future<void> work.
Future<void> done(Future<database::ExecResult> execution)
{
    co_await execution;
}

} // namespace local_collection_repository

LocalCollectionRepository::LocalCollectionRepository(Dependencies dependencies)
    : Wipe("LocalCollectionRepository"),
      m_database(std::move(dependencies.database)),
      m_lookup(std::move(dependencies.lookup)),
      m_environment(std::move(dependencies.environment)),
      m_retire(std::move(dependencies.retire))
{
    requirePorts("LocalCollectionRepository", {{"database", bool(m_database)},
                                               {"lookup", bool(m_lookup)},
                                               {"environment", bool(m_environment)},
                                               {"retire", bool(m_retire)}});
}

// Defined here because the header only declares the data access classes, and unique_ptr needs them
// complete to delete them. Members go in reverse order, so records is destroyed before the
// recordValues it was built on, and collections before schemaFields.
LocalCollectionRepository::~LocalCollectionRepository() = default;

void LocalCollectionRepository::reset()
{
    // The holder may destroy this instance during the call, so nothing may touch a member after
    // it.
    m_retire(this);
}

CollectionDataAccess& LocalCollectionRepository::collections() const
{
    return local_collection_repository::initialised(m_collections, "collections");
}

CollectionSchemaFieldDataAccess& LocalCollectionRepository::schemaFields() const
{
    return local_collection_repository::initialised(m_schemaFields, "schemaFields");
}

CollectionRecordDataAccess& LocalCollectionRepository::records() const
{
    return local_collection_repository::initialised(m_records, "records");
}

CollectionRecordFieldValueDataAccess& LocalCollectionRepository::recordValues() const
{
    return local_collection_repository::initialised(m_recordValues, "recordValues");
}

Future<std::shared_ptr<database::KeyValueDataAccess>> LocalCollectionRepository::createKvDataAccess()
{
    database::ConnectionProvider connection = m_database().appConnection();
    // Taken in its own statement: as an argument beside the move below, it might read a connection
    // already moved from.
    auto writeTurn = connection.writeQueue().turnPort();
    co_return std::make_shared<database::CollectionKvAccess>(std::move(connection), writeTurn);
}

Future<void> LocalCollectionRepository::onInitialize()
{
    database::DatabaseService& service = m_database();
    Future<void> open = service.initialize();
    co_await open;
    // Stops a second run from replacing accesses that callers may hold by reference. If the
    // settings fail to open, nothing is assigned yet and a new attempt passes this check.
    if (m_schemaFields || m_collections || m_recordValues || m_records)
        throw StateError("LocalCollectionRepository: the data accesses are already assigned");
    Future<void> kv = initKv();
    co_await kv;
    // schemaFields comes before collections, and recordValues before records, since the later one
    // of each pair is built on the earlier.
    m_schemaFields = std::make_unique<CollectionSchemaFieldDataAccess>(service.appConnection());
    m_collections = std::make_unique<CollectionDataAccess>(service.appConnection(), *m_schemaFields);
    m_recordValues =
        std::make_unique<CollectionRecordFieldValueDataAccess>(service.appConnection(), m_lookup, *m_environment);
    m_records = std::make_unique<CollectionRecordDataAccess>(service.appConnection(), *m_recordValues);
}

// The steps run one after another, and an error in one ends the wipe before the reset, so the
// instance stays with its holder.
Future<void> LocalCollectionRepository::onWipe()
{
    Future<void> settings = wipeKv();
    co_await settings;
    database::ConnectionProvider connection = m_database().appConnection();
    // The lambda holds its own copy of the connection, because the write queue may run it later.
    Future<void> search = connection.writeQueue().run(
        [connection]() { return local_collection_repository::done(connection()->execute("DELETE FROM record_search")); });
    co_await search;
    Future<void> values = recordValues().recreate();
    co_await values;
    // The this-> is needed: the variable being declared already hides the method of the same name.
    Future<void> records = this->records().recreate();
    co_await records;
    Future<void> fields = schemaFields().recreate();
    co_await fields;
    Future<void> collections = this->collections().recreate();
    co_await collections;
    reset();
}

Future<std::vector<Collection>> LocalCollectionRepository::getEntityTypesByOrg(QString organisationUid)
{
    return collections().getByOrgUid(std::move(organisationUid));
}

std::string LocalCollectionRepository::viewPreferencesKey(const QString& organisationUid)
{
    return "view_preferences:" + organisationUid.toStdString();
}

Future<LocalCollectionRepository::ViewPreferences> LocalCollectionRepository::getViewPreferences(QString organisationUid)
{
    Future<std::optional<QString>> read = readKv<QString>(viewPreferencesKey(organisationUid));
    const std::optional<QString> stored = co_await read;
    ViewPreferences out;
    if (!stored)
        co_return out;
    try {
        const Json json = Json::parse(stored->toStdString());
        if (!json.is_object())
            throw FormatError("view preferences are not a JSON object");
        for (const auto& [collection, preference] : json.items()) {
            if (!preference.is_object())
                throw FormatError("a view preference is not a JSON object");
            out.emplace_back(QString::fromStdString(collection), CollectionViewPreference::fromJson(preference));
        }
    } catch (const std::exception&) {
        qCInfo(lcCollection).noquote() << logging::text("unreadable view preferences for "
                                                        + organisationUid.toStdString());
        // One bad entry costs the whole row: if the second of three is not an object, the first,
        // already read, is dropped too.
        out.clear();
    }
    co_return out;
}

Future<void> LocalCollectionRepository::saveViewPreferences(QString organisationUid, ViewPreferences preferences)
{
    const std::string key = viewPreferencesKey(organisationUid);
    if (preferences.empty())
        return writeKv(key, std::nullopt);
    Json json = Json::object();
    // Two entries for the same collection end as one, the later replacing the earlier.
    for (const auto& [collection, preference] : preferences)
        json[collection.toStdString()] = preference.toJson();
    return writeKv(key, database::KvValue(QString::fromStdString(json.dump())));
}

} // namespace pellum::collection
