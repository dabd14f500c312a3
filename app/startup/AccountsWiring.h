#pragma once

#include <functional>
#include <memory>

namespace pellum::organisation {
class OrganisationAiContextService;
} // namespace pellum::organisation

namespace pellum::app {

class AppService;

//! \brief The program's account area: the app service that signs the user in and out and
//! keeps the current workspace, and the workspace notes handed to the language model.
//! Lives as long as the process.
class AccountsWiring
{
public:
    //! \a app reaches the current app service (a sign-out replaces it).
    explicit AccountsWiring(std::function<AppService&()> app);
    ~AccountsWiring();
    AccountsWiring(const AccountsWiring&) = delete;
    AccountsWiring& operator=(const AccountsWiring&) = delete;

    //! The workspaces' notes for the language model; a sign-out forgets them.
    organisation::OrganisationAiContextService& workspaceNotes() { return *m_notes; }
    //! The current app service.
    AppService& appService() { return m_app(); }

private:
    std::function<AppService&()> m_app;
    std::unique_ptr<organisation::OrganisationAiContextService> m_notes;
};

} // namespace pellum::app
