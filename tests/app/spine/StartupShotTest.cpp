// Start-up as a user sees it: the root view under the offscreen platform, from the splash
// to where each start case lands, with a picture of both.
#include "app/root/AppLifecycle.h"
#include "app/root/RootView.h"
#include "app/router/Router.h"
#include "core/themes/Theme.h"
#include "core/ui/QmlTypes.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDir>
#include <QtCore/QLineF>
#include <QtGui/QImage>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Pellum_AppPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_App_ShellPlugin)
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

// The root view over a start-up whose services are ready at once.
struct StartRig
{
    StartRig(bool signedIn, bool incomplete, bool workspace)
    {
        world.signed_ = signedIn, world.incomplete = incomplete, world.workspace = workspace;
    }

    // The root view copies its dependencies, so they are complete before it is made.
    splash::SplashCubit::Dependencies makeDependencies()
    {
        registry.add(app::ServicePriority::core, "DatabaseService", [this] { return &db; })
            .add(app::ServicePriority::userRelated, "UserService", [this] { return &user; });
        world.registry = &registry;
        splash::SplashCubit::Dependencies d;
        d.registry = &registry;
        d.user = [this]() -> std::optional<app::AuthUser> {
            return world.signed_ ? std::optional<app::AuthUser>(app::AuthUser{"u1", "a@b.c"}) : std::nullopt;
        };
        d.profile = &world;
        return d;
    }

    //! Loads the root view and shows it; null when it did not load.
    QQuickWindow* show()
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("appRouter"), &router);
        engine.rootContext()->setContextProperty(QStringLiteral("appStartup"), &rootView);
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Pellum/App/Main.qml")));
        if (engine.rootObjects().isEmpty())
            return nullptr;
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        if (!window)
            return nullptr;
        window->resize(1280, 800);
        window->show();
        return spinUntil([&] { return window->isExposed(); }) ? window : nullptr;
    }

    Ready db{"DatabaseService"}, user{"UserService"};
    app::ServiceRegistry registry;
    World world;
    app::RouteGuard guard{world};
    app::Router router{guard};
    app::AppLifecycle lifecycle{{}};
    splash::SplashCubit::Dependencies deps = makeDependencies();
    app::RootView rootView{router, deps, lifecycle};
    QQmlApplicationEngine engine;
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
        StartRig rig(c.signedIn, c.incomplete, c.workspace);
        auto& router = rig.router;
        QQuickWindow* window = rig.show();
        ASSERT_NE(window, nullptr);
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

// Repeater delegates are visual children only, so walk the item tree.
QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

QRectF sceneBox(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

TEST(StartupShotTest, TheBrandFliesFromTheSplashToTheSignInFrame)
{
    themes::Theme theme;
    ui::ThemeForeign::setInstance(&theme);
    StartRig rig(false, false, false);
    QQuickWindow* window = rig.show();
    ASSERT_NE(window, nullptr);
    auto* hero = window->findChild<QQuickItem*>(QStringLiteral("brandHero"));
    ASSERT_NE(hero, nullptr);
    hero->setProperty("duration", 2000); // slow enough to catch it mid-way
    auto* splashLogo = window->findChild<QQuickItem*>(QStringLiteral("brand-logo"));
    ASSERT_NE(splashLogo, nullptr);
    ASSERT_TRUE(spinUntil([&] { return window->findChild<QQuickItem*>(QStringLiteral("brand-wordmark")) != nullptr; }));
    const QRectF fromLogo = sceneBox(splashLogo);

    ASSERT_TRUE(spinUntil([&] { return hero->property("progress").toDouble() >= 0.5; }, std::chrono::seconds(8)));
    EXPECT_TRUE(hero->property("flying").toBool());
    auto* flyingLogo = findItem(hero, QStringLiteral("flying-brand-logo"));
    auto* flyingWord = findItem(hero, QStringLiteral("flying-brand-wordmark"));
    ASSERT_NE(flyingLogo, nullptr);
    ASSERT_NE(flyingWord, nullptr);
    const QRectF midLogo = sceneBox(flyingLogo);
    window->grabWindow().save(shotDir() + QStringLiteral("/brand-flight-midway.png"));

    ASSERT_TRUE(spinUntil([&] { return !hero->property("flying").toBool(); }, std::chrono::seconds(5)));
    settle();
    QQuickItem* signInLogo = nullptr;
    for (auto* item : window->findChildren<QQuickItem*>(QStringLiteral("brand-logo")))
        if (item->isVisible() && item != splashLogo)
            signInLogo = item;
    ASSERT_NE(signInLogo, nullptr);
    const QRectF toLogo = sceneBox(signInLogo);
    // Mid-way the logo is between its two places and sizes.
    EXPECT_GT(midLogo.width(), std::min(fromLogo.width(), toLogo.width()) - 1);
    EXPECT_LT(midLogo.width(), std::max(fromLogo.width(), toLogo.width()) + 1);
    EXPECT_NE(fromLogo.center().toPoint(), toLogo.center().toPoint());
    const QPointF mid = (fromLogo.center() + toLogo.center()) / 2;
    EXPECT_LT(QLineF(midLogo.center(), mid).length(), QLineF(fromLogo.center(), toLogo.center()).length() * 0.3);
    window->grabWindow().save(shotDir() + QStringLiteral("/brand-flight-landed.png"));
    delete window;
    settle();
}

} // namespace pellum::test
