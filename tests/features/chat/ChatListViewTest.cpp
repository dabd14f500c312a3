// The chat list as the user sees it, over a scripted store of 200 rooms: the rows and their
// texts, a picture of them, the window the list reports while scrolled, the offset kept when
// the list is built again, a pull on the narrow list that opens the search, and the empty
// text, start-error card and network card. Pictures go to chat-list-shots/ in the working
// directory.
#include "core/themes/Theme.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/chat_list/ChatListController.h"
#include "features/chat/presentation/ChatUsage.h"
#include "services/chat/models/ChatEvent.h"
#include "tests/features/chat/ChatListFakes.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDir>
#include <QtGui/QAccessible>
#include <QtGui/QAccessibleActionInterface>
#include <QtGui/QImage>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// The QML plugins are imported once for the binary, in ChatScreenViewTest.cpp.

namespace pellum::chat {
namespace {

using pellum::test::spinUntil;

// The list sits in a Loader so that a test can destroy and rebuild it through the host's active
// flag while the window and the controller live on. testController is looked up in the root
// context, so load() sets it before creating this component.
const char* kListQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Chat
Window {
    id: win
    visible: true
    color: Theme.colors.pageBackground
    property bool narrow: false
    Loader {
        objectName: "host"
        anchors.fill: parent
        sourceComponent: Component {
            ChatList { controller: testController; narrow: win.narrow }
        }
    }
}
)";

// Room n is named after entry n % 12 and its latest sender after entry (n + 5) % 12, while its
// message is entry n % 6 of kTexts. The tests quote several entries word for word, so order and
// length matter, and a changed length needs the moduli in realisticStore changed too.
const char* kNames[] = {"Anna Weber", "Bakery Orders", "Carlos Mendes", "Delivery Team", "Emma Rossi", "Fatima Khan",
                        "Georg Braun", "Hana Sato", "Ivan Petrov", "Julia Costa", "Kofi Mensah", "Lena Fischer"};
const char* kTexts[] = {"Can we move the pickup to 4?", "Invoice attached", "On my way!", "Thanks, received",
                        "Two boxes of croissants for Friday", "Let me check with the driver"};

//! A store of \a count rooms with names, latest messages of several kinds, some from the
//! user with their delivery state, unread counts and activity spread over two weeks.
test::FakeChatStore realisticStore(int count, const QDateTime& now)
{
    test::FakeChatStore store;
    const QString me = QStringLiteral("@me:pellum.test");
    for (int n = 0; n < count; ++n) {
        const QString id = test::roomId(n);
        // Rooms 1, 5, 9 and so on are groups; rooms 2, 5, 8 and so on end with the user's own
        // message. Room 5 is both and room 1 a group only, which gives the preview test two of its
        // cases.
        const bool group = n % 4 == 1;
        const bool mine = n % 3 == 2;
        // The age grows with the square of n, so newest-first order is the order of n: room 0 is
        // 600 seconds old, room 1 697, room 4 2152.
        const QDateTime at = now.addSecs(-static_cast<qint64>(n) * n * 97 - 600);
        ChatEvent::Fields e;
        e.id = QStringLiteral("$e%1").arg(n);
        e.roomId = id;
        e.senderId = mine ? me : QStringLiteral("@p%1:pellum.test").arg(n);
        e.content = QString::fromUtf8(kTexts[n % 6]);
        e.contentType = n % 7 == 3 ? ChatContentType::image : ChatContentType::text;
        e.serverTs = at.toUTC();
        // n % 9 == 2 implies n % 3 == 2, so a pending message is one of the user's own, as in
        // rooms 2 and 11.
        e.sendStatus = n % 9 == 2 ? ChatSendStatus::pending : ChatSendStatus::delivered;
        ChatRoomMember::Fields who;
        who.roomId = id;
        who.userId = e.senderId;
        who.membership = QStringLiteral("join");
        who.name = QString::fromUtf8(kNames[(n + 5) % 12]);
        e.senderMember = std::make_shared<const ChatRoomMember>(std::move(who));
        ChatRoom::Fields f;
        f.name = QString::fromUtf8(kNames[n % 12]) + (n >= 12 ? QStringLiteral(" %1").arg(n) : QString());
        f.type = group ? QStringLiteral("group") : QStringLiteral("direct");
        f.lastActivity = at.toUTC();
        f.lastMessageSender = e.senderId;
        // A room that ends with the user's own message has nothing unread, nor has one whose
        // number divides by 5. Room 1 gets 1; room 4 gets 140 instead of 4, so that a row near the
        // top shows the capped count.
        f.unreadCount = mine ? 0 : (n % 5 == 0 ? 0 : (n == 4 ? 140 : n % 13));
        // Rooms 5, 11, 17 and so on, which end with the user's own message, are read up to that
        // message; the preview test expects the read mark on room 5.
        if (n % 6 == 5)
            f.readTs = at.toUTC();
        // The event is moved away here, so what the room takes from it, such as lastMessageSender,
        // has to be read before.
        f.latestEvent = std::make_shared<const ChatEvent>(std::move(e));
        store.visible.push_back(id);
        store.rooms.emplace(id, ChatRoom(id, f));
    }
    return store;
}

// A test may change the store first, then calls load(), which builds a controller and a window
// over it. The engine is given plain pointers to theme, usage and texts, which are declared before
// it and so are destroyed after it.
struct ChatListViewTest : ::testing::Test
{
    themes::Theme theme;
    std::shared_ptr<RecordingChatUsage> usage = std::make_shared<RecordingChatUsage>();
    std::shared_ptr<FixedChatModelContext> context = std::make_shared<FixedChatModelContext>();
    test::FakeChatStore store = realisticStore(200, QDateTime::currentDateTime());
    //! The texts of the list and of its engine's QML, whichever store the test puts in.
    EnglishChatTexts texts;
    std::unique_ptr<ChatListController> controller;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    int searches = 0;
    QStringList opened;

    void SetUp() override
    {
        ui::QmlProgramObjects::provide<ChatUsage>(engine, usage.get());
        ui::QmlProgramObjects::provide<ChatTexts>(engine, &texts);
        context->userId = QStringLiteral("@me:pellum.test");
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ui::QmlProgramObjects::provide(engine, &theme);
    }
    void TearDown() override
    {
        // The window goes first because its QML holds the controller by plain pointer. settle()
        // then runs what is still queued while the members that the port callbacks reach through
        // this are alive.
        window.reset();
        controller.reset();
        pellum::test::settle();
    }
    // Builds the controller, then the window over it, and waits until the window is exposed, which
    // pictures and mouse input need. A second call in one test must drop the old window first,
    // since assigning the new controller destroys the one that window is bound to.
    void load(int width, int height, bool narrow = false)
    {
        ChatListPorts ports = store.ports();
        ports.modelContext = [context = context] { return context; };
        ports.openSearch = [this] {
            ++searches;
            return Future<void>::ready();
        };
        ports.openRoom = [this](const QString& roomId) { opened << roomId; };
        ports.usage = usage.get();
        ports.texts = &texts;
        controller = std::make_unique<ChatListController>(std::move(ports));
        engine.rootContext()->setContextProperty(QStringLiteral("testController"), controller.get());
        controller->start();
        QQmlComponent component(&engine);
        component.setData(kListQml, QUrl(QStringLiteral("qrc:/chat-list-test.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        window->setProperty("narrow", narrow);
        window->resize(width, height);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    //! The item named \a name in the visual tree (views made by repeaters have no QObject
    //! parent).
    QQuickItem* item(const char* name) const { return find(window->contentItem(), QString::fromLatin1(name)); }
    // Walks the tree depth first, parent before children, and returns the first match or null.
    // Hidden items are found as well, so a test that means shown has to ask isVisible() too.
    static QQuickItem* find(QQuickItem* from, const QString& name)
    {
        if (from->objectName() == name)
            return from;
        for (QQuickItem* child : from->childItems()) {
            if (QQuickItem* found = find(child, name))
                return found;
        }
        return nullptr;
    }
    QQuickItem* list() const { return item("chatListView"); }
    // Takes the content item's children that have a roomId property and lie wholly inside the
    // viewport. Scrolled to 11730 with row n starting at 78 n, row 150 (11700) is skipped and row
    // 151 (11778) is the first taken. The result keeps the order of childItems(), and tests index
    // it by row number.
    std::vector<QQuickItem*> rowsOnScreen() const
    {
        std::vector<QQuickItem*> rows;
        auto* content = list()->property("contentItem").value<QQuickItem*>();
        const double top = list()->property("contentY").toDouble();
        for (QQuickItem* child : content->childItems()) {
            if (child->isVisible() && child->property("roomId").isValid() && child->y() >= top &&
                child->y() + child->height() <= top + list()->height())
                rows.push_back(child);
        }
        return rows;
    }
    bool allOnScreenLoaded() const
    {
        const auto rows = rowsOnScreen();
        // std::all_of is true for an empty range, so the empty check keeps a wait from ending
        // before the list has made a row.
        return !rows.empty() && std::all_of(rows.begin(), rows.end(), [](QQuickItem* r) { return r->property("loaded").toBool(); });
    }
    void save(const QImage& image, const QString& name) const
    {
        const QString dir = QDir::currentPath() + QStringLiteral("/chat-list-shots");
        QDir().mkpath(dir);
        EXPECT_TRUE(image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
};

TEST_F(ChatListViewTest, RowsShowTheirRoomsInFixedRows)
{
    load(420, 780);
    ASSERT_TRUE(spinUntil([&] { return list() && allOnScreenLoaded(); }));
    const auto rows = rowsOnScreen();
    ASSERT_GE(rows.size(), 8u);
    for (auto* row : rows)
        EXPECT_EQ(row->height(), 78);
    EXPECT_EQ(rows[0]->property("title").toString(), QStringLiteral("Anna Weber"));
    EXPECT_EQ(rows[4]->property("unreadText").toString(), QStringLiteral("99+"));
    // The condition is never true, so this runs the event loop for 300 ms before the picture is
    // taken, and its result carries no meaning.
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    save(window->grabWindow(), QStringLiteral("chat-list"));
}

TEST_F(ChatListViewTest, AGroupPreviewIsOneTextLedByTheSenderOrYou)
{
    // Room 1 is a group whose latest message is someone else's, room 5 a group whose latest
    // message is the user's own; room 9 gets a long message from a member whose name holds
    // markup, which must stay text.
    ChatRoom::Fields long9 = store.rooms.at(test::roomId(9)).fields();
    long9.type = QStringLiteral("group");
    // Events and members are shared as const, so the test changes copies of their fields and wraps
    // them in new objects.
    ChatEvent::Fields e = long9.latestEvent->fields();
    e.content = QStringLiteral("This message is long enough to fill the two lines of the preview and then some more, "
                               "so that the rest of it is cut with an ellipsis at the end of the second line.");
    ChatRoomMember::Fields who = e.senderMember->fields();
    who.name = QStringLiteral("<b>Bo</b>");
    e.senderMember = std::make_shared<const ChatRoomMember>(std::move(who));
    long9.latestEvent = std::make_shared<const ChatEvent>(std::move(e));
    store.rooms.insert_or_assign(test::roomId(9), ChatRoom(test::roomId(9), long9));
    // Ten rows of 78 already take 780, so the window is higher here to have room 9, the tenth,
    // wholly on screen; preview() gives null for a row that is cut off.
    load(420, 900);
    ASSERT_TRUE(spinUntil([&] { return list() && allOnScreenLoaded(); }));
    const auto preview = [&](int n) -> QQuickItem* {
        for (QQuickItem* row : rowsOnScreen())
            if (row->property("roomId").toString() == test::roomId(n))
                return find(row, QStringLiteral("tilePreview"));
        return nullptr;
    };
    for (const int n : {1, 5, 9})
        ASSERT_TRUE(preview(n)) << "room " << n;
    // For room 1 the sender is entry (1 + 5) % 12 = 6, Georg Braun, and the text is entry 1,
    // Invoice attached.
    EXPECT_TRUE(preview(1)->property("text").toString().startsWith(QStringLiteral("Georg Braun: Invoice attached")))
        << preview(1)->property("text").toString().toStdString();
    // The user's own message: the read mark, then the word for the user, never the Matrix id.
    const QString own = preview(5)->property("text").toString();
    EXPECT_TRUE(own.endsWith(QStringLiteral("</font> You: Let me check with the driver"))) << own.toStdString();
    EXPECT_TRUE(own.contains(QStringLiteral(">\uE877</font>"))) << own.toStdString(); // done_all
    EXPECT_FALSE(own.contains(QStringLiteral("@me"))) << own.toStdString();
    // The sender leads the one text, which wraps to two lines across the row and is cut there.
    QQuickItem* cut = preview(9);
    // The preview carries markup for the read mark, so a name has to be escaped; otherwise Bo
    // would show in bold with its tags gone.
    EXPECT_TRUE(cut->property("text").toString().startsWith(QStringLiteral("&lt;b&gt;Bo&lt;/b&gt;: This message")));
    EXPECT_EQ(cut->property("lineCount").toInt(), 2);
    EXPECT_TRUE(cut->property("truncated").toBool());
    EXPECT_GT(cut->width(), 300) << "the text spans the row, not a column beside the sender";
    save(window->grabWindow(), QStringLiteral("chat-list-group-previews"));
}

TEST_F(ChatListViewTest, TheScrolledWindowIsReportedAndHydrated)
{
    load(420, 780);
    ASSERT_TRUE(spinUntil([&] { return list() && allOnScreenLoaded(); }));
    const double height = list()->height();
    // This is 30 pixels into row 150, which is still partly in view and so must be the start of
    // the window.
    list()->setProperty("contentY", 78 * 150 + 30);
    ASSERT_TRUE(spinUntil([&] { return controller->lastWindow() && controller->lastWindow()->start == 150; }));
    // The end is one past the last row touched: with a list 780 high, 12510 / 78 is about 160.4,
    // rounded up to 161, so row 160 is the last one in.
    EXPECT_EQ(controller->lastWindow()->end, static_cast<int>(std::ceil((78 * 150 + 30 + height) / 78)));
    EXPECT_TRUE(spinUntil([&] { return allOnScreenLoaded(); })) << "no placeholder stays on screen";
    EXPECT_EQ(controller->viewportHeight(), height);
    save(window->grabWindow(), QStringLiteral("chat-list-scrolled"));
}

TEST_F(ChatListViewTest, TheOffsetSurvivesTheListBeingBuiltAgain)
{
    load(420, 780);
    ASSERT_TRUE(spinUntil([&] { return list() && allOnScreenLoaded(); }));
    list()->setProperty("contentY", 78 * 40);
    auto* host = item("host");
    // Switching the Loader off destroys the list, and settle() lets that finish before a new one
    // is made. The new list starts without an offset of its own, so 3120 has to come from
    // something that outlived the old one.
    host->setProperty("active", false);
    pellum::test::settle();
    host->setProperty("active", true);
    ASSERT_TRUE(spinUntil([&] { return list() != nullptr; }));
    EXPECT_TRUE(spinUntil([&] { return list()->property("contentY").toDouble() == 78 * 40; }));
}

TEST_F(ChatListViewTest, APullPastTheTopOfTheNarrowListOpensTheSearch)
{
    load(420, 780, true);
    ASSERT_TRUE(spinUntil([&] { return list() && allOnScreenLoaded(); }));
    QPoint at(200, 200);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, at);
    // Thirty moves of 10 pixels, 16 ms apart, drag from y 200 to 500, so the list sees a gradual
    // pull and not one jump.
    for (int step = 0; step < 30; ++step) {
        at.ry() += 10;
        QTest::mouseMove(window.get(), at, 16);
    }
    // Read while the button is still down, since the indicator goes back to 0 after the release.
    const double pulled = item("pullIndicator")->height();
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, at, 16);
    EXPECT_GE(pulled, 92.0);
    EXPECT_TRUE(spinUntil([&] { return searches == 1; }));
    EXPECT_TRUE(usage->lines().contains(QStringLiteral("searchPulled true")));
    EXPECT_TRUE(usage->lines().contains(QStringLiteral("searchOpened true")));
    EXPECT_TRUE(spinUntil([&] { return item("pullIndicator")->height() == 0; })) << "the pull snaps back";
}

TEST_F(ChatListViewTest, EmptyListErrorAndNetworkCards)
{
    store = test::FakeChatStore(0);
    ChatListAccount account;
    account.id = QStringLiteral("a1");
    account.state = QStringLiteral("transientDisconnect");
    account.network = QStringLiteral("whatsapp");
    account.networkName = QStringLiteral("WhatsApp");
    account.phone = QStringLiteral("+4917012345678");
    store.accounts = std::vector<ChatListAccount>{account};
    load(420, 780);
    ASSERT_TRUE(spinUntil([&] { return item("chatListEmpty") && item("chatListEmpty")->isVisible(); }));
    EXPECT_EQ(item("chatListEmpty")->property("text").toString(), QStringLiteral("No messages yet"));
    ASSERT_NE(item("networkCard"), nullptr);
    EXPECT_EQ(item("networkCard")->property("title").toString(), QStringLiteral("WhatsApp (+4917012345678)"));
    EXPECT_FALSE(item("startErrorCard")->isVisible());
    store.failBackground = true;
    // The old window must go before load() replaces the controller it is bound to. The flag set
    // above is there when the new controller starts, which brings up the error card.
    window.reset();
    load(420, 780);
    EXPECT_TRUE(spinUntil([&] { return item("startErrorCard") && item("startErrorCard")->isVisible(); }));
    save(window->grabWindow(), QStringLiteral("chat-list-empty-error-card"));
}

// A screen reader reads each row as a sighted user reads it, and opens the room with the
// row's press action, as a click would.
TEST_F(ChatListViewTest, RowsReadToAssistiveTechnologyAsTheyShow)
{
    load(420, 780);
    ASSERT_TRUE(spinUntil([&] { return list() && allOnScreenLoaded(); }));
    QAccessibleInterface* listNode = QAccessible::queryAccessibleInterface(list());
    ASSERT_TRUE(listNode);
    EXPECT_EQ(listNode->role(), QAccessible::List);
    EXPECT_EQ(listNode->text(QAccessible::Name), QStringLiteral("Chats"));
    const auto rows = rowsOnScreen();
    ASSERT_GE(rows.size(), 5u);
    // EXPECT is used because a failed ASSERT returns without a value, which a lambda returning a
    // string does not allow.
    const auto nameOf = [](QQuickItem* row) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row);
        EXPECT_TRUE(node);
        EXPECT_EQ(node->role(), QAccessible::ListItem);
        return node->text(QAccessible::Name);
    };
    struct Case
    {
        int row;
        QString expected;
    };
    const QString time0 = rows[0]->property("timeText").toString();
    const QString time1 = rows[1]->property("timeText").toString();
    const QString time4 = rows[4]->property("timeText").toString();
    // The parts come in the order name, unread count, preview, time. Room 0 has nothing unread and
    // leaves that part out; room 1 is a group, so its preview starts with the sender; room 4's 140
    // is read as 99+. The times depend on the clock and are taken from the rows.
    for (const Case& c : {
             Case{0, QStringLiteral("Anna Weber, Can we move the pickup to 4?, ") + time0},
             Case{1, QStringLiteral("Bakery Orders, 1 unread, Georg Braun: Invoice attached, ") + time1},
             Case{4, QStringLiteral("Emma Rossi, 99+ unread, Two boxes of croissants for Friday, ") + time4},
         })
        EXPECT_EQ(nameOf(rows[c.row]), c.expected) << "row " << c.row;
    // The texts inside the row are its name, not nodes of their own read again.
    QAccessibleInterface* row1 = QAccessible::queryAccessibleInterface(rows[1]);
    for (int i = 0; i < row1->childCount(); ++i)
        EXPECT_NE(row1->child(i)->role(), QAccessible::StaticText) << row1->child(i)->text(QAccessible::Name).toStdString();
    QAccessibleActionInterface* actions = row1->actionInterface();
    ASSERT_TRUE(actions);
    // The press must reach the openRoom port exactly once with this row's id, since the whole list
    // of opened ids is compared.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(opened, QStringList{rows[1]->property("roomId").toString()});
}

} // namespace
} // namespace pellum::chat
