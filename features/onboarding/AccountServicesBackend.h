#pragma once

#include "features/onboarding/OnboardingPorts.h"

#include <functional>

namespace pellum::organisation {
class OrganisationService;
} // namespace pellum::organisation
namespace pellum::user {
class UserService;
} // namespace pellum::user

namespace pellum::onboarding {

//! \brief The onboarding ports over the account services: the profile through
//! `user::UserService`, the workspaces through `organisation::OrganisationService`. What
//! the screens write lands in those services, so the shell reads the new profile and the
//! new current workspace without a second read of the backend.
class AccountServicesBackend : public ProfilePort, public WorkspacePort
{
public:
    //! \a users and \a workspaces reach the current services at each call (a sign-out
    //! replaces them); both are required: one left unset fails the construction.
    AccountServicesBackend(std::function<user::UserService&()> users,
                           std::function<organisation::OrganisationService&()> workspaces);

    Future<std::optional<ProfileRow>> loadProfile() override;
    Future<QStringList> generateUniqueUsername(std::optional<QString> email, std::optional<QString> name,
                                               std::optional<QString> username) override;
    //! Writes through the user service, which reloads before answering.
    Future<ProfileRow> saveProfile(ProfileUpdate update) override;
    Future<int> pendingInvitations() override;

    Future<QList<Workspace>> listWorkspaces() override;
    //! The created workspace becomes the current one. A retry whose first attempt reached
    //! the backend although its answer was lost finds the workspace under the same uid and
    //! adopts it instead of failing.
    Future<Workspace> createWorkspace(NewWorkspace workspace) override;

    //! Makes the workspace \a uid the current one; nothing when it is current already (choosing
    //! it again would only call every listener a second time) or the user has no such one.
    Future<void> setCurrentWorkspace(const QString& uid);

private:
    std::function<user::UserService&()> m_users;
    std::function<organisation::OrganisationService&()> m_workspaces;
};

} // namespace pellum::onboarding
