#include "app/bindings/NotificationBindings.h"
#include "app/bindings/ShellBindings.h"
#include "app/errors/SentryService.h"
#include "app/localization/LocalizationService.h"
#include "app/root/AppLifecycle.h"
#include "app/root/RootView.h"
#include "app/router/Router.h"
#include "app/shell/ShellPorts.h"
#include "app/startup/CompositionRoot.h"
#include "app/window/WindowService.h"
#include "bridge/NativeCore.h"
#include "core/async/Async.h"
#include "core/errors/ErrorReporting.h"
#include "core/errors/Errors.h"
#include "core/themes/FontLoader.h"
#include "core/themes/Theme.h"
#include "core/ui/QmlTypes.h"
#include "features/app_update/AppUpdateController.h"
#include "features/auth/AuthBackend.h"
#include "features/auth/SupabaseAuthBackend.h"
#include "features/onboarding/OnboardingPorts.h"
#include "features/onboarding/AccountServicesBackend.h"
#include "features/onboarding/SupabaseOnboardingBackend.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/settings/LocalAppRepository.h"
#include "services/app/service/AppService.h"
#include "services/database/service/DatabaseService.h"
#include "services/supabase/SupabaseService.h"

#include <QtCore/QEventLoop>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Pellum_AppPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_App_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AppUpdatePlugin)

using namespace pellum;

namespace {

//! Runs the event loop until \a future completes, then gives its result (or throws).
void wait(Future<void> future)
{
    QEventLoop loop;
    while (!future.isReady())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    if (future.hasError())
        std::rethrow_exception(future.error());
}

//! The "pellum:" link the program was started with, if any.
std::optional<QUrl> launchLink()
{
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QUrl url(args[i]);
        if (url.scheme() == QLatin1String("pellum"))
            return url;
    }
    return std::nullopt;
}

app::AppLifecycle::Hooks lifecycleHooks()
{
    app::AppLifecycle::Hooks hooks;
    hooks.closeDatabases = [] { return database::DatabaseService::instance().shutdown(); };
    hooks.reopenDatabases = [] { return database::DatabaseService::instance().onInitialize(); };
    hooks.report = [](std::exception_ptr e) { ErrorReporting::captureException(e); };
    return hooks;
}

//! Gives the onboarding screens the account services, so what they write is what the
//! shell reads; the session itself stays with the backend client and the app service.
void installOnboardingBackend(supabase::SupabaseService& backend)
{
    onboarding::OnboardingEnvironment environment;
    auto accounts = std::make_shared<onboarding::AccountServicesBackend>();
    environment.profiles = accounts;
    environment.workspaces = accounts;
    environment.session = std::make_shared<onboarding::SupabaseSession>(
        backend.client().authHandle(), [] { return app::AppService::instance().logout(); });
    environment.preferredCountry = [] { return settings::LocalAppRepository::instance().preferredCountry(); };
    environment.setPreferredCountry = [](const QString& code) {
        settings::LocalAppRepository::instance().setPreferredCountry(code);
    };
    environment.setCurrentWorkspace = [](const QString& uid) -> Future<void> {
        auto& workspaces = organisation::OrganisationService::instance();
        for (const organisation::Organisation& o : workspaces.organisations())
            if (o.uid == uid)
                return workspaces.setCurrentOrganisation(o);
        return Future<void>::ready();
    };
    environment.identify = [](const onboarding::ProfileRow& row, const std::optional<QString>& workspace) {
        async::detach(app::SentryService::instance().identify(workspace, row.email, row.uid, row.fullName), "identify");
    };
    onboarding::OnboardingEnvironment::install(std::move(environment));
}

//! Gives the sign-in screens the backend's authentication once the backend client has
//! started (the core phase of start-up starts it before any sign-in page shows).
void installSignInBackend()
{
    if (auth::AuthEnvironment::current().backend)
        return;
    auto& backend = supabase::SupabaseService::instance();
    if (!backend.isInitialized())
        return;
    auth::AuthEnvironment environment;
    environment.backend = std::make_shared<auth::SupabaseAuthBackend>(backend.client().authHandle());
    environment.setDeviceVerified = [](bool v) { app::AppService::instance().setDeviceVerified(v); };
    auth::AuthEnvironment::install(std::move(environment));
    installOnboardingBackend(backend);
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Pellum"));
    QGuiApplication::setOrganizationName(QStringLiteral("Pellum"));
    QGuiApplication::setApplicationVersion(QStringLiteral(PELLUM_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("pellum"));

    themes::FontLoader::loadApplicationFonts();
    themes::Theme theme;
    ui::ThemeForeign::setInstance(&theme);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
#ifndef PELLUM_SHIPPED
    // Development builds: `pellum --gallery` shows every shared control instead of the app.
    if (QCoreApplication::arguments().contains(QStringLiteral("--gallery"))) {
        engine.loadData("import QtQuick\nimport Pellum.Ui\nWindow { width: 1280; height: 800; visible: true;"
                        " title: \"Pellum gallery\"; GalleryPage { anchors.fill: parent } }\n");
        return QGuiApplication::exec();
    }
#endif

    app::CompositionRoot root;
    app::ShellEnvironment::install(app::realShellEnvironment());
    app::trustAvatarOrigins();
    app::RouteGuard guard(root.guardState());
    app::Router router(guard);
    QObject::connect(&router, &app::Router::changed, &application, [] { installSignInBackend(); });
    app::AppLifecycle lifecycle(lifecycleHooks());
    splash::SplashCubit::Dependencies splashDeps;
    splashDeps.registry = &root.registry();
    splashDeps.user = [] { return app::AppService::instance().user(); };
    splashDeps.profile = &root.profileState();
    splashDeps.tracking = &app::SentryService::instance();
    splashDeps.setDeviceVerified = [](bool v) { app::AppService::instance().setDeviceVerified(v); };
    app::RootView rootView(router, splashDeps, lifecycle);
    app::TextLookup texts(app::LocalizationService::instance());
    std::unique_ptr<app::NotificationBindings> notifications;
    app_update::AppUpdateController appUpdate;
    appUpdate.setService(&root.appUpdate());
    root.appUpdateViews().showDialog = [&appUpdate](QString latest) { return appUpdate.showDialog(latest); };
    root.appUpdateViews().checked = [&appUpdate] { appUpdate.notifyChanged(); };

    try {
        wait(bridge::NativeCore::instance().init());
        engine.rootContext()->setContextProperty(QStringLiteral("appRouter"), &router);
        engine.rootContext()->setContextProperty(QStringLiteral("appStartup"), &rootView);
        engine.rootContext()->setContextProperty(QStringLiteral("appTexts"), &texts);
        engine.rootContext()->setContextProperty(QStringLiteral("appUpdate"), &appUpdate);
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Pellum/App/Main.qml")));
        if (engine.rootObjects().isEmpty())
            return 1;
        auto* window = qobject_cast<QWindow*>(engine.rootObjects().constFirst());
        app::WindowService::instance().setWindow(window);
        // The message notifier waits for a chat port (NotificationBindings::installChat),
        // which the chat service installs once it exists.
        notifications = std::make_unique<app::NotificationBindings>(router, window);
        std::vector<Future<void>> essentials;
        for (auto* service : app::AppService::instance().servicesEssential())
            essentials.push_back(service->initialize());
        wait(async::whenAll(std::move(essentials)));
        QObject::connect(&application, &QGuiApplication::aboutToQuit, &rootView, [&rootView, window] {
            if (window)
                app::WindowService::saveGeometry(*window);
            rootView.aboutToQuit();
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Pellum could not start: %s\n", e.what());
        return 1;
    }

    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &rootView,
                     &app::RootView::applicationStateChanged);
    if (const auto link = launchLink())
        rootView.handleDeepLink(*link);
    return QGuiApplication::exec();
}
