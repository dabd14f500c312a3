// The shell as a user sees it: offscreen pictures at three window widths with the sidebar
// expanded, compact and hidden, and the invitation modal over it. The pictures go to
// shell-shots/ in the test's working directory.
#include "app/shell/AccountMenuModel.h"
#include "app/shell/AppShellState.h"
#include "app/shell/InviteModalModel.h"
#include "app/shell/ShellOverlay.h"
#include "core/themes/Theme.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/Snackbars.h"
#include "tests/app/shell/ShellFakes.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/TabCycle.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQml/QQmlProperty>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Pellum_App_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)

namespace pellum::test {

namespace {

QString shotDir()
{
    const QString dir = QDir::currentPath() + QStringLiteral("/shell-shots");
    QDir().mkpath(dir);
    return dir;
}

const char* kShellQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.App.Shell
Window {
    property alias shell: shell
    visible: true
    AppShell {
        id: shell
        objectName: "appShell"
        anchors.fill: parent
        router: testRouter
        branchPage: Component {
            Rectangle {
                property int branchIndex: -1
                property var router: null
                color: Theme.colors.surface
                AppText {
                    anchors.centerIn: parent
                    text: "Page of branch " + parent.branchIndex
                    textStyle: Theme.typography.titleLarge
                }
                // A control in the page's header and one in its content, for the Tab order.
                AppButton { objectName: "pageHeaderAction"; x: 16; y: 12; text: "Header action"; pressHandler: function () {} }
                AppButton { objectName: "pageContentAction"; x: 16; y: 200; text: "Content action"; pressHandler: function () {} }
            }
        }
    }
}
)";

struct Shot
{
    const char* name;
    int width;
    const char* mode; // expanded, compact, hidden
};

} // namespace

struct ShellShotTest : ::testing::Test
{
    themes::Theme theme;
    std::shared_ptr<FakeAccounts> accounts = std::make_shared<FakeAccounts>();
    std::shared_ptr<FakeCollections> collections = std::make_shared<FakeCollections>();
    std::unique_ptr<app::ShellHost> host;
    ui::Snackbars bars{nullptr};
    TestRouter nav;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    app::AppShellState* state = nullptr;
    app::ShellOverlay* overlay = nullptr;

    void SetUp() override
    {
        accounts->workspaces = {{QStringLiteral("w1"), QStringLiteral("Acme Logistics"), {}}};
        accounts->currentUid = QStringLiteral("w1");
        app::ShellHooks hooks;
        hooks.userFullName = [] { return QStringLiteral("Grace Hopper"); };
        hooks.fetchTotalUnreadCount = [] { return Future<int>::ready(12); };
        host = shellHost(accounts, hooks, collections);
        nav.router.go(QStringLiteral("/home/chat"));
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ui::QmlProgramObjects::provide<app::ShellHost>(engine, host.get());
        ui::QmlProgramObjects::provide<ui::Snackbars>(engine, &bars);
        ui::QmlProgramObjects::provide(engine, &theme);
        engine.rootContext()->setContextProperty(QStringLiteral("testRouter"), &nav.router);
    }
    void TearDown() override
    {
        window.reset();
        settle();
    }
    void load(int width, int height = 760)
    {
        QQmlComponent component(&engine);
        component.setData(kShellQml, QUrl(QStringLiteral("qrc:/shell-shot.qml")));
        QObject* root = component.create();
        ASSERT_NE(root, nullptr) << component.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(root));
        ASSERT_TRUE(window);
        window->resize(width, height);
        auto* shell = window->findChild<QQuickItem*>(QStringLiteral("appShell"));
        ASSERT_NE(shell, nullptr);
        state = shell->property("shellState").value<app::AppShellState*>();
        overlay = shell->property("overlay").value<app::ShellOverlay*>();
        ASSERT_NE(state, nullptr);
        ASSERT_NE(overlay, nullptr);
    }
    QImage grab()
    {
        spinUntil([] { return false; }, std::chrono::milliseconds(450)); // animations of 200 ms settle
        return window->grabWindow();
    }
    QQuickItem* item(const char* name) { return window->findChild<QQuickItem*>(QString::fromLatin1(name)); }
};

TEST_F(ShellShotTest, ShellAtThreeWidthsAndThreeSidebarForms)
{
    const Shot shots[] = {
        {"xs-expanded", 560, "expanded"}, {"xs-compact", 560, "compact"}, {"xs-hidden", 560, "hidden"},
        {"md-expanded", 900, "expanded"}, {"md-compact", 900, "compact"}, {"md-hidden", 900, "hidden"},
        {"xl-expanded", 1640, "expanded"}, {"xl-compact", 1640, "compact"}, {"xl-hidden", 1640, "hidden"},
    };
    for (const auto& s : shots) {
        load(s.width);
        if (QByteArray(s.mode) == "compact")
            state->toggleSidebarMode();
        if (QByteArray(s.mode) == "hidden")
            state->toggleSidebarVisibility();
        auto* content = item("shellContent");
        auto* sidebar = item("sidebar");
        ASSERT_NE(content, nullptr);
        ASSERT_NE(sidebar, nullptr);
        // The page is squeezed by the docked sidebar, and slides under none when hidden.
        const double inset = QByteArray(s.mode) == "hidden" ? 0 : (QByteArray(s.mode) == "compact" ? 48 : 185);
        // On a loaded machine the 200 ms motions can take longer than a fixed wait: wait for
        // the page to reach its place (bounded) before the picture is taken.
        spinUntil([&] { return qFuzzyCompare(content->x() + 1, inset + 1); }, std::chrono::seconds(3));
        const QImage image = grab();
        ASSERT_FALSE(image.isNull()) << s.name;
        EXPECT_TRUE(image.save(shotDir() + QLatin1Char('/') + QString::fromLatin1(s.name) + QStringLiteral(".png")));
        EXPECT_DOUBLE_EQ(content->x(), inset) << s.name;
        EXPECT_DOUBLE_EQ(content->width(), s.width - inset) << s.name;
        if (QByteArray(s.mode) == "hidden")
            EXPECT_LT(sidebar->x() + sidebar->width(), 1) << s.name;
        else
            EXPECT_DOUBLE_EQ(sidebar->width(), inset) << s.name;
        window.reset();
    }
}

// Tab reads the shell as a sighted user does: from the window's root the first Tab lands on
// the sidebar's first entry, goes down the sidebar, then to the page's header and content,
// and from there back to the sidebar; at each width and sidebar form.
TEST_F(ShellShotTest, TabGoesDownTheSidebarThenThroughThePage)
{
    for (const int width : {1640, 900}) {
        SCOPED_TRACE(width);
        load(width);
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settle();
        QQuickItem* sidebar = item("sidebar");
        ASSERT_NE(sidebar, nullptr);
        const QList<QQuickItem*> cycle = tabCycle(window.get());
        ASSERT_GE(cycle.size(), 4) << "Tab went once around";
        const auto inSidebar = [&](QQuickItem* control) {
            for (QQuickItem* at = control; at; at = at->parentItem())
                if (at == sidebar)
                    return true;
            return false;
        };
        qsizetype entries = 0;
        while (entries < cycle.size() && inSidebar(cycle[entries]))
            ++entries;
        ASSERT_GE(entries, 2) << objectNames(cycle).join(u' ').toStdString();
        EXPECT_EQ(cycle.first()->objectName(), QStringLiteral("navAi")) << "the first Tab is on the sidebar's first entry";
        for (qsizetype i = 1; i < entries; ++i)
            EXPECT_GE(cycle[i]->mapToScene(QPointF(0, 0)).y(), cycle[i - 1]->mapToScene(QPointF(0, 0)).y() - 1)
                << "down the sidebar: " << objectNames(cycle).join(u' ').toStdString();
        QStringList page;
        for (QQuickItem* control : cycle.mid(entries))
            page << control->objectName();
        EXPECT_EQ(page, QStringList({"pageHeaderAction", "pageContentAction"})) << objectNames(cycle).join(u' ').toStdString()
            << "then the page, header first";
        window.reset();
        settle();
    }
}

TEST_F(ShellShotTest, AssistantPanelSqueezesThePageAndKeepsItsState)
{
    nav.router.go(QStringLiteral("/home/chat/room-1"));
    load(1300);
    state->toggleAi(QStringLiteral("shortcut"));
    QImage image = grab();
    EXPECT_TRUE(image.save(shotDir() + QStringLiteral("/assistant-panel.png")));
    auto* content = item("shellContent");
    auto* panel = item("assistantPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_DOUBLE_EQ(content->width(), 1300 - 185 - 360);
    EXPECT_DOUBLE_EQ(panel->x(), 1300 - 360);
    // The icon-only close button is named for assistive technology.
    auto* close = item("assistantClose");
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(QQmlProperty::read(close, QStringLiteral("Accessible.name"), qmlContext(close)).toString().isEmpty());
    auto* draft = item("assistantDraft");
    ASSERT_NE(draft, nullptr);
    draft->setProperty("text", QStringLiteral("half-written question"));
    nav.router.go(QStringLiteral("/home/autopilot")); // no context: the panel hides
    grab();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_DOUBLE_EQ(content->width(), 1300 - 185);
    nav.router.go(QStringLiteral("/home/chat/room-1"));
    grab();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(item("assistantDraft"), draft);
    EXPECT_EQ(draft->property("text").toString(), QStringLiteral("half-written question"));
}

TEST_F(ShellShotTest, InvitationModalAtWideAndSmallestWidths)
{
    const std::pair<const char*, int> sizes[] = {{"invite-modal-md", 1000}, {"invite-modal-xs", 420}};
    for (const auto& [name, width] : sizes) {
        accounts->pending = {invite(1, QStringLiteral("w2"), QStringLiteral("Globex Research")),
                             invite(2, QStringLiteral("w3"), QStringLiteral("Initech"))};
        load(width);
        settle();
        spinUntil([this] { return overlay->inviteModal() != nullptr; }, std::chrono::milliseconds(2000));
        ASSERT_NE(overlay->inviteModal(), nullptr);
        const QImage image = grab();
        EXPECT_TRUE(image.save(shotDir() + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png")));
        auto* modal = window->findChild<QObject*>(QStringLiteral("inviteModal"));
        ASSERT_NE(modal, nullptr);
        EXPECT_TRUE(modal->property("visible").toBool());
        // The "1/2" counter sits after the title, not over it.
        auto* title = item("inviteTitle");
        auto* counter = item("inviteCounter");
        ASSERT_NE(title, nullptr);
        ASSERT_NE(counter, nullptr);
        EXPECT_EQ(counter->property("text").toString(), QStringLiteral("1/2"));
        EXPECT_GE(counter->x(), title->x() + title->width());
        auto* join = item("inviteJoin");
        auto* decline = item("inviteDecline");
        ASSERT_NE(join, nullptr);
        ASSERT_NE(decline, nullptr);
        // ... and ends where the content ends, as the join button does.
        EXPECT_NEAR(counter->mapToScene(QPointF(counter->width(), 0)).x(), join->mapToScene(QPointF(join->width(), 0)).x(), 1);
        if (width < 600) {
            EXPECT_LT(join->y(), decline->y()) << "join stacks above decline on the smallest size";
        } else {
            EXPECT_DOUBLE_EQ(join->y(), decline->y());
            EXPECT_GT(join->x(), decline->x());
            EXPECT_NEAR(join->width(), 2 * decline->width(), 1);
        }
        window.reset();
        settle();
    }
}

TEST_F(ShellShotTest, SidebarCollectionsFollowTheServiceAndOpenWherePressed)
{
    collections->list = {{QStringLiteral("c1"), QStringLiteral("Cake orders")},
                         {QStringLiteral("c2"), QStringLiteral("Payments from customers who pay late every month")}};
    collections->counts = {{QStringLiteral("c1"), 4}};
    nav.router.go(QStringLiteral("/home/collections/c2?recordId=r1"));
    load(900);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto press = [&](QQuickItem* target) {
        const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, at);
    };
    // A repeater's items are children of its parent item only, not of its object tree.
    const std::function<QQuickItem*(QQuickItem*, const QString&)> find = [&](QQuickItem* in, const QString& name) -> QQuickItem* {
        for (QQuickItem* child : in->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = find(child, name))
                return found;
        }
        return nullptr;
    };
    const auto entry = [&](const char* uid) {
        return find(window->contentItem(), QStringLiteral("navCollection_") + QString::fromLatin1(uid));
    };
    ASSERT_TRUE(spinUntil([&] { return entry("c1") && entry("c2"); }, std::chrono::seconds(3)));
    EXPECT_EQ(entry("c1")->property("label").toString(), QStringLiteral("Cake orders"));
    EXPECT_EQ(entry("c1")->property("badgeCount").toInt(), 4);
    EXPECT_FALSE(entry("c1")->property("selected").toBool());
    // A record open inside a collection keeps its entry selected.
    EXPECT_TRUE(entry("c2")->property("selected").toBool());
    EXPECT_EQ(state->unreviewedTotal(), 4);
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        EXPECT_TRUE(grab().save(shotDir() + (dark ? QStringLiteral("/sidebar-collections-dark.png")
                                                  : QStringLiteral("/sidebar-collections.png"))));
    }
    theme.setDark(false);

    press(entry("c1"));
    EXPECT_EQ(nav.router.location(), QStringLiteral("/home/collections/c1"));
    EXPECT_EQ(collections->openings, QStringList{QStringLiteral("sidebar")});
    ASSERT_TRUE(spinUntil([&] { return entry("c1")->property("selected").toBool(); }, std::chrono::seconds(2)));

    // Collections leaves the open collection for the list.
    press(item("navCollections"));
    EXPECT_EQ(nav.router.location(), QStringLiteral("/home/collections"));
    EXPECT_TRUE(item("navCollections")->property("selected").toBool());

    // A renamed and a deleted collection show at once.
    collections->change({{QStringLiteral("c1"), QStringLiteral("Bread orders")}}, {});
    ASSERT_TRUE(spinUntil([&] { return entry("c2") == nullptr; }, std::chrono::seconds(2)));
    EXPECT_EQ(entry("c1")->property("label").toString(), QStringLiteral("Bread orders"));
    EXPECT_EQ(entry("c1")->property("badgeCount").toInt(), 0);
    EXPECT_EQ(state->unreviewedTotal(), 0);
}

TEST_F(ShellShotTest, AccountMenuOpensAboveTheFooterWithTheWorkspaceSubmenu)
{
    accounts->workspaces = {{QStringLiteral("w1"), QStringLiteral("Acme Logistics"), {}},
                            {QStringLiteral("w2"), QStringLiteral("Globex Research"), {}}};
    load(1000);
    grab();
    auto* footer = item("sidebarFooter");
    auto* menuHost = item("accountMenu");
    ASSERT_NE(footer, nullptr);
    ASSERT_NE(menuHost, nullptr);
    const QPoint tile = footer->mapToScene(QPointF(footer->width() / 2, footer->height() / 2)).toPoint();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::mouseMove(window.get(), tile);
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, tile);
    grab();
    ASSERT_TRUE(menuHost->property("isOpen").toBool());
    auto* menu = menuHost->property("menu").value<QObject*>();
    ASSERT_NE(menu, nullptr);
    // Workspace submenu, settings, divider, help.
    EXPECT_EQ(menu->property("count").toInt(), 4);
    QQuickItem* popupItem = menu->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(popupItem, nullptr);
    const QPointF menuBottom = popupItem->mapToScene(QPointF(0, popupItem->height()));
    EXPECT_LE(menuBottom.y(), footer->mapToScene(QPointF(0, 0)).y()) << "the menu opens above the tile";

    QQuickItem* submenuRow = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, submenuRow), Q_ARG(int, 0));
    ASSERT_NE(submenuRow, nullptr);
    QTest::mouseMove(window.get(), submenuRow->mapToScene(QPointF(submenuRow->width() / 2, submenuRow->height() / 2)).toPoint());
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier,
                      submenuRow->mapToScene(QPointF(submenuRow->width() / 2, submenuRow->height() / 2)).toPoint());
    const QImage image = grab();
    EXPECT_TRUE(image.save(shotDir() + QStringLiteral("/account-menu.png")));
    auto* submenu = submenuRow->property("subMenu").value<QObject*>();
    ASSERT_NE(submenu, nullptr);
    EXPECT_TRUE(submenu->property("visible").toBool());
    EXPECT_EQ(submenu->property("count").toInt(), 4) << "two workspaces, a divider and the new workspace";

    // Choosing the other workspace switches through the port and restarts at the splash.
    QQuickItem* globex = nullptr;
    QMetaObject::invokeMethod(submenu, "itemAt", Q_RETURN_ARG(QQuickItem*, globex), Q_ARG(int, 1));
    ASSERT_NE(globex, nullptr);
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier,
                      globex->mapToScene(QPointF(globex->width() / 2, globex->height() / 2)).toPoint());
    spinUntil([this] { return nav.router.location() == QStringLiteral("/splash"); });
    EXPECT_EQ(accounts->currentUid, std::optional<QString>(QStringLiteral("w2")));
}

TEST_F(ShellShotTest, ASwitchLeavingUnsentChangesAsksFirstInBothThemesWideAndNarrow)
{
    accounts->workspaces = {{QStringLiteral("w1"), QStringLiteral("Acme Logistics"), {}},
                            {QStringLiteral("w2"), QStringLiteral("Globex Research and Development International"), {}}};
    accounts->unsentOnLeaving = 137;
    const std::tuple<const char*, int, bool> shots[] = {{"unsent-switch-wide-light", 1200, false},
                                                        {"unsent-switch-wide-dark", 1200, true},
                                                        {"unsent-switch-narrow-light", 480, false},
                                                        {"unsent-switch-narrow-dark", 480, true}};
    for (const auto& [name, width, dark] : shots) {
        theme.setDark(dark);
        load(width);
        grab();
        auto* menu = window->findChild<app::AccountMenuModel*>();
        ASSERT_NE(menu, nullptr);
        menu->choose(QStringLiteral("workspace:w2"));
        spinUntil([menu] { return menu->unsentCount() == 137; });
        const QImage image = grab();
        EXPECT_TRUE(image.save(shotDir() + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png")));
        EXPECT_EQ(accounts->currentUid, std::optional<QString>(QStringLiteral("w1"))) << "nothing switched yet";
        menu->answerUnsent(false);
        window.reset();
        settle();
        accounts->calls.clear();
    }
    theme.setDark(false);
}

TEST_F(ShellShotTest, AJoinLeavingUnsentChangesAsksOverTheInvitationInBothThemesWideAndNarrow)
{
    accounts->unsentOnLeaving = 137;
    const std::tuple<const char*, int, bool> shots[] = {{"unsent-join-wide-light", 1200, false},
                                                        {"unsent-join-wide-dark", 1200, true},
                                                        {"unsent-join-narrow-light", 480, false},
                                                        {"unsent-join-narrow-dark", 480, true}};
    for (const auto& [name, width, dark] : shots) {
        accounts->workspaces = {{QStringLiteral("w1"), QStringLiteral("Acme Logistics"), {}}};
        accounts->remote = {{QStringLiteral("w2"), QStringLiteral("Globex Research and Development International"), {}}};
        accounts->currentUid = QStringLiteral("w1");
        accounts->pending = {invite(1, QStringLiteral("w2"), QStringLiteral("Globex Research and Development International"))};
        theme.setDark(dark);
        load(width);
        spinUntil([this] { return overlay->inviteModal() != nullptr; }, std::chrono::milliseconds(2000));
        QPointer<app::InviteModalModel> modal = overlay->inviteModal();
        ASSERT_FALSE(modal.isNull());
        grab();
        accounts->pending.clear();
        modal->accept();
        spinUntil([modal] { return modal && modal->unsentCount() == 137; });
        ASSERT_FALSE(modal.isNull());
        const QImage image = grab();
        EXPECT_TRUE(image.save(shotDir() + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png")));
        auto* message = item("confirmationMessage");
        ASSERT_NE(message, nullptr) << "the question is on screen";
        EXPECT_TRUE(message->isVisible());
        EXPECT_TRUE(message->property("text").toString().contains(QStringLiteral("137")));
        EXPECT_EQ(accounts->currentUid, std::optional<QString>(QStringLiteral("w1"))) << "nothing switched yet";
        modal->answerUnsent(false);
        settle();
        EXPECT_EQ(accounts->currentUid, std::optional<QString>(QStringLiteral("w1")));
        window.reset();
        settle();
        accounts->calls.clear();
    }
    theme.setDark(false);
}

} // namespace pellum::test
