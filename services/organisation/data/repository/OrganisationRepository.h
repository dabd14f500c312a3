#pragma once

#include "core/async/SequentialLock.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Syncable.h"
#include "core/lifecycle/Wipe.h"
#include "services/organisation/models/Organisation.h"
#include "services/organisation/models/OrganisationInvite.h"

#include <QtCore/QJsonObject>

#include <functional>
#include <vector>

namespace pellum::organisation {

//! \brief Keeps the local workspaces and invites in step with the backend, pull only:
//! rows changed since the newest local time plus the deletion events since then, applied
//! in one local transaction.
//!
//! Pulls run one at a time on the lifecycle lock, the lock of the initialisation and the
//! wipe, so a wipe waits for a running pull.
class OrganisationRepository : public lifecycle::Wipe, public lifecycle::Syncable, public lifecycle::Reset
{
public:
    using RefreshCallback = std::function<Future<void>()>;

    //! The repository; \a refresh is kept only by the call that builds it.
    static OrganisationRepository& instance(RefreshCallback refresh = {});

    //! Workspaces, then invites; awaits the refresh callback when invites came. True
    //! when either pull fetched anything.
    Future<bool> sync() override;
    Future<bool> syncOrganisations();
    Future<bool> syncInvites();

    //! Stores one workspace read from the backend: inserted when new, else updated in
    //! place (a local logo file whose name changed is deleted). Joins the caller's
    //! transaction.
    static Future<void> storeFetched(Organisation organisation);

    //! Retires this repository and its local and remote parts.
    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    explicit OrganisationRepository(RefreshCallback refresh);

    Future<bool> runSync();
    Future<bool> pullOrganisations();
    Future<bool> pullInvites();
    static Future<void> applyOrganisations(std::vector<Organisation> fetched, std::vector<QJsonObject> events);
    static Future<void> applyInvites(std::vector<OrganisationInvite> fetched, std::vector<QJsonObject> events);

    RefreshCallback m_refresh;
    async::SequentialLock<bool> m_syncLock{{true, true}};
    async::SequentialLock<bool> m_syncOrganisationsLock{{true, true}};
    async::SequentialLock<bool> m_syncInvitesLock{{true, true}};
};

} // namespace pellum::organisation
