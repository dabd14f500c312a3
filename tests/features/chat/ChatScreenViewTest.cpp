// The chat home as the user sees it, on a scripted store: the skeleton, the layouts on
// wide and narrow windows, a long history with date chips and grouped rows, paging older
// messages, a live message and the narrow room page. Writes a screenshot of each step to
// $PELLUM_SHOT_DIR (the working folder when unset).
#include "core/themes/Theme.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/configuration/ChatSetupHost.h"
#include "features/chat/controllers/ChatFeatureEnvironment.h"
#include "features/chat/chat_list/ChatListController.h"
#include "features/chat/new_chat/ContactPickerModal.h"
#include "tests/features/chat/ChatTestTexts.h"
#include "tests/features/chat/ChatWindowFakes.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtGui/QAccessible>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_ChatPlugin)

using namespace pellum;
using namespace pellum::test;

namespace {

constexpr int kHistory = 10000;

//! Stands for the bridge accounts' change signal.
class AccountsSignal : public QObject
{
    Q_OBJECT
signals:
    void changed();
};

class ChatScreenViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theme.setAnimated(false);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ui::QmlProgramObjects::provide(engine, &theme);
        ui::QmlProgramObjects::provide(engine, &setupHost);
        ui::QmlProgramObjects::provide(engine, &contactPicker);
        ui::QmlProgramObjects::provide<chat::ChatTexts>(engine, &texts);
        // The chat list's required ports, with no rooms: the screen is shown over its window.
        chat::ChatListPorts listPorts;
        listPorts.setRoomsUpdated = [](const std::string&, std::function<void(const QStringList&)>) {};
        listPorts.fetchVisibleRoomIds = [] { return Future<std::vector<QString>>::ready({}); };
        listPorts.fetchRoomsByIds = [](QSet<QString>) {
            return Future<std::map<QString, chat::ChatRoom>>::ready({});
        };
        listPorts.texts = &texts;
        ui::QmlProgramObjects::providePorts<chat::ChatListController>(engine, std::move(listPorts));
        // Three months of history: bursts of five a minute apart, from both members.
        const qint64 start = QDateTime::currentSecsSinceEpoch() - 7'800'000 - 1'700'000'000;
        qint64 ts = start;
        for (int i = 0; i < kHistory; ++i) {
            ts += i % 5 == 0 ? 900 * ((i / 5) % 7 + 1) : 60;
            // The last two bursts come a day after the rest.
            if (i == kHistory - 10)
                ts += 26 * 3600;
            chat::ChatEvent::Fields f = message(QStringLiteral("$h%1").arg(i), ts, (i / 5) % 2 ? kMe : kAnn).fields();
            f.content = QStringLiteral("Message %1 of the imported history").arg(i + 1);
            f.senderName = (i / 5) % 2 ? QStringLiteral("Me") : QStringLiteral("Ann");
            backend->events.push_back(chat::ChatEvent(f));
        }
        chat::ChatRoom::Fields room;
        room.name = QStringLiteral("family");
        room.type = QStringLiteral("group");
        backend->storedRoom = chat::ChatRoom(kRoom, room);
        chatui::ChatFeatureEnvironment env;
        env.windowBackend = [this] { return backend; };
        env.fetchRoom = [this](QString) { return Future<std::optional<chat::ChatRoom>>::ready(backend->storedRoom); };
        env.startChat = [this] { return started.future(); };
        env.visibleRooms = [this] {
            return Future<std::vector<chat::ChatRoom>>::ready({*backend->storedRoom, chat::ChatRoom(QStringLiteral("!b:x.org"))});
        };
        env.accountCount = [this] { return Future<int>::ready(accounts); };
        env.clearAssistantAttachments = [this] { ++assistantCleared; };
        env.watchAccounts = [this](QObject* context, std::function<void()> changed) {
            QObject::connect(&accountsSignal, &AccountsSignal::changed, context, std::move(changed));
        };
        chatui::provideChatFeatureEnvironment(engine, env);
    }

    void show(int width, const QString& location)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Pellum.Features.Chat\n"
                          "Window { width: " + QByteArray::number(width) + "; height: 800; visible: true\n"
                          " QtObject { id: router; objectName: 'router'\n"
                          "  property string location; property var params: ({}); property var query: ({}); property var extra\n"
                          "  signal changed()\n"
                          "  function go(l) { location = l; const m = l.match(/^\\/home\\/chat\\/([^?]+)/);\n"
                          "   params = m ? { roomId: decodeURIComponent(m[1]) } : {}; changed() } }\n"
                          " QtObject { id: shell; objectName: 'shell'; property bool aiVisible: false\n"
                          "  property string openedFrom; property int toggles: 0\n"
                          "  function toggleAi(from) { toggles += 1; if (!aiVisible) openedFrom = from; aiVisible = !aiVisible } }\n"
                          " ChatScreen { objectName: 'screen'; anchors.fill: parent; router: router; shell: shell } }",
                          QUrl());
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        go(location);
    }
    void go(const QString& location)
    {
        QObject* router = window->findChild<QObject*>(QStringLiteral("router"));
        QMetaObject::invokeMethod(router, "go", Q_ARG(QVariant, location));
        settle();
    }
    //! The shown chat window's state, once its message list is there.
    QObject* windowState() const
    {
        QObject* state = nullptr;
        spinUntil([&] {
            QQuickItem* list = item("chatMessageList");
            state = list ? list->parentItem()->property("state").value<QObject*>() : nullptr;
            return state != nullptr;
        });
        return state;
    }
    QQuickItem* item(const char* name) const { return findItem(window->contentItem(), QString::fromLatin1(name)); }
    bool shown(const char* name) const
    {
        QQuickItem* i = item(name);
        return i && i->isVisible();
    }
    int rows() const
    {
        QQuickItem* list = item("chatMessageList");
        return list ? list->property("count").toInt() : 0;
    }
    void shot(const char* name)
    {
        settle();
        const QString dir = qEnvironmentVariable("PELLUM_SHOT_DIR", QDir::currentPath());
        EXPECT_TRUE(window->grabWindow().save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png"))));
    }

    themes::Theme theme;
    //! The window's set-up host and contact picker, as the program gives its engine; with
    //! no ports they open nothing.
    chat::ChatSetupHost setupHost{chat::ChatSetupHost::Dependencies{}};
    chat::ContactPickerModal contactPicker{chat::ContactPickerPorts{}};
    chat::EnglishChatTexts texts;
    QQmlEngine engine;
    std::shared_ptr<FakeWindowBackend> backend = std::make_shared<FakeWindowBackend>();
    Completer<void> started;
    int accounts = 1;
    int assistantCleared = 0;
    AccountsSignal accountsSignal;
    std::unique_ptr<QQuickWindow> window;
};

TEST_F(ChatScreenViewTest, TheSkeletonShowsUntilTheListStartsThenTheLayout)
{
    show(1400, QStringLiteral("/home/chat"));
    EXPECT_TRUE(shown("chatSkeleton"));
    EXPECT_FALSE(shown("chatLayout"));
    shot("chat-home-0-skeleton");
    started.complete();
    ASSERT_TRUE(spinUntil([&] { return shown("chatLayout"); }));
    EXPECT_FALSE(shown("chatSkeleton"));
    // The right-hand welcome has two buttons.
    ASSERT_TRUE(shown("chatRightWelcome"));
    QQuickItem* second = findItem(item("chatRightWelcome"), QStringLiteral("welcomeAction1"));
    EXPECT_TRUE(second && second->isVisible());
}

TEST_F(ChatScreenViewTest, WithoutAnAccountTheWelcomeFillsThePage)
{
    accounts = 0;
    started.complete();
    show(1400, QStringLiteral("/home/chat"));
    ASSERT_TRUE(spinUntil([&] { return shown("chatFullWelcome"); }));
    EXPECT_FALSE(shown("chatLayout"));
    // The artwork's centre: a rounded square a sixth of the side holding the link glyph,
    // and three plus circles on the rings.
    QQuickItem* art = item("welcomeArtwork");
    ASSERT_TRUE(art);
    const double side = art->width();
    EXPECT_GT(side, 0);
    QQuickItem* link = item("welcomeArtworkLink");
    ASSERT_TRUE(link);
    EXPECT_DOUBLE_EQ(link->width(), side / 6);
    EXPECT_DOUBLE_EQ(link->property("radius").toDouble(), side / 24);
    ASSERT_EQ(link->childItems().size(), 1);
    EXPECT_EQ(link->childItems().front()->property("name").toString(), QStringLiteral("link"));
    int pluses = 0;
    for (QQuickItem* child : art->childItems())
        pluses += child->objectName() == QLatin1String("welcomeArtworkPlus") && child->childItems().size() == 2 ? 1 : 0;
    EXPECT_EQ(pluses, 3);
    shot("chat-home-1-welcome");
    theme.setDark(true);
    shot("chat-home-1-welcome-dark");
    theme.setDark(false);
}

TEST_F(ChatScreenViewTest, AnAccountLinkedWhileTheWelcomeShowsBringsTheLayout)
{
    accounts = 0;
    started.complete();
    show(1400, QStringLiteral("/home/chat"));
    ASSERT_TRUE(spinUntil([&] { return shown("chatFullWelcome"); }));
    // A change that leaves the count as it was keeps the welcome.
    emit accountsSignal.changed();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("chatFullWelcome"));
    accounts = 1;
    emit accountsSignal.changed();
    ASSERT_TRUE(spinUntil([&] { return shown("chatLayout"); }));
    EXPECT_FALSE(shown("chatFullWelcome"));
}

TEST_F(ChatScreenViewTest, ALongHistoryShowsDateChipsGroupsAndPagesOlderMessages)
{
    started.complete();
    show(1400, QStringLiteral("/home/chat"));
    ASSERT_TRUE(spinUntil([&] { return shown("chatLayout"); }));
    QElapsedTimer opening;
    opening.start();
    go(QStringLiteral("/home/chat/") + kRoom);
    ASSERT_TRUE(spinUntil([&] { return rows() > 0; }));
    std::printf("a room of %d messages showed its rows after %lld ms\n", kHistory, static_cast<long long>(opening.elapsed()));
    ASSERT_TRUE(spinUntil([&] { return findItem(window->contentItem(), QStringLiteral("dateChip")) != nullptr; }));
    EXPECT_TRUE(shown("chatTitle"));
    EXPECT_EQ(item("chatTitle")->property("text").toString(), QStringLiteral("Family"));
    shot("chat-window-1-wide");

    // Far above the view, the loading row's ring stands still.
    QQuickItem* olderRing = item("fetchingOlderRing");
    ASSERT_NE(olderRing, nullptr);
    EXPECT_FALSE(olderRing->isVisible());
    const int first = rows();
    QMetaObject::invokeMethod(item("chatMessageList"), "positionViewAtEnd");
    ASSERT_TRUE(spinUntil([&] { return rows() > first; }));
    EXPECT_TRUE(shown("fetchingOlderBanner"));
    // At the very top the loading row stands above the oldest loaded message.
    QQuickItem* list = item("chatMessageList");
    list->setProperty("contentY", list->property("originY").toDouble() - list->property("topMargin").toDouble());
    EXPECT_TRUE(olderRing->isVisible()); // in view, before the page it asks for comes in
    settle();
    shot("chat-window-2-older");

    // Scrolled up, a message of Ann raises the badge.
    backend->add(message(QStringLiteral("$live"), QDateTime::currentSecsSinceEpoch() - 1'700'000'000));
    backend->activeCallback(QStringLiteral("$live"));
    ASSERT_TRUE(spinUntil([&] { return shown("jumpBadge"); }));
    shot("chat-window-3-badge");
    QMetaObject::invokeMethod(item("jumpToLatest"), "press");
    ASSERT_TRUE(spinUntil([&] { return !shown("jumpToLatest"); }));
    EXPECT_EQ(backend->readMarkers.back(), QStringLiteral("$live"));
}

// The keyboard reaches the messages through the list: entering the list focuses the newest
// message in view, the arrows step to older and newer ones past the date chips, Home and End
// go to the ends, and the message in focus is the one assistive technology reads; the menu
// key opens its actions.
TEST_F(ChatScreenViewTest, TheArrowsStepThroughTheMessagesFromTheNewestInView)
{
    started.complete();
    show(1400, QStringLiteral("/home/chat/") + kRoom);
    ASSERT_TRUE(spinUntil([&] { return rows() > 0; }));
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const auto focusedEvent = [&] {
        QQuickItem* focused = window->activeFocusItem();
        return focused ? focused->property("eventId").toString() : QString();
    };
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(window.get(), key);
        settle();
        return focusedEvent();
    };

    item("chatMessageList")->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_EQ(focusedEvent(), QStringLiteral("$h9999")) << "the newest message in view";
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(window->activeFocusItem());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::ListItem);
    EXPECT_TRUE(node->text(QAccessible::Name).startsWith(QStringLiteral("You, Message 10000 of the imported history, ")))
        << node->text(QAccessible::Name).toStdString();
    EXPECT_TRUE(node->state().focused);
    EXPECT_EQ(press(Qt::Key_Up), QStringLiteral("$h9998"));
    EXPECT_EQ(press(Qt::Key_Down), QStringLiteral("$h9999"));
    EXPECT_EQ(press(Qt::Key_Down), QStringLiteral("$h9999")) << "nothing is newer";
    // The day between the last two bursts and the rest has its date chip, which the arrows pass.
    for (int i = 0; i < 9; ++i)
        press(Qt::Key_Up);
    EXPECT_EQ(focusedEvent(), QStringLiteral("$h9990"));
    EXPECT_EQ(press(Qt::Key_Up), QStringLiteral("$h9989")) << "past the date chip";
    // The message in focus stands in view below the header, not under it.
    QQuickItem* header = item("chatTitle");
    ASSERT_NE(header, nullptr);
    EXPECT_GE(window->activeFocusItem()->mapToScene(QPointF(0, 0)).y(),
              header->mapToScene(QPointF(0, header->height())).y());
    shot("chat-window-6-keyboard");
    const QString oldest = press(Qt::Key_Home);
    ASSERT_TRUE(oldest.startsWith(QStringLiteral("$h")));
    EXPECT_LT(oldest.mid(2).toInt(), 9989) << "the oldest loaded message";
    EXPECT_EQ(press(Qt::Key_End), QStringLiteral("$h9999"));

    // Scrolled up and entered again, the list starts at the newest message in view.
    QQuickItem* list = item("chatMessageList");
    QQuickItem* composer = item("composerTextField");
    ASSERT_NE(composer, nullptr);
    composer->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(composer->hasActiveFocus());
    list->setProperty("contentY", list->property("contentY").toDouble() - 2000);
    settle();
    list->forceActiveFocus(Qt::TabFocusReason);
    const QString entered = focusedEvent();
    ASSERT_TRUE(entered.startsWith(QStringLiteral("$h")));
    EXPECT_LT(entered.mid(2).toInt(), 9990);
    const QRectF row = window->activeFocusItem()->mapRectToItem(list, QRectF(0, 0, 1, window->activeFocusItem()->height()));
    EXPECT_TRUE(row.bottom() > 0 && row.top() < list->height()) << "in view";
    EXPECT_EQ(press(Qt::Key_End), QStringLiteral("$h9999"));
    // A row given the focus from outside (as a closed menu gives it back) keeps it, though the
    // current row is out of view, and the arrows go on from there.
    composer->forceActiveFocus(Qt::TabFocusReason);
    list->setProperty("contentY", list->property("contentY").toDouble() - 2000);
    settle();
    QQuickItem* given = nullptr;
    int newestShown = -1;
    for (QQuickItem* cell : list->property("contentItem").value<QQuickItem*>()->childItems()) {
        const QRectF at = cell->mapRectToItem(list, QRectF(0, 0, cell->width(), cell->height()));
        if (cell->property("kind").toString() != QStringLiteral("message") || at.top() < 80 || at.bottom() > list->height() - 150)
            continue;
        const int index = cell->property("index").toInt();
        if (newestShown < 0 || index < newestShown)
            newestShown = index;
        if (!given || index > given->parentItem()->property("index").toInt())
            given = cell->childItems().value(0);
    }
    ASSERT_NE(given, nullptr);
    ASSERT_NE(given->parentItem()->property("index").toInt(), newestShown) << "not the newest row in view";
    const QString givenEvent = given->property("eventId").toString();
    given->forceActiveFocus(Qt::OtherFocusReason);
    settle();
    EXPECT_EQ(focusedEvent(), givenEvent);
    EXPECT_EQ(press(Qt::Key_Down), QStringLiteral("$h%1").arg(givenEvent.mid(2).toInt() + 1));
    EXPECT_EQ(press(Qt::Key_End), QStringLiteral("$h9999"));

    // While messages are picked, Space picks the one in focus or lets it go.
    QObject* state = windowState();
    ASSERT_NE(state, nullptr);
    QMetaObject::invokeMethod(state, "toggleSelection", Q_ARG(QString, QStringLiteral("$h9990")));
    ASSERT_TRUE(spinUntil([&] { return shown("chatSelectionBar"); }));
    list->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_EQ(press(Qt::Key_End), QStringLiteral("$h9999"));
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_TRUE(spinUntil([&] { return state->property("selectedCount").toInt() == 2; })) << "Space picks the newest message";
    EXPECT_EQ(focusedEvent(), QStringLiteral("$h9999")) << "and keeps the focus on it";
    QMetaObject::invokeMethod(item("selectionClose"), "press");
    ASSERT_TRUE(spinUntil([&] { return !shown("chatSelectionBar"); }));
    list->forceActiveFocus(Qt::TabFocusReason);

    EXPECT_FALSE(shown("messageMenu_copy"));
    QTest::keyClick(window.get(), Qt::Key_Menu);
    EXPECT_TRUE(spinUntil([&] { return shown("messageMenu_copy"); })) << "the menu key opens the message's actions";
}

TEST_F(ChatScreenViewTest, OnTheNarrowShellTheRoomIsAPageThatLeavesWithTheSection)
{
    started.complete();
    show(480, QStringLiteral("/home/chat/") + kRoom);
    ASSERT_TRUE(spinUntil([&] { return shown("chatRoomPageContent") && rows() > 0; }));
    EXPECT_TRUE(shown("chatBack"));
    shot("chat-window-4-narrow");
    go(QStringLiteral("/home/collections"));
    EXPECT_FALSE(shown("chatRoomPageContent"));
    go(QStringLiteral("/home/chat/") + kRoom);
    ASSERT_TRUE(spinUntil([&] { return shown("chatRoomPageContent"); }));
    QMetaObject::invokeMethod(item("chatBack"), "press");
    settle();
    QObject* router = window->findChild<QObject*>(QStringLiteral("router"));
    EXPECT_EQ(router->property("location").toString(), QStringLiteral("/home/chat"));
    EXPECT_FALSE(shown("chatRoomPageContent"));
}

TEST_F(ChatScreenViewTest, SelectingSwapsTheComposerForTheSelectionBar)
{
    started.complete();
    show(1400, QStringLiteral("/home/chat/") + kRoom);
    ASSERT_TRUE(spinUntil([&] { return rows() > 0; }));
    QObject* state = windowState();
    ASSERT_NE(state, nullptr);
    QMetaObject::invokeMethod(state, "toggleSelection", Q_ARG(QString, QStringLiteral("$h9999")));
    ASSERT_TRUE(spinUntil([&] { return shown("chatSelectionBar") && shown("chatSelectionRow"); }));
    EXPECT_TRUE(state->property("canReply").toBool());
    shot("chat-window-5-selection");
    QMetaObject::invokeMethod(item("selectionClose"), "press");
    ASSERT_TRUE(spinUntil([&] { return !shown("chatSelectionBar"); }));
    EXPECT_EQ(assistantCleared, 1);
}

TEST_F(ChatScreenViewTest, AskingTheAssistantAboutAMessageOpensItsPanelOnlyWhenHidden)
{
    started.complete();
    show(1400, QStringLiteral("/home/chat/") + kRoom);
    ASSERT_TRUE(spinUntil([&] { return rows() > 0; }));
    QObject* state = windowState();
    ASSERT_NE(state, nullptr);
    QObject* shell = window->findChild<QObject*>(QStringLiteral("shell"));
    ASSERT_NE(shell, nullptr);
    const QStringList ids{QStringLiteral("$h9999")};
    QMetaObject::invokeMethod(state, "askAssistant", Q_ARG(QStringList, ids));
    EXPECT_EQ(shell->property("toggles").toInt(), 1);
    EXPECT_EQ(shell->property("openedFrom").toString(), QStringLiteral("ask_ai_message"));
    EXPECT_TRUE(shell->property("aiVisible").toBool());
    // Shown already: asking again attaches but leaves the panel open.
    QMetaObject::invokeMethod(state, "askAssistant", Q_ARG(QStringList, ids));
    EXPECT_EQ(shell->property("toggles").toInt(), 1);
    EXPECT_TRUE(shell->property("aiVisible").toBool());
}

} // namespace

#include "ChatScreenViewTest.moc"
