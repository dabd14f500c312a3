#pragma once

// What the extraction benchmarks against the backend stand-in share: the stand-in in this
// process with this device signed in to a workspace of its own, and a fresh app.sqlite
// with the extraction repository over it.
#include "bench/support/BenchSupport.h"
#include "core/lifecycle/RetiringSlot.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/data/repository/LocalExtractionRepository.h"
#include "services/database/service/DatabaseService.h"
#include "services/settings/SettingsStore.h"
#include "services/supabase/SupabaseService.h"
#include "testing/backend/BackendServer.h"

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <string>

namespace pellum::bench {

//! The stand-in on a loopback port, "bench@example.com" signed in as the owner of a new
//! workspace "Bench".
struct BenchBackend
{
    BenchBackend();

    QTemporaryDir dir;
    std::unique_ptr<backend::BackendServer> server;
    std::unique_ptr<supabase::SupabaseService> client;
    QString organisation;
    std::string user;
};

//! A fresh app.sqlite with the workspace and collection "c1", the accounts environment on
//! it and \a backend, and the extraction repository over both; all gone with it.
struct BenchExtractionStore
{
    explicit BenchExtractionStore(BenchBackend& backend);
    ~BenchExtractionStore();
    BenchExtractionStore(const BenchExtractionStore&) = delete;
    BenchExtractionStore& operator=(const BenchExtractionStore&) = delete;

    //! The current repository (a wipe replaces it).
    extraction::ExtractionRepository& repository() { return repositories.get(); }

    QTemporaryDir dir;
    ImmediateCore core;
    std::unique_ptr<database::DatabaseService> service;
    //! The app settings on the same app.sqlite, where the repository keeps its saved lease.
    std::unique_ptr<settings::SettingsStore> settings;
    extraction::ExtractionRepository::Collaborators collaborators;
    lifecycle::RetiringSlot<extraction::LocalExtractionRepository> locals{[this] {
        return std::make_unique<extraction::LocalExtractionRepository>(collaborators.accounts.database,
                                                                       extraction::WallClock{}, locals.retirement());
    }};
    lifecycle::RetiringSlot<extraction::ExtractionRepository> repositories{[this] {
        extraction::ExtractionRepository::Collaborators made = collaborators;
        made.local = locals.accessor();
        made.retire = repositories.retirement();
        return std::make_unique<extraction::ExtractionRepository>(std::move(made));
    }};
};

} // namespace pellum::bench
