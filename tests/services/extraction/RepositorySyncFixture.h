#pragma once

#include "core/lifecycle/RetiringSlot.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/data/repository/LocalExtractionRepository.h"
#include "services/settings/SettingsStore.h"
#include "services/supabase/SupabaseClient.h"
#include "services/supabase/SupabaseService.h"
#include "testing/backend/BackendServer.h"
#include "tests/services/extraction/ExtractionStoreFixture.h"

#include <QtCore/QTemporaryDir>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::test {

//! The extraction store with the backend stand-in on a free port: this device signed in
//! as the owner of workspace m_org (collections "c1" and "c2" on both sides), a second
//! client signed in as the same user ("the other desktop"), and the extraction repository
//! over both.
//!
//! In a child process (PELLUM_EXTRACTION_CHILD_DIR set) the store lives in that folder
//! and the parent's backend is reached at PELLUM_EXTRACTION_CHILD_URL with the session
//! PELLUM_EXTRACTION_CHILD_SESSION, on workspace PELLUM_EXTRACTION_CHILD_ORG.
class ExtractionSyncTest : public ExtractionStoreTest
{
protected:
    using json = nlohmann::json;

    static bool inChild();
    void SetUp() override;
    void TearDown() override;

    //! The current repository, built over the current local store on first use.
    extraction::ExtractionRepository& repo() { return m_repositories.get(); }
    //! Reaches the current repository, as the program's neighbours do.
    std::function<extraction::ExtractionRepository&()> repoAccess() { return m_repositories.accessor(); }
    //! A new repository over the same store and backend (a restart of the program).
    void restartRepository();
    //! Targets that forward each commit to m_commits as it is then.
    extraction::CommitMirrorTargets committedThroughFixture();
    //! A local collection of m_org.
    void seedCollection(const QString& uid);

    //! Rows written by the other desktop; the stored row.
    json insertRemotely(const std::string& table, json row);
    json updateRemotely(const std::string& table, const std::string& uid, json values);
    void deleteRemotely(const std::string& table, const std::string& uid);
    json remoteRows(const std::string& table, const std::string& filter = {});

    json runRow(const std::string& uid, const std::string& trigger = "agent", const std::string& status = "running") const;
    json changeRow(const std::string& uid, const std::string& collection = "c1", const std::string& status = "pending") const;
    json coverageRow(const std::string& uid, const std::string& room, const std::string& collection = "c1") const;
    json stateRow(const std::string& uid, const std::string& room, const std::string& collection = "c1") const;

    //! The query texts of the requests to \a table (GET unless told) from this device.
    std::vector<std::string> queries(const std::string& table, const std::string& method = "GET");
    //! How many requests there were to \a table with \a method.
    std::size_t count(const std::string& table, const std::string& method);
    //! Forgets the requests seen so far (for the counts above).
    void markRequests();

    //! Local uids of \a table, sorted.
    std::vector<std::string> localUids(const std::string& table);

    QString databaseDirectory() const override;

    std::unique_ptr<backend::BackendServer> m_server;
    QTemporaryDir m_backendDir;
    std::unique_ptr<supabase::SupabaseService> m_backend;
    std::shared_ptr<supabase::SupabaseClient> m_other;
    std::string m_userId;
    QString m_org;
    //! The signed-in member (the session's user id) and the acting user (the membership's
    //! user); the same account unless a test sets them apart.
    std::optional<QString> m_member;
    std::optional<QString> m_acting;
    extraction::WallClock m_now;
    std::size_t m_seen = 0;
    //! The app settings on this device's app.sqlite, where the repository keeps its saved
    //! agent lease.
    std::unique_ptr<settings::SettingsStore> m_settings;
    //! Where each repository's commits go, read at each commit; none until a test sets them.
    extraction::CommitMirrorTargets m_commits;
    //! What the next repository is built with; restartRepository sets it.
    extraction::ExtractionRepository::Collaborators m_collaborators;
    //! The local store and the repository, as the program holds them.
    lifecycle::RetiringSlot<extraction::LocalExtractionRepository> m_locals{[this] {
        return std::make_unique<extraction::LocalExtractionRepository>(m_collaborators.accounts.database,
                                                                       m_collaborators.now, m_locals.retirement());
    }};
    lifecycle::RetiringSlot<extraction::ExtractionRepository> m_repositories{[this] {
        extraction::ExtractionRepository::Collaborators collaborators = m_collaborators;
        collaborators.local = m_locals.accessor();
        collaborators.retire = m_repositories.retirement();
        return std::make_unique<extraction::ExtractionRepository>(std::move(collaborators));
    }};
};

} // namespace pellum::test
