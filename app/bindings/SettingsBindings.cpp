/*
 * Joins the settings controller to the program's services. Two adapter classes present the user
 * and workspace services as the settings' own ports, and two coroutines start the services and
 * pick an image; the last function gathers these and some smaller callables into one set and gives
 * it to the QML engine. The adapters hold getters instead of services and call them at each use,
 * so they keep no service reference between calls. Objects taken from the composition root by
 * pointer have to outlive the ports.
 */
#include "app/bindings/SettingsBindings.h"

#include "app/localization/LocalizationService.h"
#include "app/startup/AccountsWiring.h"
#include "app/startup/AnalyticsWiring.h"
#include "app/startup/ChatWiring.h"
#include "app/startup/CompositionRoot.h"
#include "app/startup/FileWiring.h"
#include "core/async/Async.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/settings/SettingsController.h"
#include "services/app/service/AppService.h"
#include "services/files/service/FilePicker.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/settings/LocalAppRepository.h"
#include "services/settings/SettingsStore.h"
#include "services/user/data/repository/UsersRepository.h"
#include "services/user/service/UserService.h"

#include <map>
#include <string>

namespace pellum::app {

namespace {

using settingsui::SettingsAccountPort;
using settingsui::SettingsWorkspacePort;

//! The settings' view of the current user service, and the earlier design's
//! account deletion.
class UserServiceAccount : public SettingsAccountPort
{
public:
    // Both getters are stored, not called, so an account object can be made before anyone is
    // signed in. The deletion repository works with std::string ids, so its getter converts the
    // signed-in id to UTF-8 and passes "nobody signed in" on as nullopt, not as an empty string.
    UserServiceAccount(std::function<user::UserService&()> users, std::function<std::optional<QString>()> signedIn)
        : m_users(std::move(users)), m_deletion([signedIn = std::move(signedIn)]() -> std::optional<std::string> {
              const std::optional<QString> id = signedIn();
              return id ? std::optional<std::string>(id->toStdString()) : std::nullopt;
          })
    {}

    std::optional<user::User> currentUser() const override
    {
        const user::UserService& users = m_users();
        // The user data is read only behind hasUserData(); before there is any, the settings get
        // nullopt.
        return users.hasUserData() ? std::optional<user::User>(users.userData()) : std::nullopt;
    }
    std::vector<user::OrganisationUser> members() const override { return m_users().users(); }
    void setCallback(const std::string& name, std::function<void()> callback) override
    {
        m_users().setCallback(name, std::move(callback));
    }
    void disposeCallback(const std::string& name) override { m_users().disposeCallback(name); }
    Future<bool> sync() override { return m_users().sync(); }
    Future<bool> syncCurrentUser() override { return m_users().syncCurrentUser(); }
    Future<user::User> updateCurrentUser(std::optional<QString> email, std::optional<QString> fullName,
                                         QString username, std::optional<QString> country) override
    {
        return m_users().updateCurrentUser(std::move(email), std::move(fullName), std::move(username),
                                           std::move(country));
    }
    Future<void> updateProfilePicture(QString path) override { return m_users().updateProfilePicture(std::move(path)); }
    // Account deletion is the one call here that goes to the repository and not to the user
    // service; it finds the account through the signed-in getter given to the constructor.
    Future<user::DeleteUserResult> deleteAccount() override { return m_deletion.deleteAccount(); }

private:
    std::function<user::UserService&()> m_users;
    user::UsersRepository m_deletion;
};

//! The settings' view of the current workspace service.
class OrganisationServiceWorkspaces : public SettingsWorkspacePort
{
public:
    explicit OrganisationServiceWorkspaces(std::function<organisation::OrganisationService&()> workspaces)
        : m_workspaces(std::move(workspaces))
    {}

    std::optional<organisation::Organisation> currentOrganisation() const override
    {
        const organisation::OrganisationService& service = m_workspaces();
        // Same guard as for the user: currentOrganisation() is asked for only when the service
        // says there is one.
        return service.hasCurrentOrganisation() ? std::optional(service.currentOrganisation()) : std::nullopt;
    }
    std::vector<organisation::Organisation> organisations() const override { return m_workspaces().organisations(); }
    std::vector<organisation::OrganisationInvite> invites() const override { return m_workspaces().invites(); }
    void setCallback(const std::string& name, std::function<void()> callback) override
    {
        m_workspaces().setCallback(name, std::move(callback));
    }
    void disposeCallback(const std::string& name) override { m_workspaces().disposeCallback(name); }
    Future<bool> syncInvites() override { return m_workspaces().syncInvites(); }
    Future<QJsonObject> acceptUserInvite(std::int64_t inviteId) override
    {
        return m_workspaces().acceptUserInvite(inviteId);
    }
    Future<void> declineUserInvite(std::int64_t inviteId) override
    {
        return m_workspaces().declineUserInvite(inviteId);
    }
    std::optional<QString> pendingInviteOrganisationName(std::int64_t inviteId) const override
    {
        return m_workspaces().getPendingInviteOrganisationName(inviteId);
    }
    Future<void> createInvite(organisation::OrganisationInvite invite) override
    {
        return m_workspaces().createInvite(std::move(invite));
    }
    Future<void> deleteInvite(std::int64_t inviteId, QString organisationUid) override
    {
        return m_workspaces().deleteInvite(inviteId, std::move(organisationUid));
    }
    Future<std::vector<organisation::OrganisationInvite>> invitesOf(QString organisationUid) override
    {
        return m_workspaces().getInvitesByOrgUid(std::move(organisationUid));
    }
    Future<void> updateOrganisation(organisation::Organisation organisation, std::optional<QString> logoPath) override
    {
        // The organisation is this method's own copy, so setting the logo leaves the caller's
        // object alone. Without a path the logo already in the copy is sent as it stands; an empty
        // but present path does replace it.
        if (logoPath)
            organisation.setLogo(*logoPath);
        return m_workspaces().updateOrganisation(std::move(organisation));
    }
    Future<void> deleteOrganisation(organisation::Organisation organisation) override
    {
        return m_workspaces().deleteOrganisation(std::move(organisation));
    }

private:
    std::function<organisation::OrganisationService&()> m_workspaces;
};

// The getters are taken by value because a coroutine keeps its value parameters for its whole run,
// while references could dangle after the first suspension.
Future<void> startAccountServices(std::function<AppService&()> app, std::function<user::UserService&()> users,
                                  std::function<organisation::OrganisationService&()> workspaces)
{
    // All three services are told to initialise before anything is awaited, so none waits for an
    // earlier one to finish. The calls themselves are made in the order app, user, workspace.
    std::vector<Future<void>> starts;
    starts.push_back(app().initialize());
    starts.push_back(users().initialize());
    starts.push_back(workspaces().initialize());
    Future<void> all = async::whenAll(std::move(starts));
    co_await all;
}

//! The first image the user picks, as the file it is (its kind read from its
//! content).
Future<std::shared_ptr<files::AppFile>> pickFirstImage(files::FilePicker* picker)
{
    // The picker is used again after this wait, so it must stay alive until the returned future is
    // done, not just until the dialog closes.
    Future<std::vector<files::PickedFileRef>> picking = picker->pickFileRefs({files::FileType::image});
    std::vector<files::PickedFileRef> refs = co_await picking;
    // No picked file, as when the user cancels, gives a null pointer as a normal result; callers
    // have to test for it.
    if (refs.empty())
        co_return nullptr;
    // Further picks are dropped: of three chosen images only the first is resolved.
    Future<std::shared_ptr<files::AppFile>> resolved = picker->resolveFileRef(refs.front(), {});
    co_return co_await resolved;
}

} // namespace

void provideSettingsPorts(QJSEngine& engine, CompositionRoot& root)
{
    AccountsWiring& accounts = root.accounts();
    settingsui::SettingsPorts ports;
    // These are getters, not services. They are copied into the ports below, and the service
    // behind each is looked up when a port is used.
    const auto app = root.appServiceAccess();
    const auto users = accounts.usersAccess();
    const auto workspaces = accounts.workspacesAccess();
    // Nothing is initialised while the ports are being made; the services start when this port is
    // called.
    ports.initializeServices = [app, users, workspaces] { return startAccountServices(app, users, workspaces); };
    ports.account
        = std::make_shared<UserServiceAccount>(users, [wiring = &accounts] { return wiring->signedInUserId(); });
    ports.workspaces = std::make_shared<OrganisationServiceWorkspaces>(workspaces);
    // The getter is captured and called at each read, so a country changed after the ports were
    // made is the one returned.
    ports.preferredCountry = [settings = root.settingsStore().localAccess()] { return settings().preferredCountry(); };
    ports.pickImage = [picker = &root.files().picker()] { return pickFirstImage(picker); };
    ports.resetDataServices = [app] { return app().resetDataServicesForOrganisationSwitch(); };
    ports.logout
        = [app](std::function<Future<bool>(int)> confirm) { return app().logoutIfConfirmed(std::move(confirm)); };
    ports.track = root.analytics().events();
    // The endpoint is taken once, when the port is made, and is not read again for each file. It
    // therefore has to be set before this function runs.
    ports.fileAddress = [endpoint = root.files().storage().storageEndpoint](const files::RemoteFile& file) {
        return file.url(endpoint);
    };
    // The table is asked for at each lookup instead of being kept, so a text comes from the table
    // the localization service holds at that moment.
    ports.texts = [texts = &root.localization()](const QString& key, const QStringList& args) {
        return texts->table().tr(key, args);
    };
    // The ports are moved away by this call, so anything set on them afterwards would not reach
    // the controller.
    ui::QmlProgramObjects::providePorts<settingsui::SettingsController>(engine, std::move(ports));
}

} // namespace pellum::app
