#pragma once

#include "services/organisation/service/OrganisationAiContextService.h"
#include "core/lifecycle/RetiringSlot.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/user/service/UserService.h"
#include "tests/services/accounts/AccountsFixture.h"

#include <QtCore/QTemporaryDir>

#include <optional>
#include <vector>

namespace pellum::test {

//! AccountsTest with the workspace service on recording app-service hooks: the stored
//! current workspace is the fixture's, flushes and data resets are counted, logo files
//! live in a temporary folder, and the wipe forgets the fixture's workspace notes. The
//! fixture holds the workspace service, and a user service over it, as the program does.
class WorkspaceTest : public AccountsTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    //! The current workspace service, built on first use over the fixture's hooks.
    organisation::OrganisationService& service() { return m_service.get(); }
    //! The current user service, built on first use over the current workspace service.
    user::UserService& users() { return m_users.get(); }
    //! The signed-in user is a member of a seeded workspace.
    void seedMemberOrganisation(int memberId, const std::string& uid, const std::string& createdAt);
    std::vector<QString> visibleUids();
    //! Pulls the backend's workspaces and invites into the local tables before the
    //! service starts, as on a device that has been used before.
    void preloadLocal();
    //! A file of \a width x \a height in \a format ("PNG", "JPEG") in the temporary folder.
    QString writeImage(const char* format, int width, int height);

    std::vector<std::optional<QString>> m_stored;
    std::vector<QString> m_flushed;
    std::vector<QString> m_analytics;
    int m_resets = 0;
    //! What the send before leaving leaves unsent in the confirming switch.
    int m_unsent = 0;
    QTemporaryDir m_files;
    organisation::OrganisationAiContextService m_notes{[this]() -> supabase::SupabaseService& { return *m_backend; }};
    //! What every workspace service of the test is built from, retirement aside.
    organisation::OrganisationServiceDependencies m_dependencies;
    lifecycle::RetiringSlot<organisation::OrganisationService> m_service{[this] {
        organisation::OrganisationServiceDependencies d = m_dependencies;
        d.retire = m_service.retirement();
        return std::make_unique<organisation::OrganisationService>(std::move(d));
    }};
    lifecycle::RetiringSlot<user::UserService> m_users{[this] {
        user::UserService::Dependencies d;
        d.organisationService = [this]() -> lifecycle::Initializer* { return &service(); };
        d.hasCurrentOrganisation = [this] { return service().hasCurrentOrganisation(); };
        d.retire = m_users.retirement();
        d.accounts = accountsEnvironment();
        return std::make_unique<user::UserService>(std::move(d));
    }};
};

} // namespace pellum::test
