#pragma once

#include "app/router/RouteGuard.h"
#include "core/lifecycle/RetiringSlot.h"
#include "features/splash/ProfileState.h"
#include "services/app/service/AppService.h"
#include "services/app/service/AppServicePorts.h"
#include "services/app/service/ServiceRegistry.h"
#include "services/files/bindings/MediaCalls.h"

#include <functional>
#include <memory>

#include "core/async/Future.h"

#include <QtCore/QString>

#include <optional>
#include <string>

namespace pellum::app_update {
class AppUpdateService;
} // namespace pellum::app_update

namespace pellum::supabase {
class FallbackSecretStore;
class SecretStore;
class SupabaseService;
} // namespace pellum::supabase

namespace pellum::corelink {
class NativeCore;
} // namespace pellum::corelink
namespace pellum::corelink::host {
class HostChannelRegistry;
} // namespace pellum::corelink::host
namespace pellum::database {
class DatabaseService;
class NativeCoreLink;
} // namespace pellum::database

namespace pellum::contact {
class ContactService;
class RunContactStaging;
} // namespace pellum::contact
namespace pellum::location {
class LocationService;
} // namespace pellum::location
namespace pellum::settings {
class SettingsStore;
} // namespace pellum::settings
namespace pellum::onboarding {
class AccountServicesBackend;
class OnboardingState;
} // namespace pellum::onboarding
namespace pellum::permissions {
class PermissionService;
} // namespace pellum::permissions
namespace pellum::network {
class NetworkUtils;
} // namespace pellum::network

namespace pellum::app {

class AccountsWiring;
class AnalyticsWiring;
class AiWiring;
class UsageWiring;
class ChatWiring;
class CollectionWiring;
class ReferenceWiring;
class FillWiring;
class ContactsAndPlaces;
class LocalizationService;
class RouterService;
class SentryService;
class WindowService;
class FileWiring;

//! \brief What the update service needs of the window: bound by the program once its
//! views exist. Left empty, the dialog counts as dismissed.
struct AppUpdateViews
{
    //! Shows the update dialog: true download, false later, none dismissed.
    std::function<Future<std::optional<bool>>(QString latest)> showDialog;
    //! Told once the start-up check has ended.
    std::function<void()> checked;
};

//! \brief Builds the program's services and the adapters between them, and lists them in
//! the registry in registry order. Services that this build does not have yet are not
//! listed. Lives as long as the process.
class CompositionRoot
{
public:
    //! What a run may put in place of the build settings and the system keystore.
    struct Overrides
    {
        //! Where the session is kept; none means the system keystore.
        std::shared_ptr<supabase::SecretStore> secretStore;
        //! The backend's address; empty means the build setting.
        std::string backendUrl;
    };

    explicit CompositionRoot(Overrides overrides = {});
    ~CompositionRoot();

    ServiceRegistry& registry() { return m_registry; }
    //! The current app service, built on first use (a sign-out retires it).
    AppService& appService() { return m_appService.get(); }
    //! Reaches the current app service.
    std::function<AppService&()> appServiceAccess() { return m_appService.accessor(); }
    const GuardState& guardState() const { return *m_guardState; }
    const splash::ProfileState& profileState() const { return *m_profile; }
    app_update::AppUpdateService& appUpdate() { return *m_appUpdate; }
    AppUpdateViews& appUpdateViews() { return m_appUpdateViews; }
    //! The text table of this run; the start-up readies it first.
    const LocalizationService& localization() const { return *m_localization; }
    //! A text lookup that keeps the table alive, for what outlives the root (the window's
    //! views end after it).
    std::function<QString(const QString& key)> lastingTexts() const;
    //! The watcher of the device's connection.
    network::NetworkUtils& network() { return *m_network; }
    //! The error reporting of this run.
    SentryService& errorReports() { return *m_errorReports; }
    //! Prepares the one application window; the program gives it the window it loads.
    WindowService& window() { return *m_window; }
    //! The system keystore with its file fallback, which tells where secrets are kept;
    //! null when the run put another store in its place.
    const supabase::FallbackSecretStore* secretStore() const { return m_secrets.get(); }
    //! The one holder of the backend client.
    supabase::SupabaseService& backend() { return *m_backend; }
    //! The program's link to the native core library, loaded by the program's start.
    corelink::NativeCore& nativeCore() { return *m_nativeCore; }
    //! The program's calls into the media library, over the one set of bindings it opens.
    const files::MediaCalls& mediaLibrary() const { return m_mediaLibrary; }
    //! The two database files shared with the native core.
    database::DatabaseService& database() { return *m_database; }
    //! The per-installation settings over the database (a sign-out replaces its instances).
    settings::SettingsStore& settingsStore() { return *m_settingsStore; }
    //! The account area: the workspace and user services and the workspaces' notes for the
    //! language model.
    AccountsWiring& accounts() { return *m_accounts; }
    //! The AI layer of the program, the assistant's holder with it.
    AiWiring& ai() { return *m_ai; }
    //! The chat engine and what it is built over.
    ChatWiring& chat() { return *m_chat; }
    //! Reaches the current onboarding state (a sign-out replaces it).
    std::function<onboarding::OnboardingState&()> onboardingState();
    //! The onboarding's profile and workspace ports over the account services, which the
    //! onboarding state reads through and the onboarding screens write through.
    const std::shared_ptr<onboarding::AccountServicesBackend>& onboardingAccounts() const { return m_onboardingAccounts; }
    //! The review and what else of the collection and extraction area a sign-out replaces.
    CollectionWiring& collectionWiring() { return *m_collectionWiring; }
    //! The fills and refills of collections from chats, their queue and the fill offer.
    FillWiring& fills() { return *m_fills; }
    //! The files area: voice notes, media streams and playback, the file service.
    FileWiring& files() { return *m_files; }
    //! The operating-system permissions and their one prompt lock, asked over the host channels.
    permissions::PermissionService& permissions() { return *m_permissions; }
    //! The one analytics service and the ports that reach it.
    AnalyticsWiring& analytics() { return *m_analytics; }
    //! The usage counters of chats and collections, and their daily summaries.
    UsageWiring& usage() { return *m_usage; }
    //! The program's one set of host channels: the desktop host layer answers on them (the
    //! program's start gives them their handlers) and the permissions send on them.
    corelink::host::HostChannelRegistry& hostChannels() { return *m_hostChannels; }

    //! The contact book and the places service, for the record editors, the drafting
    //! resolvers and the place-search agent.
    contact::ContactService& contacts();
    //! Opens the device's phone book, without asking, when the start could not: the
    //! program came back to the front.
    void contactsInFront();
    location::LocationService& places();
    //! A staging area for the contacts one piece of AI work finds, open until released.
    std::unique_ptr<contact::RunContactStaging> openContactStaging();

private:
    ServiceRegistry m_registry;
    AppUpdateViews m_appUpdateViews;
    std::unique_ptr<app_update::AppUpdateService> m_appUpdate;
    std::unique_ptr<SentryService> m_errorReports;
    std::unique_ptr<WindowService> m_window;
    std::unique_ptr<RouterService> m_routerService;
    std::shared_ptr<LocalizationService> m_localization;
    std::unique_ptr<network::NetworkUtils> m_network;
    std::unique_ptr<AuthPort> m_auth;
    std::unique_ptr<SettingsPort> m_settings;
    std::unique_ptr<splash::ProfileState> m_profile;
    std::unique_ptr<GuardState> m_guardState;
    //! What every app service is built from; filled in by the constructor.
    AppService::Dependencies m_appDependencies;
    lifecycle::RetiringSlot<AppService> m_appService;
    std::shared_ptr<supabase::FallbackSecretStore> m_secrets;
    std::shared_ptr<supabase::SupabaseService> m_backend;
    std::shared_ptr<corelink::NativeCore> m_nativeCore;
    files::MediaCalls m_mediaLibrary;
    std::shared_ptr<database::NativeCoreLink> m_coreLink;
    std::shared_ptr<database::DatabaseService> m_database;
    std::shared_ptr<settings::SettingsStore> m_settingsStore;
    std::shared_ptr<AccountsWiring> m_accounts;
    std::shared_ptr<ChatWiring> m_chat;
    std::shared_ptr<ReferenceWiring> m_reference;
    std::shared_ptr<CollectionWiring> m_collectionWiring;
    std::shared_ptr<FillWiring> m_fills;
    std::shared_ptr<corelink::host::HostChannelRegistry> m_hostChannels;
    std::shared_ptr<AnalyticsWiring> m_analytics;
    std::shared_ptr<UsageWiring> m_usage;
    std::shared_ptr<permissions::PermissionService> m_permissions;
    std::shared_ptr<FileWiring> m_files;
    std::unique_ptr<ContactsAndPlaces> m_contactsAndPlaces;
    std::unique_ptr<AiWiring> m_ai;
    std::shared_ptr<onboarding::AccountServicesBackend> m_onboardingAccounts;
    lifecycle::RetiringSlot<onboarding::OnboardingState> m_onboarding;
};

//! \brief The profile answers of the account services, read through their current
//! instances (a sign-out replaces them); onboarding writes through the same services.
class AccountProfileState : public splash::ProfileState
{
public:
    //! The answers are those of the user and workspace services \a accounts holds; without
    //! a profile, the identity is the user its app service knows of.
    explicit AccountProfileState(std::function<AccountsWiring&()> accounts) : m_accounts(std::move(accounts)) {}
    bool userDataIncomplete() const override;
    bool hasCurrentOrganisation() const override;
    splash::ProfileIdentity identity() const override;

private:
    std::function<AccountsWiring&()> m_accounts;
};

//! \brief The guard's answers from the registry, the signed-in user and the profile.
class RegistryGuardState : public GuardState
{
public:
    //! \a updateRequired tells whether this build is below the oldest allowed version;
    //! \a signedIn whether a user is signed in (unset: nobody is).
    RegistryGuardState(const ServiceRegistry& registry, const splash::ProfileState& profile,
                       std::function<bool()> updateRequired, std::function<bool()> signedIn = {})
        : m_registry(registry), m_profile(profile), m_updateRequired(std::move(updateRequired)),
          m_signedIn(std::move(signedIn))
    {
    }
    bool coreReady() const override;
    bool userServicesReady() const override;
    bool signedIn() const override;
    bool updateRequired() const override { return m_updateRequired && m_updateRequired(); }
    bool profileIncomplete() const override { return m_profile.userDataIncomplete(); }
    bool hasWorkspace() const override { return m_profile.hasCurrentOrganisation(); }

private:
    const ServiceRegistry& m_registry;
    const splash::ProfileState& m_profile;
    std::function<bool()> m_updateRequired;
    std::function<bool()> m_signedIn;
};

} // namespace pellum::app
