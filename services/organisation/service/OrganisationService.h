#pragma once

#include "core/async/SequentialLock.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/RetiringSlot.h"
#include "core/lifecycle/Syncable.h"
#include "core/lifecycle/Wipe.h"
#include "services/organisation/data/repository/OrganisationRepository.h"
#include "services/organisation/models/Organisation.h"
#include "services/organisation/models/OrganisationInvite.h"
#include "services/organisation/service/LogoFiles.h"
#include "services/user/AccountsEnvironment.h"

#include <QtCore/QJsonObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace pellum::organisation {

class OrganisationService;

//! \brief What the workspace service needs of the app service: the stored current
//! workspace, the flush of a workspace being left, the data-service reset of a switch,
//! and analytics. The program binds them to its app service; tests give recording fakes.
//! `storedCurrent`, `storeCurrent`, `flush`, `resetDataServices` and `retire` are required.
struct OrganisationServiceDependencies
{
    //! Started together with the repository before the first load; unset or null, nothing
    //! else is started.
    std::function<lifecycle::Initializer*()> appService;
    std::function<std::optional<QString>()> storedCurrent;
    std::function<Future<void>(std::optional<QString>)> storeCurrent;
    std::function<Future<void>(QString)> flush;
    //! The flush of a workspace being left, then, when some of its records or decisions
    //! are still unsent, the answer of the given confirmation: true to leave. Unset, it is
    //! `flush` and true.
    std::function<Future<bool>(QString, std::function<Future<bool>(int)>)> flushConfirming;
    std::function<Future<void>()> resetDataServices;
    //! Told of every workspace made current; not waited for.
    std::function<void(const Organisation&)> tellAnalytics;
    //! Called by the wipe: the workspace notes belong to the user signing out. An unset
    //! port forgets nothing.
    std::function<void()> forgetAiNotes;
    //! The database, the backend and the signed-in user the workspace repository works
    //! with (the rest is not read). Its empty parts keep their defaults
    //! (`AccountsEnvironment::completed`): without a database or a backend, the repository's
    //! start or its backend calls fail with StateError, and nobody is signed in.
    user::AccountsEnvironment accounts;
    //! Unset: logo files in the program's own folders, uploaded through the backend of
    //! `accounts`.
    std::shared_ptr<LogoFiles> logoFiles;
    //! Called by `reset` with this instance: its holder lets it go.
    std::function<void(const OrganisationService*)> retire;
};

//! \brief The signed-in user's workspaces, the invites addressed to them, and the
//! current workspace, the one whose data every data service shows.
//!
//! Lists come from the local tables and are reloaded after every pull; the current
//! workspace is repaired after each reload and stored through the app service. Named
//! callbacks hear of changes: plain ones after pulls and a decline, awaited ones (and the
//! plain ones) when the current workspace changes or a workspace is updated, deleted or
//! joined. The program builds it and holds the current one; `reset` retires it through its
//! `retire` port, and the holder's next use builds a fresh one with no callbacks. It builds
//! and holds the workspace repository, which its reset retires with it.
class OrganisationService : public lifecycle::Wipe, public lifecycle::Syncable, public lifecycle::Reset
{
public:
    using Callback = std::function<Future<void>()>;

    //! A required port left unset fails the construction.
    explicit OrganisationService(OrganisationServiceDependencies dependencies);

    //! StateError "No organisation is currently selected" when there is none.
    const Organisation& currentOrganisation() const;
    bool hasCurrentOrganisation() const { return m_current.has_value(); }
    //! The loaded workspaces in loaded order, without those the user is only invited to.
    std::vector<Organisation> organisations() const;
    //! The open invites addressed to the signed-in user.
    const std::vector<OrganisationInvite>& invites() const { return m_invites; }

    //! A present name keeps its place and gets the new callback. \a callback returns
    //! void or Future<void>; only an awaited one's future is waited for.
    template<typename F>
    void setCallback(const std::string& name, F callback, bool awaited = false)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            storeCallback(name, awaited, Callback([cb = std::move(callback)]() mutable {
                              cb();
                              return Future<void>::ready();
                          }));
        } else {
            storeCallback(name, awaited, Callback(std::move(callback)));
        }
    }
    void disposeCallback(const std::string& name);

    //! Pull, reload, repair; true when the pull fetched anything.
    Future<bool> sync() override;
    Future<bool> syncOrganisations();
    Future<bool> syncInvites();

    //! Makes a listed workspace current and waits for every callback. StateError
    //! "No element" when \a organisation is not listed.
    Future<void> setCurrentOrganisation(Organisation organisation);
    //! Leaves the current workspace for \a organisation and resets the data services;
    //! nothing happens when it already is current. The caller restarts start-up.
    Future<void> switchToOrganisation(Organisation organisation);
    //! As switchToOrganisation, but when the send of the current workspace's writes
    //! leaves some unsent, \a confirm is asked with their number first. False, with
    //! the workspace left as it was, when the user chose to stay.
    Future<bool> switchToOrganisation(Organisation organisation, std::function<Future<bool>(int)> confirm);

    //! The workspace as the backend stored it (without its logo), made current.
    Future<Organisation> createOrganisation(Organisation organisation);
    //! New name and/or logo (set with `Organisation::setLogo`).
    Future<void> updateOrganisation(Organisation organisation);
    Future<void> deleteOrganisation(Organisation organisation);
    //! None when the backend has no such row for the user.
    Future<std::optional<Organisation>> fetchOrganisationByUid(QString uid);
    Future<void> createInvite(OrganisationInvite invite);
    //! Withdraws an invite; its local row goes with the backend's deletion event.
    Future<void> deleteInvite(std::int64_t inviteId, QString organisationUid);
    //! Joins the invite's workspace; answers the backend's reply.
    Future<QJsonObject> acceptUserInvite(std::int64_t inviteId);
    Future<void> declineUserInvite(std::int64_t inviteId);
    //! The stored, not accepted invites of a workspace, expired ones included.
    Future<std::vector<OrganisationInvite>> getInvitesByOrgUid(QString organisationUid);
    std::optional<OrganisationInvite> getInviteById(std::int64_t inviteId) const;
    std::optional<QString> getPendingInviteOrganisationName(std::int64_t inviteId) const;

    //! The current workspace repository, built on first use; its pulls that fetch invites
    //! reload this service's lists.
    OrganisationRepository& repository();

    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    struct Entry
    {
        std::string name;
        bool awaited = false;
        Callback callback;
    };

    void storeCallback(const std::string& name, bool awaited, Callback callback);
    //! The listed workspace with \a organisation's uid. StateError "No element" otherwise.
    Organisation listed(const Organisation& organisation) const;
    //! Makes \a chosen current and waits for every callback; the workspace left is
    //! flushed first when \a flush is set.
    Future<void> makeChosenCurrent(Organisation chosen, bool flush);
    Future<void> refreshData();
    Future<void> loadLists();
    void reconcileCurrentOrganisation();
    Future<void> callCallbacks(bool wait = false);
    void fireCallbacks();
    void makeCurrent(std::optional<Organisation> organisation, bool tellAnalytics = true);
    Future<void> storeCurrent(std::optional<QString> uid);
    Future<bool> afterPull(bool changed, bool alwaysReload = false);
    Future<void> updateInRepository(Organisation organisation);
    Future<void> storeFetched(Organisation fetched);
    std::optional<Organisation> oldestVisible() const;

    OrganisationServiceDependencies m_deps;
    lifecycle::RetiringSlot<OrganisationRepository> m_repository;
    std::vector<Organisation> m_organisations;
    std::vector<OrganisationInvite> m_invites;
    std::optional<Organisation> m_current;
    std::vector<Entry> m_callbacks;
    async::SequentialLock<void> m_refreshLock;
};

} // namespace pellum::organisation
