// Start-up as a user sees it: the root view under the offscreen platform, from the splash
// to where each start case lands, with a picture of both.
#include "tests/app/spine/StartRig.h"
#include "tests/support/QuickItems.h"

#include <QtCore/QDir>
#include <QtCore/QLineF>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

#include <atomic>

// The QML modules of every test in this binary, imported once for all of its sources.
Q_IMPORT_QML_PLUGIN(Pellum_AppPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_CollectionPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_SearchPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AutopilotTabsPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AssistantPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_App_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AppUpdatePlugin)

namespace pellum::test {

namespace {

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
        // The splash draws once the window has presented its first frame.
        auto* top = window->findChild<QQuickItem*>(QStringLiteral("topPage"));
        ASSERT_NE(top, nullptr);
        auto* splashPage = top->property("item").value<QQuickItem*>();
        ASSERT_NE(splashPage, nullptr);
        EXPECT_TRUE(spinUntil([&] { return splashPage->opacity() == 1.0; }));
        const QImage splash = window->grabWindow();
        ASSERT_FALSE(splash.isNull());
        splash.save(shotDir() + QStringLiteral("/%1-splash.png").arg(QLatin1String(c.name)));

        EXPECT_TRUE(spinUntil([&] { return router.location() == QLatin1String(c.location); }, std::chrono::seconds(5)))
            << c.name << " at " << router.location().toStdString();
        EXPECT_EQ(router.page(), QLatin1String(c.page)) << c.name;
        // The landing page is taken once the brand has flown onto it.
        auto* hero = window->findChild<QQuickItem*>(QStringLiteral("brandHero"));
        ASSERT_NE(hero, nullptr);
        EXPECT_TRUE(spinUntil([&] { return !hero->property("flying").toBool(); }, std::chrono::seconds(5))) << c.name;
        settle();
        const QImage landed = window->grabWindow();
        landed.save(shotDir() + QStringLiteral("/%1-landed.png").arg(QLatin1String(c.name)));
        EXPECT_NE(landed, splash) << c.name << ": the landing page is drawn";
        delete window;
        settle();
    }
}

// The window's first frames are drawn while the user-interface thread waits for them: the
// splash draws nothing there (the window shows its background) and itself only from the
// frame after, so that making its drawing does not hold start-up back. A splash shown again
// later draws at once.
TEST(StartupShotTest, TheSplashDrawsOnceTheWindowHasPresentedAFrame)
{
    StartRig rig(false, false, false);
    QQuickWindow* window = rig.load();
    ASSERT_NE(window, nullptr);
    const auto shownPage = [window]() -> QQuickItem* {
        auto* top = window->findChild<QQuickItem*>(QStringLiteral("topPage"));
        return top ? top->property("item").value<QQuickItem*>() : nullptr;
    };
    QQuickItem* content = shownPage();
    ASSERT_NE(content, nullptr);
    ASSERT_NE(findItem(content, QStringLiteral("brand-logo")), nullptr);
    // Read on the render thread while the user-interface thread is blocked for the sync.
    std::atomic<int> syncs{0};
    std::atomic<double> firstFrameOpacity{-1};
    QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [&] {
        if (syncs.fetch_add(1) == 0)
            firstFrameOpacity = content->opacity();
    }, Qt::DirectConnection);
    EXPECT_EQ(content->opacity(), 0.0);
    window->resize(1280, 800);
    window->show();
    ASSERT_TRUE(spinUntil([&] { return content->opacity() == 1.0; }, std::chrono::seconds(5)));
    EXPECT_EQ(firstFrameOpacity.load(), 0.0) << "the first frame shows the background alone";
    EXPECT_EQ(rig.router.page(), QStringLiteral("splash")) << "the splash is drawn before it leaves";

    ASSERT_TRUE(spinUntil([&] { return rig.router.page() == QLatin1String("login"); }, std::chrono::seconds(5)));
    const QPointer<QQuickItem> first = content;
    rig.router.go(QStringLiteral("/splash"));
    QQuickItem* again = shownPage();
    ASSERT_NE(again, nullptr);
    ASSERT_NE(findItem(again, QStringLiteral("brand-logo")), nullptr);
    EXPECT_TRUE(first.isNull() || again != first.data());
    EXPECT_EQ(again->opacity(), 1.0) << "a later splash draws in its first frame";
    delete window;
    settle();
}

QRectF sceneBox(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

TEST(StartupShotTest, TheBrandFliesFromTheSplashToTheSignInFrame)
{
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
    // The sign-in frame's logo and word fly as copies drawn as that frame draws them, with no
    // offscreen picture of them, and stand transparent in their places until they land.
    for (QQuickItem* flying : {flyingLogo, flyingWord}) {
        QQuickItem* copy = findItem(flying, QStringLiteral("flightCopy"));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy->property("item").value<QQuickItem*>(), nullptr);
        EXPECT_EQ(findItem(flying, QStringLiteral("flightPicture")), nullptr);
    }
    // The painted logo draws itself at the flight's size, sharp; the word is scaled.
    auto* logoCopy = findItem(flyingLogo, QStringLiteral("flightCopy"))->property("item").value<QQuickItem*>();
    ASSERT_NE(logoCopy, nullptr);
    EXPECT_NEAR(logoCopy->width(), flyingLogo->width(), 1.0);
    EXPECT_NE(logoCopy->property("flightScale").toDouble(), 1.0);
    EXPECT_NE(findItem(flyingWord, QStringLiteral("flightCopy"))->scale(), 1.0);
    QQuickItem* landingLogo = nullptr;
    for (auto* item : window->findChildren<QQuickItem*>(QStringLiteral("brand-logo")))
        if (item != splashLogo && item->property("flightCopy").isValid())
            landingLogo = item;
    ASSERT_NE(landingLogo, nullptr);
    EXPECT_EQ(landingLogo->opacity(), 0.0);

    ASSERT_TRUE(spinUntil([&] { return !hero->property("flying").toBool(); }, std::chrono::seconds(5)));
    settle();
    QQuickItem* signInLogo = nullptr;
    for (auto* item : window->findChildren<QQuickItem*>(QStringLiteral("brand-logo")))
        if (item->isVisible() && item != splashLogo)
            signInLogo = item;
    ASSERT_NE(signInLogo, nullptr);
    EXPECT_EQ(signInLogo, landingLogo);
    EXPECT_EQ(signInLogo->opacity(), 1.0) << "the landed logo is drawn again";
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

TEST(StartupShotTest, ThePageTheSplashLeavesForIsMadeUnderItAndShownAsItIs)
{
    StartRig rig(false, false, false);
    QQuickWindow* window = rig.show();
    ASSERT_NE(window, nullptr);
    auto* hero = window->findChild<QQuickItem*>(QStringLiteral("brandHero"));
    ASSERT_NE(hero, nullptr);
    const auto loader = [window](const char* name) { return window->findChild<QQuickItem*>(QLatin1String(name)); };
    // The flight starts with the navigation, before any frame shows the new page.
    bool flyingAtNavigation = false;
    QObject::connect(&rig.router, &app::Router::changed, window,
                     [&] { flyingAtNavigation = hero->property("flying").toBool(); });

    // While the splash still shows, the sign-in page is made behind it.
    QQuickItem* made = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        QQuickItem* next = loader("nextPage");
        made = next ? next->property("item").value<QQuickItem*>() : nullptr;
        return made != nullptr;
    }, std::chrono::seconds(5)));
    EXPECT_EQ(rig.router.page(), QStringLiteral("splash"));
    EXPECT_EQ(loader("nextPage")->property("kind").toString(), QStringLiteral("login"));
    QQuickItem* front = loader("topPage");
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->property("kind").toString(), QStringLiteral("splash"));
    EXPECT_LT(loader("nextPage")->z(), front->z()) << "the page waits under the splash";
    EXPECT_TRUE(made->findChild<QQuickItem*>(QStringLiteral("loginContent")) != nullptr);
    const QPointer<QQuickItem> splash = front->property("item").value<QQuickItem*>();
    // Under the splash the page draws its own background, which the window does not show.
    QQuickItem* background = findItem(made, QStringLiteral("authBackground"));
    ASSERT_NE(background, nullptr);
    EXPECT_TRUE(background->isVisible());
    const QColor tint = made->property("tint").value<QColor>();
    EXPECT_NE(window->color(), tint);

    // The navigation shows that very page; the splash goes.
    ASSERT_TRUE(spinUntil([&] { return rig.router.page() == QLatin1String("login"); }, std::chrono::seconds(5)));
    EXPECT_TRUE(flyingAtNavigation);
    EXPECT_EQ(loader("topPage")->property("item").value<QQuickItem*>(), made);
    EXPECT_EQ(loader("topPage")->property("kind").toString(), QStringLiteral("login"));
    EXPECT_TRUE(made->isVisible());
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull()) << "the splash page is gone";
    // Alone in the window, it leaves its background to the window, and looks as it did.
    EXPECT_FALSE(background->isVisible());
    EXPECT_EQ(window->color(), tint);
    EXPECT_EQ(window->grabWindow().pixelColor(4, 4), tint);
    EXPECT_EQ(loader("nextPage")->property("kind").toString(), QString());

    // A new start-up shows a fresh splash; the sign-in page shown before goes, and what the
    // new run leaves for is made afresh.
    const QPointer<QQuickItem> shown = made;
    rig.router.go(QStringLiteral("/splash"));
    EXPECT_EQ(loader("topPage")->property("kind").toString(), QStringLiteral("splash"));
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
    delete window;
    settle();
}

} // namespace pellum::test
