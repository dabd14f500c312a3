/*
 * Wires the workspace and user services to the app service and the shared account environment.
 * Each service sits in a slot whose builder fills in its dependencies as closures; these go
 * through m_app or workspaces() when called, so they reach the instance that is current at that
 * moment. The user service is built over the workspace service, not the other way round. The notes
 * service is made at once, because the workspace builder hands out a pointer to it.
 */
#include "app/startup/AccountsWiring.h"

#include "services/app/service/AppService.h"
#include "services/organisation/service/OrganisationAiContextService.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/user/service/UserService.h"

namespace pellum::app {

namespace {

// No value stays no value, while an empty string stays a present, empty one; the bytes are read as
// UTF-8.
std::optional<QString> toQString(const std::optional<std::string>& text)
{
    return text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
}

std::optional<std::string> toStdString(const std::optional<QString>& text)
{
    return text ? std::optional<std::string>(text->toStdString()) : std::nullopt;
}

} // namespace

AccountsWiring::AccountsWiring(std::function<AppService&()> app, user::AccountsEnvironment environment,
                               std::function<void(const organisation::Organisation&)> tellAnalytics)
    : m_app(std::move(app)), m_environment(user::AccountsEnvironment::completed(std::move(environment))),
      m_notes(std::make_unique<organisation::OrganisationAiContextService>(m_environment.backend)),
      m_workspaces([this, tellAnalytics = std::move(tellAnalytics)] {
          organisation::OrganisationServiceDependencies workspaces;
          // Copied, not given away: the builder runs again after a sign-out has retired the
          // service.
          workspaces.tellAnalytics = tellAnalytics;
          workspaces.accounts = m_environment;
          workspaces.appService = [this]() -> lifecycle::Initializer* { return &m_app(); };
          workspaces.storedCurrent = [this] { return toQString(m_app().currentOrganisation()); };
          workspaces.storeCurrent = [this](std::optional<QString> uid) {
              return m_app().setCurrentOrganisation(toStdString(uid));
          };
          workspaces.flush = [this](QString uid) { return m_app().flushOrganisation(uid.toStdString()); };
          workspaces.flushConfirming = [this](QString uid, std::function<Future<bool>(int)> confirm) {
              return m_app().flushBeforeLeaving(uid.toStdString(), std::move(confirm));
          };
          workspaces.resetDataServices = [this] { return m_app().resetDataServicesForOrganisationSwitch(); };
          workspaces.forgetAiNotes = [notes = m_notes.get()] { notes->clear(); };
          workspaces.retire = m_workspaces.retirement();
          return std::make_unique<organisation::OrganisationService>(std::move(workspaces));
      }),
      m_users([this] {
          user::UserService::Dependencies users;
          // A function, not a pointer: a stored pointer would still name the old workspace service
          // after that one is retired.
          users.organisationService = [this]() -> lifecycle::Initializer* { return &workspaces(); };
          users.hasCurrentOrganisation = [this] { return workspaces().hasCurrentOrganisation(); };
          users.retire = m_users.retirement();
          users.accounts = m_environment;
          return std::make_unique<user::UserService>(std::move(users));
      })
{
}

// Defined here, where the notes service is a complete type; the header only declares it, and the
// unique_ptr needs the definition to delete it.
AccountsWiring::~AccountsWiring() = default;

organisation::OrganisationService& AccountsWiring::workspaces()
{
    return m_workspaces.get();
}

std::function<organisation::OrganisationService&()> AccountsWiring::workspacesAccess()
{
    return m_workspaces.accessor();
}

user::UserService& AccountsWiring::users()
{
    return m_users.get();
}

std::function<user::UserService&()> AccountsWiring::usersAccess()
{
    return m_users.accessor();
}

std::optional<QString> AccountsWiring::signedInUserId() const
{
    return m_environment.signedInUserId();
}

std::optional<QString> AccountsWiring::currentWorkspaceUid()
{
    // Asking for the uid builds the workspace service when there is none yet; the check comes
    // first because currentOrganisation is read only with a workspace selected.
    const organisation::OrganisationService& current = workspaces();
    return current.hasCurrentOrganisation() ? std::optional<QString>(current.currentOrganisation().uid) : std::nullopt;
}

} // namespace pellum::app
