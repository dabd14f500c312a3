/*
 * Builds the program's long-lived objects in dependency order, connects them and enters the
 * services in a registry by priority. Small adapters at the top give the app service and the
 * update check narrow views of the backend, the settings and the screens. Where two areas need
 * each other, one of them is given a function or a later setter call, so much of the constructor
 * hands out accessors that must not be called until the member behind them is set. The app service
 * in particular can be built only after its dependencies are stored near the end. The destructor
 * hands most shared objects over to live until the process exits.
 */
#include "app/startup/CompositionRoot.h"
#include "app/bindings/CollectionBindings.h"
#include "app/startup/AccountsWiring.h"
#include "app/startup/AiWiring.h"
#include "app/startup/AnalyticsWiring.h"
#include "app/startup/UsageWiring.h"
#include "services/organisation/models/Organisation.h"
#include "app/startup/ChatWiring.h"
#include "app/startup/CollectionWiring.h"
#include "app/startup/FillWiring.h"
#include "app/startup/ExtractionWiring.h"
#include "app/startup/ContactsAndPlaces.h"
#include "services/contact/data/LocalContactService.h"
#include "app/startup/FileWiring.h"
#include "app/startup/ReferenceWiring.h"
#include "services/reference/service/SubscriptionService.h"
#include "services/reference/service/UnitsService.h"
#include "services/contact/service/RunContactStaging.h"

#include "app/errors/SentryService.h"
#include "app/localization/LocalizationService.h"
#include "app/window/WindowService.h"
#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "corelink/host/HostMessenger.h"
#include "core/async/Async.h"
#include "core/config/AppConfig.h"
#include "core/network/NetworkUtils.h"
#include "features/onboarding/AccountServicesBackend.h"
#include "features/onboarding/OnboardingState.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/import/ChatImports.h"
#include "services/chat/service/ChatService.h"
#include "services/chat/service/ChatSync.h"
#include "services/chat/contact_cards/ContactCardReader.h"
#include "services/supabase/KeychainSecretStore.h"
#include "services/app/service/AppService.h"
#include "services/app_update/AppUpdateBackend.h"
#include "services/app_update/AppUpdateService.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/service/CollectionService.h"
#include "services/database/DatabaseDirectory.h"
#include "services/database/service/DatabaseService.h"
#include "services/database/service/WriteQueue.h"
#include "services/dorvik/services/DorvikServices.h"
#include "services/dorvik/varnel/VarnelControllers.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/files/bindings/VarnelMediaBindings.h"
#include "services/files/paths/FilePaths.h"
#include "services/files/service/FileService.h"
#include "services/files/service/MediaKitService.h"
#include "services/organisation/service/OrganisationAiContextService.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/permissions/PermissionService.h"
#include "services/review/ReviewService.h"
#include "services/settings/SettingsStore.h"
#include "services/supabase/FallbackSecretStore.h"
#include "services/supabase/KeychainSecretStore.h"
#include "services/supabase/SecretStore.h"
#include "services/supabase/SupabaseErrors.h"
#include "services/supabase/SupabaseService.h"
#include "services/user/AccountsEnvironment.h"
#include "services/user/service/UserService.h"

#include <QtGui/QDesktopServices>

#ifndef PELLUM_VERSION
// A build that defines no version reports 0.0.0 as installed to the update check.
#define PELLUM_VERSION "0.0.0"
#endif
#ifndef PELLUM_UPDATE_DOWNLOAD_URL
#define PELLUM_UPDATE_DOWNLOAD_URL "https://pellum.app/download"
#endif

namespace pellum::app {

namespace {

// Carries the backend's address, key and tokens to the native core. It keeps a reference, so the
// core has to outlive the backend service that holds this sink.
class BridgeAuthSink : public supabase::NativeCoreAuthSink
{
public:
    explicit BridgeAuthSink(corelink::NativeCore& core) : m_core(core) {}
    void initSupabase(const std::string& url, const std::string& anonKey) override
    {
        m_core.api().initSupabase(url, anonKey);
    }
    // An absent token is passed on as absent, not turned into an empty string.
    void refreshSupabaseToken(const std::optional<std::string>& accessToken) override
    {
        m_core.api().refreshSupabaseToken(accessToken);
    }

private:
    corelink::NativeCore& m_core;
};

//! The signed-in user of \a backend's session; none before it has started.
std::optional<user::SignedInUser> signedInUserOf(const supabase::SupabaseService& backend)
{
    // Tested first so that the session is not asked for a user before the service has started; not
    // started and not signed in both give no value.
    if (!backend.isInitialized())
        return std::nullopt;
    auto user = backend.currentUser();
    if (!user)
        return std::nullopt;
    // The phone starts out absent and is taken from the raw user record below. The key is checked
    // before it is read, and its type before it is converted: a record with "phone": null leaves
    // the phone absent instead of throwing.
    user::SignedInUser signedIn{user->id, user->email, std::nullopt};
    if (user->raw.contains("phone") && user->raw["phone"].is_string())
        signedIn.phone = user->raw["phone"].get<std::string>();
    return signedIn;
}

AuthUser toAuthUser(const supabase::User& user)
{
    // A user without an email gets an empty string here, so absent and empty can no longer be told
    // apart afterwards.
    return {user.id, user.email.value_or(std::string())};
}

// The app service's view of sign-in. The session queries answer "none" until the backend has
// started, while getUser and the two sign-outs go straight to its auth object and so expect a
// started backend.
class SupabaseAuthPort : public AuthPort
{
public:
    explicit SupabaseAuthPort(supabase::SupabaseService& backend) : m_backend(backend) {}

    lifecycle::Initializer& holder() override { return m_backend; }
    // The order matters: ready() short-circuits, so the session is not read before the backend has
    // started.
    bool hasSession() const override { return ready() && m_backend.session().has_value(); }
    std::optional<AuthUser> sessionUser() const override
    {
        if (!ready())
            return std::nullopt;
        const auto user = m_backend.currentUser();
        return user ? std::optional<AuthUser>(toAuthUser(*user)) : std::nullopt;
    }
    // Goes through a request to the auth object, unlike sessionUser(), which reads the user the
    // session already holds. A failure of the request comes out of the co_await and so through the
    // returned future.
    Future<AuthUser> getUser() override
    {
        Future<supabase::User> request = m_backend.auth().getUser();
        supabase::User user = co_await request;
        co_return toAuthUser(user);
    }
    Future<void> signOut() override { return m_backend.auth().signOut(); }
    Future<void> signOutLocally() override { return m_backend.auth().signOutLocally(); }
    // Sorts a stored exception by rethrowing it and seeing which handler takes it. The pointer
    // must hold an exception, as std::rethrow_exception requires. The code is written for an
    // AuthApiException alone and otherwise left as it was; callers that do not want it pass null.
    AuthFailureKind classify(const std::exception_ptr& error, std::string* code) const override
    {
        // Handlers are tried from top to bottom, so a class derived from another one listed here
        // has to stand above it, or the base's handler would take it.
        try {
            std::rethrow_exception(error);
        } catch (const supabase::AuthWeakPasswordException&) {
            return AuthFailureKind::weakPassword;
        } catch (const supabase::AuthUnknownException&) {
            return AuthFailureKind::unknownAuth;
        } catch (const supabase::AuthApiException& e) {
            if (code)
                *code = e.code();
            return AuthFailureKind::authApi;
        } catch (const supabase::AuthRetryableFetchException&) {
            return AuthFailureKind::retryableFetch;
        } catch (const supabase::AuthSessionMissingException&) {
            return AuthFailureKind::sessionMissing;
        } catch (...) {
            // Also takes types that are not part of the auth errors, such as a network or standard
            // exception, so nothing rethrown here escapes.
            return AuthFailureKind::other;
        }
    }

private:
    bool ready() const { return m_backend.isInitialized(); }

    supabase::SupabaseService& m_backend;
};

// The app service's view of the settings store. The reads answer "nothing stored" until the local
// settings are open; the writes finish before they return and hand back a ready future merely to
// fit the interface.
class LocalSettingsPort : public SettingsPort
{
public:
    explicit LocalSettingsPort(settings::SettingsStore& store) : m_store(store) {}

    lifecycle::Wipe& repository() override { return m_store.repository(); }
    void resetRepository() override { m_store.repository().reset(); }
    std::optional<std::string> currentOrganisation() const override
    {
        auto& local = m_store.local();
        // Before the settings open there is no stored workspace to report, which looks to the
        // caller the same as none chosen.
        if (!local.isInitialized())
            return std::nullopt;
        const auto uid = local.currentOrganisation();
        return uid ? std::optional<std::string>(uid->toStdString()) : std::nullopt;
    }
    Future<void> setCurrentOrganisation(std::optional<std::string> uid) override
    {
        // Not a coroutine: if the store throws, the exception leaves this call directly instead of
        // arriving through the future. No value is passed on as no value.
        m_store.local().setCurrentOrganisation(uid ? std::optional<QString>(QString::fromStdString(*uid)) : std::nullopt);
        return Future<void>::ready();
    }
    bool aiTermsAccepted() const override
    {
        auto& local = m_store.local();
        // Until the settings are open the terms count as not accepted.
        return local.isInitialized() && local.aiTermsAccepted();
    }
    Future<void> setAiTermsAccepted() override
    {
        m_store.local().markAiTermsAccepted();
        return Future<void>::ready();
    }

private:
    settings::SettingsStore& m_store;
};

// Fills the update check's ports. The views are captured by reference, so they must outlive the
// ports, and their callbacks are looked up at the call: screens may set them after this has run.
app_update::AppUpdatePorts appUpdatePorts(const AppUpdateViews& views, supabase::SupabaseService& backend,
                                          settings::SettingsStore& store,
                                          std::function<analytics::AppAnalyticsService&()> analytics)
{
    app_update::AppUpdatePorts ports;
    ports.track = [analytics](analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties) {
        // Nobody waits for the event, so a slow or failed send does not hold up the update check.
        async::detach(analytics().track(event, properties), "analytics update event");
    };
    ports.prepareBackend = [&backend] { return backend.initialize(); };
    ports.fetchPolicyRow = [&backend] { return app_update::fetchAppUpdateRow(backend.config()); };
    ports.installedVersion = [] { return QStringLiteral(PELLUM_VERSION); };
    // The settings open with the database service, which starts in the same phase; until
    // then nothing counts as skipped and a choice of "later" is not kept.
    ports.skippedVersion = [&store]() -> std::optional<QString> {
        auto& local = store.local();
        // Goes through isInitialized() for the same reason as the setter below: both may be called
        // before the settings are open.
        return local.isInitialized() ? local.skippedUpdateVersion() : std::nullopt;
    };
    ports.setSkippedVersion = [&store](std::optional<QString> version) {
        auto& local = store.local();
        if (local.isInitialized())
            local.setSkippedUpdateVersion(std::move(version));
    };
    ports.showDialog = [&views](QString latest) {
        // With no dialog set, the future is ready at once and holds no value, which is neither a
        // yes nor a no, so the caller is not left waiting.
        return views.showDialog ? views.showDialog(std::move(latest)) : Future<std::optional<bool>>::ready(std::nullopt);
    };
    ports.checked = [&views] {
        if (views.checked)
            views.checked();
    };
    ports.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    ports.builtInUrl = QStringLiteral(PELLUM_UPDATE_DOWNLOAD_URL);
    return ports;
}

} // namespace

// The account wiring is fetched through a function at each question because this object is made in
// the root's initialiser list, before that wiring exists.
bool AccountProfileState::userDataIncomplete() const
{
    return m_accounts().users().userDataIncomplete();
}

bool AccountProfileState::hasCurrentOrganisation() const
{
    return m_accounts().workspaces().hasCurrentOrganisation();
}

// Takes the loaded profile if there is one and otherwise falls back on the signed-in user. In the
// fallback the full name stays empty: a user known by id and email gives just those two. The
// sources are not mixed, so a profile without a uid leaves the uid empty even when a session has
// one.
splash::ProfileIdentity AccountProfileState::identity() const
{
    splash::ProfileIdentity who;
    AccountsWiring& accounts = m_accounts();
    const auto& profiles = accounts.users();
    if (profiles.hasUserData()) {
        const user::User& user = profiles.userData();
        who.uid = user.uid.value_or(QString());
        who.email = user.email;
        who.fullName = user.fullName;
    } else if (const auto user = accounts.appService().user()) {
        who.uid = QString::fromStdString(user->id);
        who.email = QString::fromStdString(user->email);
    }
    // Independent of the choice above: the workspace name is added to either kind of identity and
    // stays empty while no workspace is current.
    const auto& workspaces = accounts.workspaces();
    if (workspaces.hasCurrentOrganisation())
        who.workspaceName = workspaces.currentOrganisation().name;
    return who;
}

bool RegistryGuardState::coreReady() const
{
    return m_registry.allInitialized(ServicePriority::core);
}

bool RegistryGuardState::userServicesReady() const
{
    return m_registry.allInitialized(ServicePriority::userRelated);
}

bool RegistryGuardState::signedIn() const
{
    // An empty function counts as signed out, and is tested first because calling it would throw.
    return m_signedIn && m_signedIn();
}

std::function<QString(const QString& key)> CompositionRoot::lastingTexts() const
{
    // The lambda owns a share of the localization service instead of pointing at the root, so
    // texts can still be looked up after the root is gone. The table is fetched anew for each key.
    return [localization = std::shared_ptr<const LocalizationService>(m_localization)](const QString& key) {
        return localization->table().tr(key);
    };
}

// The initialiser list makes objects and functions whose lambdas dereference members that the body
// sets later, such as m_accounts and m_appUpdate. They may be stored and passed on during
// construction, but calling one too early would dereference an empty pointer.
CompositionRoot::CompositionRoot(Overrides overrides)
    : m_localization(std::make_shared<LocalizationService>()), m_network(network::NetworkUtils::platform()),
      m_profile(std::make_unique<AccountProfileState>([this]() -> AccountsWiring& { return *m_accounts; })),
      m_guardState(std::make_unique<RegistryGuardState>(
          m_registry, *m_profile, [this] { return m_appUpdate->status() == app_update::AppUpdateStatus::required; },
          [this] { return m_appService.get().isAuthenticated(); })),
      m_appService([this] {
          // Copied, not moved, so that a later build of the service gets the full set again; the
          // retirement function is added to the copy.
          AppService::Dependencies app = m_appDependencies;
          app.retire = m_appService.retirement();
          return std::make_unique<AppService>(std::move(app));
      }),
      m_onboardingAccounts(std::make_shared<onboarding::AccountServicesBackend>(
          [this]() -> user::UserService& { return m_accounts->users(); },
          [this]() -> organisation::OrganisationService& { return m_accounts->workspaces(); })),
      // The onboarding screens' state reads the stored current workspace, and the profile and
      // the workspaces through the account services.
      m_onboarding([this] {
          onboarding::OnboardingState::Dependencies deps;
          // Reads the stored choice through the app service, looked up at the call, and converts
          // its std::string to the QString the onboarding state uses.
          deps.storedWorkspace = [this] {
              const auto uid = m_appService.get().currentOrganisation();
              return uid ? std::optional<QString>(QString::fromStdString(*uid)) : std::nullopt;
          };
          deps.retire = m_onboarding.retirement();
          // One object fills both roles, so the profile and the workspaces are reached through the
          // same backend.
          deps.profiles = m_onboardingAccounts;
          deps.workspaces = m_onboardingAccounts;
          deps.setCurrentWorkspace = [accounts = m_onboardingAccounts.get()](const QString& uid) {
              return accounts->setCurrentWorkspace(uid);
          };
          return std::make_unique<onboarding::OnboardingState>(std::move(deps));
      })
{
    // The native core library, loaded when the program starts; every write to the two
    // database files takes its turn from it.
    m_nativeCore = std::make_shared<corelink::NativeCore>();
    m_mediaLibrary = files::MediaCalls(
        std::make_shared<files::VarnelMediaBindings>(files::VarnelMediaBindings::defaultPath()));
    // The link refers to the native core and the database service refers to the link, so the three
    // are made in that order.
    m_coreLink = std::make_shared<database::LoadedCoreLink>(*m_nativeCore);
    supabase::SupabaseService::Dependencies backend;
    backend.nativeCore = std::make_shared<BridgeAuthSink>(*m_nativeCore);
    // Stored files are read from the same backend the program talks to: the file wiring makes
    // every storage address and cover picture from this backend's address.
    backend.url = std::move(overrides.backendUrl);
    backend.secretStore = std::move(overrides.secretStore);
#ifndef PELLUM_SHIPPED
    // Development runs may keep the session in memory for the run when asked to; shipped
    // builds always use the system keystore or its private file.
    if (!backend.secretStore && qEnvironmentVariable("PELLUM_SECRET_STORE") == QLatin1String("memory"))
        backend.secretStore = std::make_shared<supabase::InMemorySecretStore>();
#endif
    // Reached with no store when neither the override nor a development run supplied one.
    // m_secrets is set in this case alone and stays empty with an overridden store.
    if (!backend.secretStore) {
        m_secrets = std::make_shared<supabase::FallbackSecretStore>(
            std::make_shared<supabase::KeychainSecretStore>(QStringLiteral("Pellum")),
            supabase::FallbackSecretStore::defaultFile());
        backend.secretStore = m_secrets;
    }
    // Copied before the default address is filled in below, so it holds just the override: without
    // one it stays empty, and the AI wiring is given it in that form.
    const std::string backendUrl = backend.url;
    // Also taken before the backend's dependencies are moved away. The session, the chat and the
    // AI wiring thereby share one secret store.
    const std::shared_ptr<supabase::SecretStore> sessionStore = backend.secretStore;
    if (backend.url.empty())
        backend.url = config::AppConfig::supabaseUrl();
    backend.anonKey = config::AppConfig::supabaseAnonKey();
    m_backend = std::make_shared<supabase::SupabaseService>(std::move(backend));
    // The port refers to the backend service, so it can be made only once that exists.
    m_auth = std::make_unique<SupabaseAuthPort>(*m_backend);
    // The two database files, in the platform's data folder, and who opens them: the
    // settings, the account, file and other local stores.
    m_database = std::make_shared<database::DatabaseService>(*m_coreLink,
                                                             [] { return database::DatabaseDirectory::get(); });
    // The settings share the database service rather than opening files of their own: they can
    // start it, ask it for the current connection and take their writes in its queue. The raw
    // pointer stays good because the destructor keeps the database until exit.
    settings::KvEnvironment settingsStore;
    settingsStore.initializeDatabase = [db = m_database.get()] { return db->initialize(); };
    // Looked up per operation: every open of the service builds new database objects.
    settingsStore.appConnection = [db = m_database.get()] { return db->appConnection()(); };
    // Puts the settings' writes in the same queue as the database's other writers, so they take
    // turns instead of colliding.
    settingsStore.writeTurn = m_database->writeQueue().turnPort();
    m_settingsStore = std::make_shared<settings::SettingsStore>(std::move(settingsStore));
    m_settings = std::make_unique<LocalSettingsPort>(*m_settingsStore);
    // Analytics reads the permission states only when it syncs them, after the permissions exist.
    m_analytics = std::make_shared<AnalyticsWiring>([this]() -> permissions::PermissionService& { return *m_permissions; });
    // The analytics wiring has to exist by now because access() is called on the spot; the service
    // behind it is fetched when an event is sent.
    m_appUpdate = std::make_unique<app_update::AppUpdateService>(
        appUpdatePorts(m_appUpdateViews, *m_backend, *m_settingsStore, m_analytics->access()));
    // The account, collection and extraction stores reach the database, the backend and the
    // signed-in user of its session through the account wiring.
    user::AccountsEnvironment accounts;
    // The environment consists of functions, not values. A sign-in or a change of workspace after
    // this point is therefore seen at the next call, with nothing to refresh.
    accounts.database = [db = m_database.get()]() -> database::DatabaseService& { return *db; };
    accounts.backend = [backend = m_backend.get()]() -> supabase::SupabaseService& { return *backend; };
    accounts.signedInUser = [backend = m_backend.get()] { return signedInUserOf(*backend); };
    accounts.currentOrganisation = [store = m_settingsStore.get()] { return store->local().currentOrganisation(); };
    accounts.setPreferredCountry = [store = m_settingsStore.get()](const QString& code) {
        store->local().setPreferredCountry(code);
    };
    // The workspace and user services keep the current workspace in the app service's
    // settings and leave a workspace through it.
    // A workspace made current is told to analytics (its super properties).
    auto tellAnalytics = [service = m_analytics->access()](const organisation::Organisation& workspace) {
        // The service is looked up when a workspace becomes current, and the report is detached so
        // that the switch does not wait for analytics.
        async::detach(service().setOrganisation(workspace.uid, workspace.name), "analytics workspace");
    };
    // Passes the app service's accessor, not the service. m_appDependencies is still empty here,
    // and fetching the service now would build it from that empty set.
    m_accounts = std::make_shared<AccountsWiring>(m_appService.accessor(), std::move(accounts), std::move(tellAnalytics));
    m_hostChannels = std::make_shared<corelink::host::HostChannelRegistry>();
    // Analytics and permissions need each other. Analytics was given a function that reads
    // m_permissions later, so it could be made first and can supply its part here.
    m_permissions =
        std::make_shared<permissions::PermissionService>(*m_hostChannels, m_analytics->permissionAnalytics());
    // The files area comes first: the chat and the collections keep their files below its
    // roots. Its chat media reach the chat wiring built next, which outlives this root.
    auto chats = std::make_shared<std::shared_ptr<ChatWiring>>();
    // The file wiring needs the chat repository and the chat wiring needs the file paths. The
    // shared box breaks the circle: the lambda reads it at the call, and it stays empty until the
    // chat wiring is put in below. The file wiring must not ask for the repository before then.
    m_files = std::make_shared<FileWiring>([chats]() -> chat::ChatRepository& { return (*chats)->repository(); },
                                           *m_permissions, *m_network, *m_nativeCore, *m_database, *m_backend,
                                           m_mediaLibrary);
    m_chat = std::make_shared<ChatWiring>(sessionStore, *m_backend, *m_database, *m_nativeCore, *m_accounts,
                                          *m_network, m_settingsStore->localAccess(), m_files->paths(), m_mediaLibrary,
                                          m_analytics->registerProperty(), m_analytics->events());
    *chats = m_chat;
    // Comes before the collection wiring, whose constructor already asks it for the unit and
    // currency directories.
    m_reference = std::make_shared<ReferenceWiring>(*m_accounts);
    m_collectionWiring = std::make_shared<CollectionWiring>(*m_accounts, *m_reference, m_files->storage(),
                                                            m_settingsStore->localAccess(), m_analytics->events());
    m_fills = std::make_shared<FillWiring>(*m_chat, *m_collectionWiring);
    // The usage counters: the chat service flushes them and reports its sends to them.
    m_usage = std::make_shared<UsageWiring>(*m_chat, *m_collectionWiring, m_settingsStore->localAccess(),
                                            m_analytics->access());
    // The usage wiring is built over the chat wiring, so the chat can learn of it only afterwards,
    // through a setter instead of its constructor.
    m_chat->setUsage(m_usage->access());
    // The contact book over the local tables and place search over the backend.
    m_contactsAndPlaces = std::make_unique<ContactsAndPlaces>(
        *m_backend, *m_database, *m_nativeCore, *m_accounts, *m_chat, *m_permissions,
        [settings = m_settingsStore->localAccess()] { return settings().preferredCountry(); });
    // The chat service hears of contact changes (its open rooms redraw names) and asks for a
    // sync when a bridge connects.
    m_chat->setContactBook(m_contactsAndPlaces->chatContacts());
    // A commit's contacts are mirrored into the contact book.
    m_collectionWiring->extraction().setCommittedContacts(m_contactsAndPlaces->committedContacts());
    // Accepted changes and saved drafts that wrote staged contacts reload the book.
    m_collectionWiring->extraction().setContactsWritten(
        [contacts = &m_contactsAndPlaces->localContacts()] { return contacts->contactsWritten(); });
    // The autopilot's events go to the analytics service.
    m_collectionWiring->extraction().setAutopilotEvents(m_analytics->events());
    // Built after the other areas because it takes references to most of them, the contact service
    // included.
    m_ai = std::make_unique<AiWiring>(sessionStore, backendUrl, *m_backend, *m_database, m_contactsAndPlaces->contacts(),
                                      *m_chat, *m_collectionWiring, *m_fills, *m_accounts, *m_files,
                                      m_localization->table(), m_analytics->events());
    // What the app service may ask of other areas at sign-out or a workspace switch, as plain
    // functions. They hold raw pointers to wirings and look up the service behind them when
    // called, so one that was replaced in between is not used.
    AppService::Dependencies app;
    app.registry = &m_registry;
    app.auth = m_auth.get();
    app.settings = m_settings.get();
    app.neighbours.stopChatForLogout = [chats = m_chat.get()]() -> Future<void> {
        // A chat that has not started has no sync to stop, so the sign-out goes on at once.
        if (!chats->service().isInitialized())
            return Future<void>::ready();
        return chats->service().sync().stopForLogout();
    };
    app.neighbours.nativeCoreVersion = [core = m_nativeCore.get()] { return core->api().version(); };
    app.neighbours.deleteUserFiles = [files = m_files.get()] { return files->paths().deleteUserFiles(); };
    app.neighbours.flushExtraction = [extractions = &m_collectionWiring->extraction()](const std::string& uid) {
        // Asks hasRepository() first, because repository() would otherwise be called merely to
        // flush a store that holds nothing yet.
        return extractions->hasRepository() ? extractions->repository().flushBeforeLeaving(QString::fromStdString(uid))
                                            : Future<void>::ready();
    };
    app.neighbours.initialisedAiFacade = [ai = m_ai.get()]() -> lifecycle::Wipe* {
        return ai->services().initialisedService();
    };
    app.neighbours.resetAssistant = [ai = m_ai.get()] { ai->assistant().reset(); };
    // The contact tables emptied by the switch are filled for the new workspace.
    app.neighbours.organisationSwitched = [contacts = &m_contactsAndPlaces->localContacts()] {
        contacts->workspaceSwitched();
    };
    app.neighbours.flushCollections = [wiring = m_collectionWiring.get()](const std::string& uid) {
        // The app service names workspaces by std::string and the collection area by QString,
        // hence the conversion here and in the neighbours around it.
        return wiring->collections().flushBeforeLeaving(QString::fromStdString(uid));
    };
    app.neighbours.unsentCount = [wiring = m_collectionWiring.get()](const std::string& uid) {
        return wiring->collections().unsentBeforeLeaving(QString::fromStdString(uid));
    };
    // The sign-out's own event, sent before the analytics service is wiped.
    app.neighbours.track = [service = m_analytics->access()](analytics::AnalyticsEvent event,
                                                             const analytics::AnalyticsProperties& properties) {
        // Unlike the update check's events, this future is returned rather than detached, so the
        // sign-out can wait for the event to go out before the wipe.
        return service().track(event, properties);
    };
    // From here on the app service can be built. Anything that fetches it has to come after this
    // line.
    m_appDependencies = std::move(app);
    // The collection wiring fills in the workspace, members and collections it reaches.
    collection::CollectionEnvironment& collectionEnvironment = m_collectionWiring->environment();
    // Collection screens hold the environment until their views end, after the root.
    collectionEnvironment.text = lastingTexts();

    m_errorReports = SentryService::forThisBuild();
    m_window = std::make_unique<WindowService>();
    m_routerService = std::make_unique<RouterService>();
    using P = ServicePriority;
    // The registry is given functions, not pointers, because some services live in slots that a
    // sign-out empties: the function finds the current one and builds it if needed. Storing one of
    // these results would leave the holder with a retired service. Keep the order of the entries
    // within a group, as the notes on the last two show.
    m_registry.add(P::essential, "SentryService", [this] { return m_errorReports.get(); })
        .add(P::essential, "WindowService", [this] { return m_window.get(); })
        .add(P::essential, "LocalizationService", [this] { return m_localization.get(); })
        .add(P::essential, "RouterService", [this] { return m_routerService.get(); })
        .add(P::core, "DatabaseService", [db = m_database.get()] { return db; })
        .add(P::core, "AppService", [this] { return &m_appService.get(); })
        .add(P::core, "SupabaseService", [backend = m_backend.get()] { return backend; })
        .add(P::core, "AppUpdateService", [this] { return m_appUpdate.get(); })
        .add(P::userRelated, "OrganisationService", [accounts = m_accounts.get()] { return &accounts->workspaces(); })
        .add(P::userRelated, "UserService", [accounts = m_accounts.get()] { return &accounts->users(); })
        .add(P::userRelated, "SubscriptionService", [reference = m_reference.get()] { return &reference->subscriptions(); })
        .add(P::userRelated, "OnboardingState", [this] { return &m_onboarding.get(); })
        .add(P::data, "ChatService",
             [chats = m_chat.get()] {
                 // A reset leaves a new chat service without its import tracker, so it is attached
                 // whenever the registry asks. Example: after a sign-out the next lookup builds a
                 // second service and gives it the same tracker the first had. Repeating this for
                 // an unchanged service sets the same pointer again.
                 auto& service = chats->service();
                 service.setImports(&chats->imports());
                 return &service;
             })
        .add(P::data, "ContactCardReader", [chats = m_chat.get()] { return &chats->cards(); })
        .add(P::data, "FileService", [files = m_files.get()] { return &files->service(); })
        // The contact book: loaded at start, its six tables emptied at sign-out and switch.
        .add(P::data, "ContactService", [contacts = m_contactsAndPlaces.get()] { return &contacts->localContacts(); })
        .add(P::data, "CollectionService", [wiring = m_collectionWiring.get()] { return &wiring->service(); })
        // The extraction state, and the review over it and the collections.
        .add(P::data, "ExtractionService", [wiring = m_collectionWiring.get()] { return &wiring->extraction().service(); })
        .add(P::data, "ReviewService", [wiring = m_collectionWiring.get()] { return &wiring->review(); })
        .add(P::data, "UnitsService", [reference = m_reference.get()] { return &reference->units(); })
        .add(P::data, "CurrencyService", [reference = m_reference.get()] { return &reference->currencies(); })
        .add(P::optional, "MediaKitService", [files = m_files.get()] { return &files->playbackLibrary(); })
        // Before the analytics service: a sign-out's partial summaries still reach it.
        .add(P::optional, "ChatUsageService", [usage = m_usage.get()] { return &usage->service(); })
        // Last: a sign-out wipes it after everything else.
        .add(P::optional, "AppAnalyticsService", [analytics = m_analytics.get()] { return &analytics->service(); });
}

// The chat engine's, the files area's and the account area's services (and the permissions the
// recorder asks) may still have work queued when the program ends, as the services of the other
// areas do; they stay until the process ends.
CompositionRoot::~CompositionRoot()
{
    // Each call moves the root's share away, so the member is empty from then on and must not be
    // used further down. The objects themselves live on, and with them the raw pointers and
    // references that queued work and other wirings hold.
    lifecycle::keepUntilExit(std::move(m_usage));
    lifecycle::keepUntilExit(std::move(m_chat));
    lifecycle::keepUntilExit(std::move(m_collectionWiring));
    lifecycle::keepUntilExit(std::move(m_reference));
    lifecycle::keepUntilExit(std::move(m_fills));
    lifecycle::keepUntilExit(std::move(m_files));
    lifecycle::keepUntilExit(std::move(m_permissions));
    lifecycle::keepUntilExit(std::move(m_analytics));
    lifecycle::keepUntilExit(std::move(m_hostChannels));
    lifecycle::keepUntilExit(std::move(m_backend));
    lifecycle::keepUntilExit(std::move(m_database));
    lifecycle::keepUntilExit(std::move(m_settingsStore));
    lifecycle::keepUntilExit(std::move(m_coreLink));
    lifecycle::keepUntilExit(std::move(m_nativeCore));
    lifecycle::keepUntilExit(std::move(m_accounts));
    // get() would build a new service if there were none, so exists() is asked first. Retiring it
    // keeps it alive past the root, as queued work may still reach it.
    if (m_appService.exists())
        m_appService.retire(&m_appService.get());
}

std::function<onboarding::OnboardingState&()> CompositionRoot::onboardingState()
{
    // Returns a function, not the state, so that callers find the current state after a sign-out
    // has replaced it.
    return m_onboarding.accessor();
}

contact::ContactService& CompositionRoot::contacts()
{
    return m_contactsAndPlaces->contacts();
}

void CompositionRoot::contactsInFront()
{
    // Returns at once, without waiting for the phone book; the text names the detached work.
    async::detach(m_contactsAndPlaces->localContacts().ensureDeviceAccess(false), "ContactService: phone book access");
}

location::LocationService& CompositionRoot::places()
{
    return m_contactsAndPlaces->places();
}

std::unique_ptr<contact::RunContactStaging> CompositionRoot::openContactStaging()
{
    // The caller owns the staging object; the root keeps no pointer to it.
    return m_contactsAndPlaces->openContactStaging();
}

} // namespace pellum::app
