#pragma once

#include "core/lifecycle/RetiringSlot.h"
#include "services/user/AccountsEnvironment.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

namespace pellum::organisation {
class Organisation;
class OrganisationAiContextService;
class OrganisationService;
} // namespace pellum::organisation
namespace pellum::user {
class UserService;
} // namespace pellum::user

namespace pellum::app {

class AppService;

//! \brief The program's account area: the app service that signs the user in and out and
//! keeps the current workspace, the workspace service, the user service, and the workspace
//! notes handed to the language model. Lives as long as the process.
//!
//! The workspace and user services are built on first use and replaced at sign-out: a
//! reset retires the current one (it stays alive until the process ends) and the next use
//! builds a fresh one. Their users are given an accessor or this holder, never an instance.
class AccountsWiring
{
public:
    //! \a app reaches the current app service (a sign-out replaces it): the workspace
    //! service keeps the current workspace in its settings and leaves a workspace through it.
    //! \a environment is what the account stores are given: the database, the backend, the
    //! signed-in user, the current workspace and the preferred-country setting. The user
    //! and workspace services and the workspace notes take it from here, and so do the
    //! collection and extraction stores (`environment`).
    //! \a tellAnalytics hears of every workspace made current (may be empty).
    AccountsWiring(std::function<AppService&()> app, user::AccountsEnvironment environment,
                   std::function<void(const organisation::Organisation&)> tellAnalytics = {});
    ~AccountsWiring();
    AccountsWiring(const AccountsWiring&) = delete;
    AccountsWiring& operator=(const AccountsWiring&) = delete;

    //! What the account stores work with: the database, the backend, the signed-in user,
    //! the current workspace and the preferred-country setting (empty parts completed with
    //! their defaults). Lives as long as this.
    const user::AccountsEnvironment& environment() const { return m_environment; }
    //! The user id of the signed-in user of the backend's session; none while nobody is
    //! signed in.
    std::optional<QString> signedInUserId() const;
    //! The workspaces' notes for the language model; a sign-out forgets them.
    organisation::OrganisationAiContextService& workspaceNotes() { return *m_notes; }
    //! The current app service.
    AppService& appService() { return m_app(); }
    //! The current workspace service, built on first use.
    organisation::OrganisationService& workspaces();
    //! Reaches the current workspace service, building it when needed.
    std::function<organisation::OrganisationService&()> workspacesAccess();
    //! The current user service, built on first use over the current workspace service.
    user::UserService& users();
    //! Reaches the current user service, building it when needed.
    std::function<user::UserService&()> usersAccess();
    //! The uid of the current workspace; none while no workspace is selected.
    std::optional<QString> currentWorkspaceUid();

private:
    std::function<AppService&()> m_app;
    user::AccountsEnvironment m_environment;
    std::unique_ptr<organisation::OrganisationAiContextService> m_notes;
    lifecycle::RetiringSlot<organisation::OrganisationService> m_workspaces;
    lifecycle::RetiringSlot<user::UserService> m_users;
};

} // namespace pellum::app
