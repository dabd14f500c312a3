#include "app/startup/Program.h"

#include "app/startup/AnalyticsWiring.h"
#include "app/startup/ReferenceWiring.h"
#include "services/reference/service/SubscriptionService.h"

#include "app/bindings/AssistantHostBindings.h"
#include "app/bindings/AssistantStatusBindings.h"
#include "app/bindings/ChatListBindings.h"
#include "app/bindings/SearchBindings.h"
#include "app/bindings/CollectionBindings.h"
#include "app/bindings/ChatScreenHosts.h"
#include "app/bindings/NewChatBindings.h"
#include "app/bindings/ChatNotifierBindings.h"
#include "app/bindings/ExtractionSessionBindings.h"
#include "app/startup/FillWiring.h"
#include "services/chat/service/ChatQueries.h"
#include "services/contact/service/RunContactStaging.h"
#include "services/extraction/session/ExtractionLauncher.h"
#include "app/bindings/NotificationBindings.h"
#include "app/bindings/SchedulerBindings.h"
#include "app/bindings/SettingsBindings.h"
#include "app/bindings/ShellBindings.h"
#include "app/errors/SentryService.h"
#include "app/startup/AccountsWiring.h"
#include "app/startup/AiWiring.h"
#include "app/startup/ChatWiring.h"
#include "app/startup/CollectionWiring.h"
#include "app/startup/ContactsAndPlaces.h"
#include "app/startup/ExtractionWiring.h"
#include "app/startup/FileWiring.h"
#include "app/files/ChatMediaStore.h"
#include "app/files/FilePlatform.h"
#include "app/localization/LocalizationService.h"
#include "app/root/AppLifecycle.h"
#include "app/bindings/UsageCounters.h"
#include "app/startup/UsageWiring.h"
#include "app/root/RootView.h"
#include "app/router/Router.h"
#include "app/bindings/AssistantLinkBindings.h"
#include "app/router/RoutePath.h"
#include "app/shell/ShellHost.h"
#include "features/collection/field_editors/FileOpening.h"
#include "app/shell/ShellPorts.h"
#include "app/window/WindowService.h"
#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "corelink/host/HostMessenger.h"
#include "corelink/host/LinuxHostLayer.h"
#include "core/async/Async.h"
#include "core/errors/ErrorReporting.h"
#include "core/lifecycle/RetiringSlot.h"
#include "core/ui/AvatarImageLoader.h"
#include "core/ui/BuddyItem.h"
#include "core/ui/CaretBlink.h"
#include "core/ui/MapTileStore.h"
#include "core/ui/QmlProgramObjects.h"
#include "services/extraction/models/ExtractionRun.h"
#include "core/ui/Snackbars.h"
#include "core/ui/UrlOpener.h"
#include "features/app_update/AppUpdateController.h"
#include "features/assistant/AssistantHost.h"
#include "features/search/GlobalSearchOpener.h"
#include "features/chat/composer/ChatComposerHost.h"
#include "features/chat/encryption/ChatEncryptionHost.h"
#include "features/chat/composer/ComposerAiRewrite.h"
#include "features/chat/controllers/ChatServiceWindowBackend.h"
#include "features/chat/controllers/MessageMediaBackend.h"
#include "features/chat/media_viewer/ProgramVideoPorts.h"
#include "features/chat/share/ShareToChatDevelopment.h"
#include "features/chat/share/ShareToChatReports.h"
#include "features/chat/share/ShareToChatState.h"
#include "features/chat/presentation/ChatTexts.h"
#include "features/autopilot/review/ReviewPrompts.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/autopilot/state/AutopilotHost.h"
#include "app/bindings/AutopilotBindings.h"
#include "features/autopilot/state/AutopilotActivity.h"
#include "features/collection/state/CollectionUsage.h"
#include "features/auth/AuthController.h"
#include "features/auth/SupabaseAuthBackend.h"
#include "features/onboarding/AccountServicesBackend.h"
#include "features/onboarding/OnboardingPorts.h"
#include "features/onboarding/SupabaseSession.h"
#include "services/app/service/AppService.h"
#include "services/chat/import/ChatImports.h"
#include "services/chat/service/ChatEncryption.h"
#include "services/chat/service/ChatService.h"
#include "services/chat/service/ChatSync.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/dorvik/services/DorvikServices.h"
#include "services/dorvik/varnel/VarnelControllers.h"
#include "services/dorvik/varnel/VarnelReactions.h"
#include "services/files/paths/FilePaths.h"
#include "services/database/service/DatabaseService.h"
#include "services/notifications/MessageNotifier.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/permissions/PermissionService.h"
#include "services/user/service/UserService.h"
#include "services/settings/SettingsStore.h"
#include "services/supabase/SupabaseService.h"

#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlContext>
#include <QtQuick/QQuickWindow>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace pellum::app {

namespace {

//! Runs the event loop until \a future completes; rethrows its failure.
void wait(Future<void> future)
{
    QEventLoop loop;
    while (!future.isReady())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    if (future.hasError())
        std::rethrow_exception(future.error());
}

AppLifecycle::Hooks lifecycleHooks(ChatWiring& chats, ExtractionWiring& extractions, database::DatabaseService& databases,
                                   std::function<analytics::AppAnalyticsService&()> analytics,
                                   std::function<void()> contactsInFront,
                                   std::function<analytics::ChatUsageService&()> usage)
{
    AppLifecycle::Hooks hooks;
    // Back in front: the contacts permission and the permission person properties may have
    // changed meanwhile.
    hooks.resumedExtras = [analytics, contactsInFront = std::move(contactsInFront)] {
        contactsInFront();
        async::detach(analytics().syncPermissionProperties(), "analytics permission properties");
    };
    // The usage counters' clocks run while the application is in front; back in front, they
    // also send what past days still hold.
    hooks.appResumed = [analytics, usage] {
        analytics().applicationResumed();
        usage().appResumed();
    };
    hooks.appPaused = [analytics, usage] {
        analytics().applicationPaused();
        usage().appPaused();
    };
    hooks.closeDatabases = [db = &databases] { return db->shutdown(); };
    hooks.reopenDatabases = [db = &databases] { return db->onInitialize(); };
    hooks.report = [](std::exception_ptr e) { ErrorReporting::captureException(e); };
    hooks.extractionLifecycleChanged = [extractions = &extractions](LifecycleState state) {
        if (extraction::ExtractionScheduler* scheduler = extractions->builtScheduler())
            scheduler->onLifecycle(state == LifecycleState::resumed);
    };
    // Only a chat service that has started has a sync to pause or resume.
    hooks.pauseSync = [wiring = &chats]() -> Future<void> {
        auto& chat = wiring->service();
        return chat.isInitialized() ? chat.sync().pauseSync() : Future<void>::ready();
    };
    hooks.resumeSync = [wiring = &chats]() -> Future<void> {
        auto& chat = wiring->service();
        return chat.isInitialized() ? chat.sync().resumeSync() : Future<void>::ready();
    };
    return hooks;
}

//! The authentication of \a backend's client, once the backend service has started; none
//! before.
std::function<std::shared_ptr<supabase::AuthClient>()> startedAuthClient(supabase::SupabaseService& backend)
{
    return [&backend]() -> std::shared_ptr<supabase::AuthClient> {
        return backend.isInitialized() ? backend.client().authHandle() : nullptr;
    };
}

//! After a verified code: the chat service starts (homeserver sign-in and sync) and its
//! encryption start is waited for; then the core tells whether this device is verified.
Future<bool> startChatAndAskDeviceVerified(ChatWiring& chats, corelink::NativeCore& core)
{
    auto& chat = chats.service();
    // The registry hands the tracker over only when it starts its data services, which a
    // sign-in in this run comes before.
    chat.setImports(&chats.imports());
    Future<void> started = chat.initialize();
    co_await started;
    Future<void> ready = chat.encryption().e2eeReady();
    co_await ready;
    if (!chat.userId())
        co_return false;
    Future<bool> verified = core.api().isOwnDeviceVerified();
    co_return co_await verified;
}

//! Gives the sign-in screens of \a engine the backend's authentication. Given before the
//! engine loads a page: the pages copy their environment when QML makes them, and reach
//! the client only when used, which is after the core services (the backend client among
//! them) have started.
//! Sign-in's events and the identity it learns once the code is verified.
class SignInAnalytics final : public auth::AuthAnalytics
{
public:
    explicit SignInAnalytics(std::function<analytics::AppAnalyticsService&()> service) : m_service(std::move(service)) {}

    void track(analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties) override
    {
        async::detach(m_service().track(event, properties), "analytics sign-in event");
    }
    Future<void> identify(const std::string& email, const std::string& userId,
                          const std::optional<std::string>& userName) override
    {
        Future<bool> identifying = m_service().identify(
            QString::fromStdString(email), QString::fromStdString(userId),
            userName ? std::optional<QString>(QString::fromStdString(*userName)) : std::nullopt);
        co_await identifying;
    }

private:
    std::function<analytics::AppAnalyticsService&()> m_service;
};

void provideSignInBackend(QJSEngine& engine, ChatWiring& chats, supabase::SupabaseService& backend,
                          corelink::NativeCore& core, std::function<AppService&()> app,
                          std::function<analytics::AppAnalyticsService&()> analytics, AccountsWiring& accounts)
{
    auth::AuthEnvironment environment;
    // A user without a complete profile signed in for the first time; unknown until the
    // user service has started.
    environment.isNewUser = [accounts = &accounts]() -> std::optional<bool> {
        user::UserService& users = accounts->users();
        if (!users.isInitialized())
            return std::nullopt;
        return users.userDataIncomplete();
    };
    environment.backend = std::make_shared<auth::SupabaseAuthBackend>(startedAuthClient(backend));
    environment.analytics = std::make_shared<SignInAnalytics>(std::move(analytics));
    environment.startUserServices = [app]() -> Future<void> {
        std::vector<Future<void>> started;
        for (auto* service : app().servicesUserRelated())
            started.push_back(service->initialize());
        return async::whenAll(std::move(started));
    };
    environment.deviceVerified = [wiring = &chats, core = &core] {
        return startChatAndAskDeviceVerified(*wiring, *core);
    };
    environment.setDeviceVerified = [app](bool v) { app().setDeviceVerified(v); };
    ui::QmlProgramObjects::providePorts<auth::AuthController>(engine, std::move(environment));
}

//! Waits for the workspaces' and the profile's pulls, which already run.
//! The three pulls a new workspace needs, started together, then the subscription's reload.
Future<void> accountsPulled(Future<bool> workspaces, Future<bool> subscription, Future<bool> profile,
                            std::function<reference::SubscriptionService&()> subscriptions)
{
    co_await workspaces;
    co_await subscription;
    co_await profile;
    Future<void> reloaded = subscriptions().refresh();
    co_await reloaded;
}

//! Gives the onboarding screens of \a engine the account services of \a accounts, so what they
//! write is what the shell reads; the session itself stays with the backend client and the
//! app service.
void provideOnboardingBackend(QJSEngine& engine, supabase::SupabaseService& backend,
                              std::function<onboarding::OnboardingState&()> state,
                              std::shared_ptr<onboarding::AccountServicesBackend> accounts, SentryService& errorReports,
                              std::function<AppService&()> app,
                              std::function<settings::LocalAppRepository&()> settings, AccountsWiring& accountServices,
                              std::function<analytics::AppAnalyticsService&()> analytics,
                              std::function<reference::SubscriptionService&()> subscriptions)
{
    onboarding::OnboardingEnvironment environment;
    environment.state = std::move(state);
    environment.profiles = accounts;
    environment.workspaces = accounts;
    auto session = std::make_shared<onboarding::SupabaseSession>(
        startedAuthClient(backend), [app] { return app().logout(); });
    session->setConfirmingLogout([app](std::function<Future<bool>(int)> confirm) {
        return app().logoutIfConfirmed(std::move(confirm));
    });
    environment.session = std::move(session);
    environment.track = [analytics](analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties) {
        async::detach(analytics().track(event, properties), "analytics onboarding event");
    };
    environment.preferredCountry = [settings] { return settings().preferredCountry(); };
    environment.setPreferredCountry = [settings](const QString& code) { settings().setPreferredCountry(code); };
    environment.setCurrentWorkspace = [accounts](const QString& uid) { return accounts->setCurrentWorkspace(uid); };
    environment.syncAccounts = [services = &accountServices, subscriptions] {
        Future<bool> workspaces = services->workspaces().sync();
        Future<bool> subscription = subscriptions().sync();
        Future<bool> profile = services->users().sync();
        return accountsPulled(std::move(workspaces), std::move(subscription), std::move(profile), subscriptions);
    };
    // The profile just made: error reports and analytics learn who this is.
    environment.identify = [reports = &errorReports, analytics](const onboarding::ProfileRow& row,
                                                                const std::optional<QString>& workspace) {
        async::detach(reports->identify(workspace, row.email, row.uid, row.fullName), "identify");
        async::detach(analytics().identify(row.email, row.uid, row.fullName), "analytics identify");
    };
    onboarding::provideOnboardingEnvironment(engine, environment);
}

#ifndef PELLUM_SHIPPED
//! Development builds: PELLUM_FRAME_LOG names a file that gets a line per frame drawn
//! ("frame <ms>"), per page shown ("page <name> <ms>") and per state the start-up sequence
//! reaches ("state <name> <ms>"), times on the monotonic clock, for the start-up benchmark.
class FrameLog
{
public:
    //! Opens the log when one is asked for; the sequence's states are logged from now on,
    //! as the window's first page starts one while it loads.
    static std::shared_ptr<FrameLog> open(RootView& rootView)
    {
        const QString path = qEnvironmentVariable("PELLUM_FRAME_LOG");
        if (path.isEmpty())
            return nullptr;
        auto log = std::make_shared<FrameLog>();
        log->m_file.setFileName(path);
        if (!log->m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return nullptr;
        QObject::connect(&rootView, &RootView::startupStateChanged, &rootView,
                         [log](const QString& state) { log->line("state " + state.toUtf8()); });
        return log;
    }

    //! Logs the frames of \a window and the pages of \a router from now on.
    static void watch(const std::shared_ptr<FrameLog>& log, QWindow* window, Router& router)
    {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (!log || !quick)
            return;
        // Frames are swapped on the render thread; the time is taken there.
        QObject::connect(quick, &QQuickWindow::frameSwapped, quick, [log] { log->line("frame"); },
                         Qt::DirectConnection);
        const auto page = [log, &router] { log->line("page " + router.page().toUtf8()); };
        QObject::connect(&router, &Router::changed, quick, page);
        page();
    }

private:
    void line(const QByteArray& text)
    {
        const auto ms = std::chrono::duration<double, std::milli>(
            std::chrono::steady_clock::now().time_since_epoch()).count();
        QMutexLocker locker(&m_mutex);
        m_file.write(text + ' ' + QByteArray::number(ms, 'f', 1) + '\n');
        m_file.flush();
    }

    QMutex m_mutex;
    QFile m_file;
};
#endif

//! Whether this device is verified, once encryption is ready. A coroutine of its own, not a
//! lambda's body: start-up gives up waiting after a while, and what a lambda captured goes with
//! the lambda while its coroutine may still be waiting.
Future<bool> deviceVerified(ChatWiring& chats)
{
    Future<void> ready = chats.service().encryption().e2eeReady();
    co_await ready;
    Future<bool> verified = chats.service().encryption().isDeviceVerified();
    co_return co_await verified;
}

splash::SplashCubit::Dependencies splashDependencies(CompositionRoot& root)
{
    splash::SplashCubit::Dependencies d;
    d.registry = &root.registry();
    d.user = [app = root.appServiceAccess()] { return app().user(); };
    d.profile = &root.profileState();
    d.tracking = root.errorReports().startupTracking();
    // At start-up with a session: the signed-in user, once the profile is known.
    d.identifyAnalytics = [analytics = root.analytics().access()](const splash::ProfileIdentity& who) {
        async::detach(analytics().identify(who.email, who.uid, who.fullName), "analytics identify");
    };
    d.setDeviceVerified = [app = root.appServiceAccess()](bool v) { app().setDeviceVerified(v); };
    d.deviceVerification = [chats = &root.chat()] { return deviceVerified(*chats); };
    // A first workspace made on the set-up pages starts the data services the start-up held back.
    d.watchWorkspace = [accounts = &root.accounts()](std::function<void()> hook) {
        accounts->workspaces().setCallback("startup data services", std::move(hook));
    };
    return d;
}

} // namespace

struct Program::Parts
{
    Parts(QQmlApplicationEngine& e, CompositionRoot::Overrides overrides)
        : engine(e), root(std::move(overrides)), guard(root.guardState()), router(guard),
          lifecycle(lifecycleHooks(root.chat(), root.collectionWiring().extraction(), root.database(),
                                   root.analytics().access(), [root = &root] { root->contactsInFront(); },
                                   root.usage().access())),
          rootView(router, splashDependencies(root), lifecycle), texts(root.localization()),
          chatHosts(makeChatScreenHosts(engine, router, root.chat(), root.files().dialogs(), root.usage().access()))
    {
    }

    QQmlApplicationEngine& engine;
    CompositionRoot root;
    RouteGuard guard;
    Router router;
    AppLifecycle lifecycle;
    RootView rootView;
    TextLookup texts;
    //! Given to the engine before it loads the window.
    ChatScreenHosts chatHosts;
    app_update::AppUpdateController appUpdate;
    //! The window's one message bar queue; the window's views, which the engine tears down
    //! after the program, still reach it then, so it stays until the process ends.
    std::shared_ptr<ui::Snackbars> bars = std::make_shared<ui::Snackbars>(nullptr);
    //! Opens the global search over the window; its host in the window reaches it until the
    //! views are gone, so it stays until the process ends, like the bars.
    std::shared_ptr<search::GlobalSearchOpener> search = std::make_shared<search::GlobalSearchOpener>();
    //! The chat screens' texts over the program's text table, in QML and in the C++ behind
    //! the views; it stays until the process ends, like the bars.
    std::shared_ptr<chat::ChatTexts> chatTexts;
    //! What the window's shells run on; it stays until the process ends, like the bars.
    std::shared_ptr<ShellHost> shell;
    //! The window's avatar pictures; its network access ends with the program.
    std::shared_ptr<ui::AvatarImageLoader> avatars;
    std::unique_ptr<NotificationBindings> notifications;
    //! Starts the extraction sessions of the background cycle and of the assistant's fills.
    std::shared_ptr<extraction::ExtractionLauncher> sessions;
    //! The review controls' questions, asked of the window's root view by every screen;
    //! before the collection host, whose controls ask through it.
    std::unique_ptr<autopilot::ReviewPrompts> reviewPrompts = std::make_unique<autopilot::ReviewPrompts>();
    //! Before the collection host: the open collection's state unregisters from it.
    std::unique_ptr<assistant::AssistantHost> assistant;
    std::unique_ptr<collection::CollectionFeatureHost> collections;
    //! The autopilot's activity and its page's host; after the collection host, whose
    //! create form its empty page opens.
    std::unique_ptr<AutopilotBindings> autopilot;
    //! Records sent into chats from the share sheet and the assistant's results.
    std::shared_ptr<chatui::ShareToChatReports> shareReports =
        recordSendReports(root.collectionWiring(), [usage = root.usage().access()] {
            usage().countCollection(analytics::CollectionUsageCount::sharePickerClosedUnsent);
        });
    QWindow* window = nullptr;
    //! The text caret stands still after a while without input.
    ui::CaretBlink caretBlink;
};

Program::Program(QQmlApplicationEngine& engine, CompositionRoot::Overrides overrides)
    : m_parts(std::make_unique<Parts>(engine, std::move(overrides)))
{
    ChatWiring& chats = m_parts->root.chat();
    const auto chatService = [wiring = &chats]() -> chat::ChatService& { return wiring->service(); };
    const auto chatRepository = [wiring = &chats]() -> chat::ChatRepository& { return wiring->repository(); };
    provideSignInBackend(m_parts->engine, chats, m_parts->root.backend(), m_parts->root.nativeCore(),
                         m_parts->root.appServiceAccess(), m_parts->root.analytics().access(),
                         m_parts->root.accounts());
    provideOnboardingBackend(m_parts->engine, m_parts->root.backend(), m_parts->root.onboardingState(),
                             m_parts->root.onboardingAccounts(), m_parts->root.errorReports(),
                             m_parts->root.appServiceAccess(), m_parts->root.settingsStore().localAccess(),
                             m_parts->root.accounts(), m_parts->root.analytics().access(),
                             m_parts->root.collectionWiring().reference().subscriptionsAccess());
    provideSettingsPorts(m_parts->engine, m_parts->root);
    ShellEnvironment shellEnvironment = realShellEnvironment(
        m_parts->root.accounts().workspacesAccess(), m_parts->root.accounts().usersAccess(), chatService,
        m_parts->root.network(),
        [collections = &m_parts->root.collectionWiring()] { collections->collections().startWorkspaceSync(); });
    // The sidebar lists the collections; an opening from it is counted with the collection
    // screens' usage, which the collection host (built below) holds.
    shellEnvironment.collections = collectionShellPort(
        m_parts->root.collectionWiring(), [parts = m_parts.get()](const QString& source) {
            if (parts->collections && parts->collections->scopePorts().usage)
                parts->collections->scopePorts().usage->openingCollection(source);
        });
    // Ctrl+K and the sidebar's search open the global search over everything.
    shellEnvironment.hooks.openSearch = [opener = m_parts->search] {
        async::detach(opener->open(search::GlobalSearchScope::all), "global search");
    };
    // The shell reports each closing of the assistant surface to the assistant.
    shellEnvironment.hooks.aiSurfaceClosed = [ai = &m_parts->root.ai()] {
        if (dorvik::varnel::VarnelController* current = ai->assistant().existing())
            current->aiSurfaceClosed();
    };
    shellEnvironment.hooks.track = m_parts->root.analytics().events();
    // Where the shell shows the assistant goes with the assistant's product events.
    shellEnvironment.hooks.aiChatOpened = [ai = &m_parts->root.ai()](const QString& surface,
                                                                     const analytics::AnalyticsProperties& properties) {
        ai->assistantOpened(surface, properties);
    };
    shellEnvironment.hooks.aiHasConversation = [ai = &m_parts->root.ai()] { return ai->assistantHasConversation(); };
    // The shell's device approvals open in the encryption host of this window.
    shellEnvironment.hooks.openDeviceApproval = [host = m_parts->chatHosts.encryption](const QString& flowId,
                                                                                      const QString& userId) {
        return host->openApproval(flowId, userId);
    };
    m_parts->shell = std::make_shared<ShellHost>(std::move(shellEnvironment));
    ui::QmlProgramObjects::provide<ShellHost>(m_parts->engine, m_parts->shell.get());
    lifecycle::keepUntilExit(m_parts->shell);
    chatui::ChatFeatureEnvironment chatEnvironment = chatui::ChatServiceWindowBackend::environment(
        chatService, chatRepository, m_parts->root.nativeCore(), m_parts->chatHosts.counters->windowUsage());
    // A chat window's media viewer plays its videos through the files area.
    chatui::ProgramVideoSources videoSources = m_parts->root.files().videoSources();
    videoSources.modelContext = [&chats] { return chats.modelContext(); };
    chatEnvironment.videoPorts = chatui::programVideoPorts(videoSources, {});
    // "Ask the assistant" on chat messages attaches them to the assistant's next message.
    chatEnvironment.attachAssistantEvents = [ai = &m_parts->root.ai()](const std::vector<chat::ChatEvent>& events) {
        ai->assistant().current().reactions().attachEvents(events);
    };
    // Unselecting them, or leaving the selection, takes them off again.
    chatEnvironment.detachAssistantEvents = [ai = &m_parts->root.ai()](const std::vector<chat::ChatEvent>& events) {
        if (dorvik::varnel::VarnelController* current = ai->assistant().existing())
            current->reactions().removeEvents(events);
    };
    // A message the assistant's card took off leaves the chat window's selection too.
    chatEnvironment.watchAssistantRemovals = [parts = m_parts.get()](QObject* context,
                                                                     std::function<void(const QString&)> removed) {
        if (parts->assistant)
            QObject::connect(parts->assistant.get(), &assistant::AssistantHost::attachedEventRemoved, context,
                             std::move(removed));
    };
    chatEnvironment.clearAssistantAttachments = [ai = &m_parts->root.ai()] {
        if (dorvik::varnel::VarnelController* current = ai->assistant().existing())
            current->reactions().clearAllEvents();
    };
    // The chat home and its windows take it from the window's engine when they start.
    chatui::provideChatFeatureEnvironment(m_parts->engine, chatEnvironment);
    FileWiring& fileWiring = m_parts->root.files();
    // The composers and their rewrite rows take these from the window's engine.
    ui::QmlProgramObjects::providePorts<chatui::ChatComposerHost>(
        m_parts->engine,
        chatui::ChatComposerHost::Ports::program(chatService, fileWiring.recording(), fileWiring.playback(),
                                                 fileWiring.serviceAccess(), m_parts->root.mediaLibrary(),
                                                 m_parts->chatHosts.counters));
    ui::QmlProgramObjects::providePorts<chatui::ComposerAiRewrite>(
        m_parts->engine, chatui::ComposerAiRewrite::Ports::program(
                             [services = &m_parts->root.ai().services()] { return &services->service(); }, chats.track()));
    // The window's media views and the contact-card reader share one chat media cache.
    chats.setCardMedia(&provideChatMedia(m_parts->engine, fileWiring.serviceAccess()));
    provideFileViews(m_parts->engine, fileWiring.storage(), fileWiring.playback(), m_parts->root.mediaLibrary());
    ui::QmlProgramObjects::provide<ui::Snackbars>(m_parts->engine, m_parts->bars.get());
    lifecycle::keepUntilExit(m_parts->bars);
    // The mascots' motion: nothing on this desktop asks for less, so it stays as it is.
    auto motion = std::make_shared<ui::MotionPreference>();
    ui::QmlProgramObjects::provide<ui::MotionPreference>(m_parts->engine, motion.get());
    lifecycle::keepUntilExit(std::move(motion));
    // The window's avatar pictures, fetched with credentials only from the backend.
    m_parts->avatars = avatarLoader();
    ui::QmlProgramObjects::provide<ui::AvatarImageLoader>(m_parts->engine, m_parts->avatars.get());
    // Every map of the window draws from one tile store, over the stored map settings and the
    // user's cache folder.
    auto tiles = std::make_shared<ui::MapTileStore>(
        ui::MapTileSettings::load(), QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/map-tiles"));
    ui::QmlProgramObjects::provide<ui::MapTileStore>(m_parts->engine, tiles.get());
    lifecycle::keepUntilExit(std::move(tiles));
    // Links, map searches and the legal pages open in the desktop's own programs.
    auto opener = std::make_shared<ui::DesktopUrlOpener>();
    ui::QmlProgramObjects::provide<ui::UrlOpener>(m_parts->engine, opener.get());
    lifecycle::keepUntilExit(std::move(opener));
    chatui::provideMessageMediaBackend(m_parts->engine, chatService, fileWiring.serviceAccess(), fileWiring.dialogs());
    chatui::ShareToChatPorts sharePorts =
        chatui::ShareToChatPorts::program(chatService, fileWiring.storage(), m_parts->root.mediaLibrary());
    sharePorts.reports = m_parts->shareReports;
    ui::QmlProgramObjects::providePorts<chatui::ShareToChatState>(m_parts->engine, std::move(sharePorts));
#ifndef PELLUM_SHIPPED
    // The gallery's development entry of the share sheet, over this run's services.
    chatui::ShareToChatDevelopment::registerGalleryEntry();
    auto shareEntry = std::make_shared<chatui::ShareToChatDevelopment>(
        [backend = &m_parts->root.backend()]() -> std::optional<std::string> {
            return backend->isInitialized() ? backend->currentUserId() : std::nullopt;
        });
    ui::QmlProgramObjects::provide(m_parts->engine, shareEntry.get());
    lifecycle::keepUntilExit(std::move(shareEntry));
#endif
    Parts& p = *m_parts;
    p.appUpdate.setService(&p.root.appUpdate());
    p.appUpdate.setTexts([texts = &p.root.localization().table()](const QString& key, const QStringList& args) {
        return texts->tr(key, args);
    });
    p.root.appUpdateViews().showDialog = [&p](QString latest) { return p.appUpdate.showDialog(latest); };
    p.root.appUpdateViews().checked = [&p] { p.appUpdate.notifyChanged(); };
}

Program::~Program()
{
    // The window's views outlive the program: they let go of the assistant's host first, so
    // that no binding reads it, or the states it owns, while it is being destroyed.
    if (m_parts && m_parts->assistant)
        m_parts->engine.rootContext()->setContextProperty(QStringLiteral("appAssistant"), static_cast<QObject*>(nullptr));
}

QWindow* Program::start()
{
    Parts& p = *m_parts;
    ChatWiring& chats = p.root.chat();
    const auto chatService = [wiring = &chats]() -> chat::ChatService& { return wiring->service(); };
    const auto chatRepository = [wiring = &chats]() -> chat::ChatRepository& { return wiring->repository(); };
    // This desktop's answers to the host calls: the notification permission (whether a
    // notification service is on the session bus), alerts and hiding the windows. Every
    // notification waits on the first. The contacts are authorised while a fixture phone
    // book stands in for the desktop's missing one.
    corelink::host::LinuxHostLayer::Services host = corelink::host::LinuxHostLayer::defaultServices();
    host.contactsAuthorised = !ContactsAndPlaces::phoneBookFixture().isEmpty();
    corelink::host::LinuxHostLayer::install(p.root.hostChannels(), std::move(host));
    wait(p.root.nativeCore().init());
    // The file roots, before anything stores a file (chat attachments, voice notes).
    wait(p.root.files().paths().initialize());
    QQmlContext* context = p.engine.rootContext();
    context->setContextProperty(QStringLiteral("appRouter"), &p.router);
    context->setContextProperty(QStringLiteral("appStartup"), &p.rootView);
    context->setContextProperty(QStringLiteral("appTexts"), &p.texts);
    context->setContextProperty(QStringLiteral("appUpdate"), &p.appUpdate);
    context->setContextProperty(QStringLiteral("appReviewPrompts"), p.reviewPrompts.get());
    // The assistant view's host over the program's one assistant controller; it asks for
    // the consent to send chat content on the mounted view.
    const TextTable& texts = p.root.localization().table();
    assistant::AssistantHost::Ports assistantPorts = programAssistantHostPorts(p.root, texts);
    // Fill calls are labelled by what their runs read and drafted.
    assistantPorts.run = [wiring = &p.root.collectionWiring()](const QString& uid) {
        return std::shared_ptr<const extraction::ExtractionRun>(wiring->extraction().service().run(uid));
    };
    // Links in answers: "app:" places over the router and the shell, https addresses
    // through the engine's opener (a run may have put a recorder in its place).
    assistantPorts.appLinks = assistantAppLinks(
        p.root.accounts(), p.root.collectionWiring(), p.router, [&p] { return p.shell.get(); },
        [parts = &p](const QString& source) {
            if (parts->collections && parts->collections->scopePorts().usage)
                parts->collections->scopePorts().usage->openingCollection(source);
        });
    assistantPorts.openWeb = [engine = &p.engine](const QUrl& url) {
        ui::UrlOpener* opener = ui::QmlProgramObjects::provided<ui::UrlOpener>(engine);
        return opener && opener->canOpen(url) && opener->open(url);
    };
    assistantPorts.environment = p.root.collectionWiring().sharedEnvironment();
    assistantPorts.opening = std::make_shared<const collection::FileOpening>(
        collection::FileOpening::program(p.root.files().storage()));
    assistantPorts.shareFile = [storage = p.root.files().storage()](files::RemoteFile file) {
        return dorvik::varnel::varnelShareFileOf(std::move(file), storage);
    };
    // A results card's records go to the share sheet's reports; edit and send opens the
    // open chat with the record in its composer.
    assistantPorts.sendReports = p.shareReports;
    assistantPorts.editInChat = [router = &p.router](const QString& roomId, const QString& text, const QVariantList& files) {
        router->goWith(RoutePaths::build(RoutePath::chatRoom, {roomId}),
                       QVariantMap{{QStringLiteral("text"), text}, {QStringLiteral("files"), files}});
    };
    assistantPorts.runs = p.root.collectionWiring().extraction().analyticsRuns();
    // A fill card's progress and time left are the autopilot's own measures of the run,
    // made once the autopilot's parts exist.
    assistantPorts.fills->progressOf = [parts = &p](const extraction::ExtractionRun& run) -> std::optional<double> {
        return parts->autopilot ? parts->autopilot->activity().progressOf(&run) : std::nullopt;
    };
    assistantPorts.fills->timeLeft = [parts = &p](const extraction::ExtractionRun& run) {
        return parts->autopilot ? parts->autopilot->activity().timeLeftText(run) : QString();
    };
    p.assistant = std::make_unique<assistant::AssistantHost>(std::move(assistantPorts));
    p.root.ai().setConsentDialog([host = p.assistant.get()] { return host->askConsent(); });
    p.root.ai().setInBackground([lifecycle = &p.lifecycle] { return lifecycle->inBackground(); });
    p.root.usage().setLifecycle([lifecycle = &p.lifecycle] { return lifecycle->state() == LifecycleState::resumed; });
    p.root.ai().setExtractionStatus(programExtractionStatus(chats, p.root.collectionWiring()));
    p.root.ai().setRecordSearch(programRecordLookups(chats, p.root.collectionWiring()), p.root.places());
    context->setContextProperty(QStringLiteral("appAssistant"), p.assistant.get());
    // The window's items outlive the program's parts (the engine is the caller's): an open
    // collection torn down with the window finds the assistant gone and skips it.
    CollectionAssistantHooks collectionAssistant;
    collectionAssistant.attach = [host = QPointer<assistant::AssistantHost>(p.assistant.get())](QString uid,
                                                                                             QObject* view) {
        if (host)
            host->attachCollectionView(uid, view);
    };
    collectionAssistant.detach = [host = QPointer<assistant::AssistantHost>(p.assistant.get())](QString uid,
                                                                                             QObject* view) {
        if (host)
            host->detachCollectionView(uid, view);
    };
    // The create form's assistant choice sends its prompt to the program's one assistant.
    collectionAssistant.sendPrompt = [ai = &p.root.ai()](QString prompt) {
        return ai->assistant().current().sendMessage(std::move(prompt));
    };
    // The offer banner's fills start through the assistant, which reports them.
    collectionAssistant.acceptFillOffer = [ai = &p.root.ai()] { return ai->assistant().current().acceptFillOffer(); };
    // So are a field page's fills from chats.
    collectionAssistant.startRefill = [ai = &p.root.ai()](extraction::ExtractionRefillTarget target) {
        return ai->assistant().current().startRefill(std::move(target));
    };
    // The collection model names contact values by the contact book, which the spine cannot
    // reach: the program adds it to the collection wiring's environment here, before any
    // collection screen.
    p.root.collectionWiring().environment().contacts = contactsLookup(p.root.contacts(), texts);
    p.collections = makeCollectionFeatureHost(p.router, p.root.places(), p.root.contacts(), chatService, p.chatHosts.counters, p.root.collectionWiring(), p.root.fills(), p.root.files(),
                                               texts, *p.bars, *p.shell, p.root.network(), *p.reviewPrompts,
                                               std::move(collectionAssistant), [opener = p.search] {
                                                   async::detach(opener->open(search::GlobalSearchScope::collections, true),
                                                                 "collection search");
                                               });
    context->setContextProperty(QStringLiteral("appCollections"), p.collections.get());
    p.autopilot = std::make_unique<AutopilotBindings>(chats, p.root.collectionWiring(), p.root.accounts(), texts,
                                                      p.root.network(), *p.reviewPrompts, *p.collections, p.router,
                                                      *p.bars, p.root.analytics().events());
    context->setContextProperty(QStringLiteral("appAutopilot"), &p.autopilot->host());
    // The chat lists and seen-by lists the window's views make take these ports when they start.
    p.chatTexts = std::make_shared<chat::ChatTexts>(p.root.lastingTexts());
    ui::QmlProgramObjects::provide<chat::ChatTexts>(p.engine, p.chatTexts.get());
    lifecycle::keepUntilExit(p.chatTexts);
    provideChatListPorts(p.engine, p.router, chats, p.chatHosts, *p.chatTexts, [opener = p.search] {
        return opener->open(search::GlobalSearchScope::chat, true);
    });
    lifecycle::keepUntilExit(p.search);
    context->setContextProperty(QStringLiteral("appSearch"), p.search.get());
    provideGlobalSearchPorts(p.engine, p.router, chats, p.root.collectionWiring(), *p.chatHosts.usage, texts,
                             [parts = &p](const QString& source) {
                                 if (parts->collections && parts->collections->scopePorts().usage)
                                     parts->collections->scopePorts().usage->openingCollection(source);
                             });
    provideMessageInfoPorts(p.engine, chats);
#ifndef PELLUM_SHIPPED
    const std::shared_ptr<FrameLog> frameLog = FrameLog::open(p.rootView);
#endif
    p.engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Pellum/App/Main.qml")));
    if (p.engine.rootObjects().isEmpty())
        throw std::runtime_error("the window did not load");
    p.window = qobject_cast<QWindow*>(p.engine.rootObjects().constFirst());
    p.root.window().setWindow(p.window);
#ifndef PELLUM_SHIPPED
    FrameLog::watch(frameLog, p.window, p.router);
#endif
    // The message notifier listens to the chat service; it is a data service of the
    // registry, started after sign-in beside the chat service, and wiped before it.
    p.notifications = std::make_unique<NotificationBindings>(
        p.router, p.window, p.root.permissions().notification(), texts, p.root.nativeCore(), p.root.analytics().events());
    p.notifications->installChat(std::make_shared<ChatServiceNotifierChat>(ChatServiceNotifierChat::Sources{chatService, chatRepository}));
    p.root.registry().add(ServicePriority::data, "MessageNotifier",
                          [bindings = p.notifications.get()] { return &bindings->notifier(); });
    // Background extraction: a data service, wiped first at sign-out; its notice goes
    // through the notifications above.
    p.sessions = programSessionLauncher(chats, p.root.collectionWiring(), p.root.contacts(), p.root.places(),
                                        [root = &p.root] { return root->openContactStaging(); }, p.root.files().storage(),
                                        ChatMediaStore::access(chatRepository, p.root.nativeCore()),
                                        p.root.accounts().workspaceNotes(), p.root.ai().services(), p.root.fills().unlisted(),
                                        p.root.ai().mapLinks());
    // The assistant drafts from its chat with the same drafting, committed at once.
    p.root.ai().setDraftRecords(programDraftRecords(chats, p.root.collectionWiring(), p.root.contacts(), p.root.places(),
                                                    p.root.files().storage(),
                                                    ChatMediaStore::access(chatRepository, p.root.nativeCore()),
                                                    p.root.fills().unlisted(), p.root.ai().mapLinks()),
                                programDraftStaging([root = &p.root] { return root->openContactStaging(); },
                                                    p.root.contacts()));
    // The assistant's fills launch their sessions through the same launcher.
    p.root.fills().setSessionLaunches(
        {.fill = programFillLaunch(p.sessions, p.root.ai().services(), chats, p.root.collectionWiring()),
         .refill = programRefillLaunch(p.sessions, p.root.ai().services(), chats, p.root.collectionWiring())});
    p.root.collectionWiring().extraction().setSchedulerPorts([&p, wiring = &chats, texts = &texts] {
        return programSchedulerPorts(p.notifications->service(), p.sessions, *wiring, p.root.collectionWiring(), p.root.fills(),
                                     p.root.accounts(), *texts, p.root.network(), p.root.ai().services());
    });
    p.root.registry().add(ServicePriority::data, "ExtractionScheduler",
                          [extractions = &p.root.collectionWiring().extraction()] { return &extractions->scheduler(); });
    std::vector<Future<void>> essentials;
    for (auto* service : p.root.appService().servicesEssential())
        essentials.push_back(service->initialize());
    wait(async::whenAll(std::move(essentials)));
    QObject::connect(qApp, &QGuiApplication::aboutToQuit, &p.rootView, [&p] {
        if (p.window)
            WindowService::saveGeometry(*p.window);
        p.rootView.aboutToQuit();
    });
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &p.rootView,
                     &RootView::applicationStateChanged);
    return p.window;
}

void Program::openLink(const QUrl& link)
{
    m_parts->rootView.handleDeepLink(link);
}

Router& Program::router()
{
    return m_parts->router;
}

CompositionRoot& Program::root()
{
    return m_parts->root;
}

const ChatScreenHosts& Program::chatHosts() const
{
    return m_parts->chatHosts;
}

ui::Snackbars& Program::snackbars()
{
    return *m_parts->bars;
}

ShellHost& Program::shell()
{
    return *m_parts->shell;
}

} // namespace pellum::app
