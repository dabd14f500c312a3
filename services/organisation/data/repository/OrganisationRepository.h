#pragma once

#include "core/async/SequentialLock.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/RetiringSlot.h"
#include "core/lifecycle/Syncable.h"
#include "core/lifecycle/Wipe.h"
#include "services/organisation/models/Organisation.h"
#include "services/organisation/models/OrganisationInvite.h"
#include "services/organisation/data/repository/LocalOrganisationRepository.h"
#include "services/organisation/data/repository/RemoteOrganisationRepository.h"
#include "services/user/AccountsEnvironment.h"

#include <QtCore/QJsonObject>

#include <functional>
#include <vector>

namespace pellum::organisation {

//! \brief Keeps the local workspaces and invites in step with the backend, pull only:
//! rows changed since the newest local time plus the deletion events since then, applied
//! in one local transaction.
//!
//! Pulls run one at a time on the lifecycle lock, the lock of the initialisation and the
//! wipe, so a wipe waits for a running pull. It builds and holds its local and remote parts;
//! whoever builds it holds it (a sign-out replaces it).
class OrganisationRepository : public lifecycle::Wipe, public lifecycle::Syncable, public lifecycle::Reset
{
public:
    using RefreshCallback = std::function<Future<void>()>;

    //! Its local part opens the database of \a accounts and reads its signed-in user, its
    //! remote part goes through its backend (its empty parts keep their defaults). \a refresh,
    //! awaited after a pull that fetched invites, may be unset. \a retire, which `reset`
    //! calls, is required: an unset one fails the construction.
    OrganisationRepository(user::AccountsEnvironment accounts, RefreshCallback refresh,
                           std::function<void(const OrganisationRepository*)> retire);

    //! The current local and remote parts, built on first use.
    LocalOrganisationRepository& local() { return m_local.get(); }
    RemoteOrganisationRepository& remote() { return m_remote.get(); }

    //! Workspaces, then invites; awaits the refresh callback when invites came. True
    //! when either pull fetched anything.
    Future<bool> sync() override;
    Future<bool> syncOrganisations();
    Future<bool> syncInvites();

    //! Stores one workspace read from the backend in \a table: inserted when new, else
    //! updated in place (a local logo file whose name changed is deleted). Joins the
    //! caller's transaction.
    static Future<void> storeFetched(OrganisationDataAccess& table, Organisation organisation);

    //! Retires this repository and its local and remote parts.
    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    Future<bool> runSync();
    Future<bool> pullOrganisations();
    Future<bool> pullInvites();
    static Future<void> applyOrganisations(OrganisationDataAccess& table, std::vector<Organisation> fetched,
                                           std::vector<QJsonObject> events);
    static Future<void> applyInvites(OrganisationInviteDataAccess& table, std::vector<OrganisationInvite> fetched,
                                     std::vector<QJsonObject> events);

    user::AccountsEnvironment m_accounts;
    RefreshCallback m_refresh;
    std::function<void(const OrganisationRepository*)> m_retire;
    lifecycle::RetiringSlot<LocalOrganisationRepository> m_local;
    lifecycle::RetiringSlot<RemoteOrganisationRepository> m_remote;
    async::SequentialLock<bool> m_syncLock{{true, true}};
    async::SequentialLock<bool> m_syncOrganisationsLock{{true, true}};
    async::SequentialLock<bool> m_syncInvitesLock{{true, true}};
};

} // namespace pellum::organisation
