#pragma once

#include "core/lifecycle/RetiringSlot.h"
#include "services/settings/AppRepository.h"
#include "services/settings/KvEnvironment.h"
#include "services/settings/LocalAppRepository.h"

#include <functional>

namespace pellum::settings {

//! \brief The current settings store, held for whoever builds it (the composition root, or
//! a test): the registry's AppRepository and the LocalAppRepository it starts.
//!
//! Each is built over the environment on first use. A reset retires the local store, and
//! the facade with the current local store; the retired ones stay alive until the process
//! ends (writes queued on them may still run), and the next use builds fresh ones, so a
//! sign-out's wipe leaves the next user an empty, unloaded store. Neighbours are given
//! `localAccess()`, never an instance.
class SettingsStore
{
public:
    //! ArgumentError naming each part of \a environment that is unset (from the first
    //! LocalAppRepository, built here).
    explicit SettingsStore(KvEnvironment environment);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    //! The current facade, built on first use.
    AppRepository& repository() { return m_repository.get(); }
    //! The current local store, built on first use.
    LocalAppRepository& local() { return m_local.get(); }
    //! Reaches the current local store, building it when needed.
    std::function<LocalAppRepository&()> localAccess() { return m_local.accessor(); }

private:
    KvEnvironment m_environment;
    // In the order they are built over each other.
    lifecycle::RetiringSlot<LocalAppRepository> m_local;
    lifecycle::RetiringSlot<AppRepository> m_repository;
};

} // namespace pellum::settings
