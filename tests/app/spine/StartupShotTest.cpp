// Start-up as a user sees it: the root view under the offscreen platform, from the splash
// to where each start case lands, with a picture of both.
#include "app/root/AppLifecycle.h"
#include "app/root/RootView.h"
#include "app/router/Router.h"
#include "core/themes/Theme.h"
#include "core/ui/QmlTypes.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Pellum_AppPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_OnboardingPlugin)

namespace pellum::test {

namespace {

class Ready : public lifecycle::Initializer
{
public:
    explicit Ready(std::string n) : Initializer(n) {}

protected:
    Future<void> onInitialize() override { co_return; }
};

//! The guard reads the same answers the start-up sequence acts on.
struct World : app::GuardState, splash::ProfileState
{
    app::ServiceRegistry* registry = nullptr;
    bool signed_ = false, incomplete = false, workspace = false;
    bool coreReady() const override { return registry->allInitialized(app::ServicePriority::core); }
    bool userServicesReady() const override { return registry->allInitialized(app::ServicePriority::userRelated); }
    bool signedIn() const override { return signed_; }
    bool updateRequired() const override { return false; }
    bool profileIncomplete() const override { return incomplete; }
    bool hasWorkspace() const override { return workspace; }
    bool userDataIncomplete() const override { return incomplete; }
    bool hasCurrentOrganisation() const override { return workspace; }
    splash::ProfileIdentity identity() const override { return {}; }
};

QString shotDir()
{
    const QString dir = QDir::currentPath() + QStringLiteral("/startup-shots");
    QDir().mkpath(dir);
    return dir;
}

} // namespace

struct ShotCase
{
    const char* name;
    bool signedIn, incomplete, workspace;
    const char* location;
    const char* page;
};

TEST(StartupShotTest, EachStartCaseLandsOnItsRoute)
{
    themes::Theme theme;
    ui::ThemeForeign::setInstance(&theme);
    const ShotCase cases[] = {
        {"no-user", false, false, false, "/login", "login"},
        {"incomplete-profile", true, true, true, "/set-up/create-user", "setupCreateUser"},
        {"no-workspace", true, false, false, "/set-up/create-organization-setup", "setupCreateOrganization"},
        {"complete", true, false, true, "/home/chat", "shell"},
    };
    for (const auto& c : cases) {
        Ready db("DatabaseService"), user("UserService");
        app::ServiceRegistry registry;
        registry.add(app::ServicePriority::core, "DatabaseService", [&] { return &db; })
            .add(app::ServicePriority::userRelated, "UserService", [&] { return &user; });
        World world;
        world.registry = &registry;
        world.signed_ = c.signedIn, world.incomplete = c.incomplete, world.workspace = c.workspace;
        app::RouteGuard guard(world);
        app::Router router(guard);
        app::AppLifecycle lifecycle({});
        splash::SplashCubit::Dependencies deps;
        deps.registry = &registry;
        deps.user = [&]() -> std::optional<app::AuthUser> {
            return world.signed_ ? std::optional<app::AuthUser>(app::AuthUser{"u1", "a@b.c"}) : std::nullopt;
        };
        deps.profile = &world;
        app::RootView rootView(router, deps, lifecycle);

        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("appRouter"), &router);
        engine.rootContext()->setContextProperty(QStringLiteral("appStartup"), &rootView);
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Pellum/App/Main.qml")));
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        ASSERT_NE(window, nullptr);
        window->resize(1280, 800);
        window->show();
        ASSERT_TRUE(spinUntil([&] { return window->isExposed(); }));
        EXPECT_EQ(router.page(), QStringLiteral("splash")) << c.name;
        const QImage splash = window->grabWindow();
        ASSERT_FALSE(splash.isNull());
        splash.save(shotDir() + QStringLiteral("/%1-splash.png").arg(QLatin1String(c.name)));

        EXPECT_TRUE(spinUntil([&] { return router.location() == QLatin1String(c.location); }, std::chrono::seconds(5)))
            << c.name << " at " << router.location().toStdString();
        EXPECT_EQ(router.page(), QLatin1String(c.page)) << c.name;
        settle();
        const QImage landed = window->grabWindow();
        landed.save(shotDir() + QStringLiteral("/%1-landed.png").arg(QLatin1String(c.name)));
        EXPECT_NE(landed, splash) << c.name << ": the landing page is drawn";
        delete window;
        settle();
    }
}

} // namespace pellum::test
