#pragma once

#include "services/organisation/service/OrganisationAiContextService.h"
#include "services/organisation/service/OrganisationService.h"
#include "tests/services/accounts/AccountsFixture.h"

#include <QtCore/QTemporaryDir>

#include <optional>
#include <vector>

namespace pellum::test {

//! AccountsTest with the workspace service on recording app-service hooks: the stored
//! current workspace is the fixture's, flushes and data resets are counted, logo files
//! live in a temporary folder, and the wipe forgets the fixture's workspace notes.
class WorkspaceTest : public AccountsTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    organisation::OrganisationService& service() { return organisation::OrganisationService::instance(); }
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
    organisation::OrganisationAiContextService m_notes;
};

} // namespace pellum::test
