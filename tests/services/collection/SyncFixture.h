#pragma once

#include "services/collection/data/repository/CollectionRepository.h"
#include "services/collection/data/repository/RecordResolver.h"
#include "services/supabase/SupabaseService.h"
#include "testing/backend/BackendServer.h"
#include "tests/services/collection/StoreFixture.h"

#include <nlohmann/json.hpp>

#include <QtCore/QProcess>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pellum::test {

//! Reference data a test controls: what is known now and what a pull brings.
class SyncCurrencies : public collection::CurrencyDirectory
{
public:
    bool hasCurrency(const QString& code) const override { return known.contains(code); }
    Future<void> sync() override
    {
        ++syncs;
        known.unite(arriving);
        return Future<void>::ready();
    }
    QSet<QString> known;
    QSet<QString> arriving;
    int syncs = 0;
};

class SyncUnits : public collection::UnitsDirectory
{
public:
    std::optional<collection::Unit> getUnit(const QString& id) const override;
    std::vector<collection::Unit> getUnitsByType(const QString& type) const override;
    Future<void> sync() override
    {
        ++syncs;
        known.insert(known.end(), arriving.begin(), arriving.end());
        return Future<void>::ready();
    }
    std::vector<collection::Unit> known;
    std::vector<collection::Unit> arriving;
    int syncs = 0;
};

//! The store of CollectionStoreTest with the stand-in backend on a free port, this
//! device signed in as the owner of workspace m_org, a second client ("the other
//! device") signed in as the same user, and the collection repository over both, its
//! collection cache reloaded from the store whenever the repository reports a change.
class CollectionSyncTest : public CollectionStoreTest
{
protected:
    using json = nlohmann::json;

    //! In a child process of a test (PELLUM_PULL_CHILD_DIR set), the store lives in that
    //! folder and the parent's backend is reached at PELLUM_PULL_CHILD_URL with the session
    //! PELLUM_PULL_CHILD_SESSION, on workspace PELLUM_PULL_CHILD_ORG.
    static bool inChild();
    QString databaseDirectory() override;

    void SetUp() override;
    void TearDown() override;
    //! Waits until no sync a test set off still runs. A fixture that resets the collection
    //! service (and with it the repository) calls it first: the wait of TearDown would no
    //! longer see the sync.
    void awaitSyncsEnded();

    collection::CollectionRepository& sync() { return objects().repository(); }
    //! Rebuilds the repository (a restart of the program over the same store).
    void restartRepository();
    //! The test's own collaborators, change callback and lookup over the known fields;
    //! the service's after `useService`.
    collection::CollectionRepository::Dependencies repositoryDependencies() override;
    //! What a test changes of the repository's collaborators before each build.
    virtual void adjustCollaborators(collection::CollectionRepository::Collaborators&) {}
    //! The cache the collection service would hold: every stored collection of m_org.
    void reloadCache();

    //! A collection of m_org with text fields "<uid>-a", "<uid>-b" (and more names given).
    collection::Collection textCollection(const QString& uid, const QStringList& fields = {"a", "b"});
    //! Creates \a collection on the backend from the other device.
    void createRemotely(const collection::Collection& collection);
    //! Pushes a record from the other device with text values (field uid -> text).
    json pushRemotely(const QString& uid, const QString& collection, const std::map<QString, QString>& texts,
                      bool deleted = false);
    //! Bulk rows straight into the backend's tables: \a count records of \a collection
    //! named "<prefix>-<n>" with value "v<n>" in \a field, modified at \a modifiedAt.
    void seedRemoteRecords(const QString& prefix, int count, const QString& collection, const QString& field,
                           const std::string& modifiedAt = "2024-03-01T10:00:00.000000+00:00");
    //! Runs this test binary again as a child over the store in \a dir with only the test
    //! \a filter, signed in as this user on this backend and workspace. \a whileRunning
    //! decides when to kill it (true once it killed it): then -9. Else the exit code, or
    //! -1 when it did not exit normally.
    int runChild(const QString& dir, const QString& filter, const std::function<bool(QProcess&)>& whileRunning = {});
    //! The p_ parameters of every records page request so far.
    std::vector<json> pageRequests();

    //! Local field text of a record, or none.
    std::optional<QString> localText(const QString& record, const QString& field);

    //! None in a child process.
    std::unique_ptr<backend::BackendServer> m_server;
    QTemporaryDir m_backendDir;
    std::unique_ptr<supabase::SupabaseService> m_backend;
    std::shared_ptr<supabase::SupabaseClient> m_other;
    std::string m_userId;
    QString m_org;
    std::vector<collection::Collection> m_cache;
    std::shared_ptr<SyncCurrencies> m_currencies = std::make_shared<SyncCurrencies>();
    std::shared_ptr<SyncUnits> m_units = std::make_shared<SyncUnits>();
    std::set<QString> m_knownOrganisations;
    int m_organisationSyncs = 0;
    int m_changes = 0;
    std::vector<std::pair<QString, std::string>> m_skipped;
    //! Run once inside the repository's next change report (after its cache reload).
    std::function<void()> m_onNextChange;
    //! What restartRepository last built the repository with.
    collection::CollectionRepository::Collaborators m_syncCollaborators;
    QTemporaryDir m_files;
    QSet<QString> m_cancelledUnder;
};

} // namespace pellum::test
