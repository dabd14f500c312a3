#pragma once

#include "features/onboarding/OnboardingPorts.h"

#include <functional>
#include <memory>

namespace pellum::supabase {
class AuthClient;
class PostgrestClient;
} // namespace pellum::supabase

namespace pellum::onboarding {

//! \brief The onboarding ports straight over the backend's tables and procedures: the
//! "users" row, "generate_unique_username", the memberships in "user_orgs" and new
//! "organisations" rows. Every request runs as the session's user, and the backend's
//! access rules decide what it may read and write.
class SupabaseOnboardingBackend : public ProfilePort, public WorkspacePort
{
public:
    //! \a db gives a handle bound to the "public" schema; \a user the session's user.
    SupabaseOnboardingBackend(std::function<supabase::PostgrestClient()> db,
                              std::function<std::optional<SessionUser>()> user);

    Future<std::optional<ProfileRow>> loadProfile() override;
    Future<QStringList> generateUniqueUsername(std::optional<QString> email, std::optional<QString> name,
                                               std::optional<QString> username) override;
    Future<ProfileRow> saveProfile(ProfileUpdate update) override;
    Future<int> pendingInvitations() override;

    Future<QList<Workspace>> listWorkspaces() override;
    //! A retry whose first attempt reached the backend although its answer was lost finds
    //! the workspace under the same uid and gives it, rather than failing or creating a
    //! second one.
    Future<Workspace> createWorkspace(NewWorkspace workspace) override;

private:
    QString requireUser() const;

    std::function<supabase::PostgrestClient()> m_db;
    std::function<std::optional<SessionUser>()> m_user;
};

//! \brief The session port over the backend's authentication client; log-out is the
//! caller's (the app service's, in the program).
class SupabaseSession : public SessionPort
{
public:
    SupabaseSession(std::shared_ptr<supabase::AuthClient> auth, std::function<Future<void>()> logout);
    std::optional<SessionUser> user() const override;
    Future<void> refresh() override;
    Future<void> logout() override;

private:
    std::shared_ptr<supabase::AuthClient> m_auth;
    std::function<Future<void>()> m_logout;
};

} // namespace pellum::onboarding
