#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/service/CollectionObjects.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/database/Row.h"
#include "services/database/Value.h"
#include "services/database/service/DatabaseService.h"
#include "tests/services/collection/CollectionFixtures.h"
#include "tests/services/database/RecordingCore.h"

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::test {

//! A whole second since the epoch.
utils::Instant at(std::int64_t seconds);

//! The fourteen kinds, each with its settings set, in collection \a collection; uids
//! "<collection>-f<index>", names "Field <index>".
std::vector<collection::SchemaFieldPtr> everyKindOfField(const QString& collection);
//! One value of \a field for record \a entity (a set value of the field's kind).
collection::FieldValuePtr sampleValue(const collection::SchemaFieldPtr& field, const QString& entity, int variant = 0);
//! A collection of workspace \a organisation named \a uid with \a fields.
collection::Collection makeCollection(const QString& uid, const QString& organisation,
                                      std::vector<collection::SchemaFieldPtr> fields);
//! A record of \a collection in \a organisation, created at \a createdAt, with \a values.
collection::Record::Make recordData(const QString& uid, const QString& collection, const QString& organisation,
                                    std::vector<collection::FieldValuePtr> values = {}, std::int64_t createdAt = 1700000000);

//! app.sqlite in a folder of its own (temporary unless the test keeps it), the program's
//! database service over it with a recording core, workspaces org-1 and org-2, the
//! collection environment of the model tests, and the local collection repository
//! initialised with a lookup over the fields the test has made known.
//!
//! The local store, the repository and the collection service are held as the program
//! holds them (`objects()`), each built on first use: the store with the known fields'
//! lookup and the fixture's environment, the repository with `repositoryDependencies()`
//! (and that environment where they give none), the service with the ports of `useService`
//! (a service built before that fails at construction).
class CollectionStoreTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    collection::CollectionObjects& objects() { return *m_objects; }
    //! What the next repository is built with: the program's defaults, or the service's
    //! collaborators after `useService`.
    virtual collection::CollectionRepository::Dependencies repositoryDependencies();
    //! Resets a service left from before; from now on the service is built with \a ports,
    //! and the repository and local store are the service's: built with \a collaborators
    //! and over the service's cache and field index.
    void useService(collection::CollectionService::Ports ports, collection::CollectionRepository::Collaborators collaborators);
    bool servicesBuild() const { return m_serviceBuilds; }

    //! The folder of app.sqlite; a temporary one unless a test overrides it.
    virtual QString databaseDirectory() { return m_dir.path(); }

    collection::LocalCollectionRepository& repo();
    //! Runs \a sql straight on the connection (test seeding and inspection; no turn).
    database::Rows query(const std::string& sql, std::vector<database::Value> args = {});
    database::Value scalar(const std::string& sql, std::vector<database::Value> args = {});
    void seedOrganisation(const QString& uid);
    //! Stores the collection row and its fields through the data accesses, and makes the
    //! fields known to the lookup.
    void storeCollection(const collection::Collection& collection);
    //! Stores the record row and its values through the data accesses.
    void storeRecord(const collection::Record& record);
    void know(const collection::SchemaFieldPtr& field) { m_known[field->uid()] = field; }
    //! Write turns taken so far.
    int turns() const { return m_core.count("acquire"); }

    QTemporaryDir m_dir;
    RecordingCore m_core;
    std::unique_ptr<database::DatabaseService> m_database;
    std::map<QString, collection::SchemaFieldPtr> m_known;
    std::optional<TestCollectionEnvironment> m_environment;
    //! What the local store and every repository of the test are built with: the
    //! fixture's database (and, in the sync tests, its backend, user and workspace).
    user::AccountsEnvironment m_accounts;

private:
    bool m_serviceBuilds = false;
    collection::CollectionService::Ports m_servicePorts;
    collection::CollectionRepository::Collaborators m_serviceCollaborators;
    std::unique_ptr<collection::CollectionObjects> m_objects;
};

//! With collection c1 of org-1 holding one field of every kind, stored and known.
class EveryKindStoreTest : public CollectionStoreTest
{
protected:
    void SetUp() override;
    const collection::SchemaFieldPtr& field(int index) const { return m_collection->fields()[std::size_t(index)]; }
    //! The collection's field of \a type; null when it has none.
    collection::SchemaFieldPtr fieldOfType(collection::FieldType type) const
    {
        for (const collection::SchemaFieldPtr& f : m_collection->fields())
            if (f->type() == type)
                return f;
        return nullptr;
    }

    std::optional<collection::Collection> m_collection;
};

} // namespace pellum::test
