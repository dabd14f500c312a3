#pragma once

#include <memory>

namespace pellum::organisation {
class OrganisationAiContextService;
} // namespace pellum::organisation

namespace pellum::app {

//! \brief The program's account area: the signed-in user's workspaces and the workspace
//! notes handed to the language model, filled from the real neighbours. Lives as long as
//! the process.
class AccountsWiring
{
public:
    AccountsWiring();
    ~AccountsWiring();
    AccountsWiring(const AccountsWiring&) = delete;
    AccountsWiring& operator=(const AccountsWiring&) = delete;

    //! The workspaces' notes for the language model; a sign-out forgets them.
    organisation::OrganisationAiContextService& workspaceNotes() { return *m_notes; }

private:
    std::unique_ptr<organisation::OrganisationAiContextService> m_notes;
};

} // namespace pellum::app
