// The global search screen as QML draws it over scripted searches: the start, loading,
// results and empty states, the section headers of a narrowed scope, the kind icons of
// the scope "all", and a result that opens where it was found and closes the search.
#include "core/async/Clock.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/search/GlobalSearchOpener.h"
#include "features/search/GlobalSearchState.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QtPlugin>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

// A statically linked QML plugin must be imported by name, or the linker may leave it out and the
// import of Pellum.Features.Search fail. The macro has to stand outside any namespace.
Q_IMPORT_QML_PLUGIN(Pellum_Features_SearchPlugin)

namespace pellum::test {
namespace global_search_view_test {

using namespace search;
using namespace std::chrono_literals;

// The alias lets the test reach the screen from C++, and closes counts the close requests.
// Starting in the chat scope makes the first results those of a narrowed search.
const char* kSearchQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Search
Window {
    width: 560
    height: 560
    visible: true
    color: Theme.colors.surface
    property alias search: search
    property int closes: 0
    GlobalSearch {
        id: search
        anchors.fill: parent
        initialScope: "chat"
        showClose: true
        onCloseRequested: closes++
    }
}
)";

// Polls for up to 500 rounds of at least 10 ms, about five seconds, running the event loop in
// between so that QML can lay out and draw. This is real time; the fake clock does not move. The
// condition runs many times and once more at the end, so it must bear repeating.
bool eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 500 && !done(); ++i) {
        settle();
        QTest::qWait(10);
    }
    return done();
}

// A missing item and an empty text both give an empty string, so compare the result only with a
// text that is not empty.
QString shownText(QQuickItem* content, const char* name)
{
    QQuickItem* item = findVisibleItem(content, name);
    return item ? item->property("text").toString() : QString();
}

class GlobalSearchViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlobalSearchScreenPorts ports;
        // The prefix shows that a text came through this port: a label reading "T:search.chat"
        // cannot have been written into the QML.
        ports.text = [](QString key) { return "T:" + key; };
        // Room searches are all held until the test completes them by index, while messages are
        // answered at once. The open room half is what keeps the screen in its loading state.
        ports.search.searchRooms = [this](QString) {
            m_roomAsks.emplace_back();
            return m_roomAsks.back().future();
        };
        ports.search.searchMessages = [this](QString, int) {
            return Future<std::vector<chat::MessageSearchHit>>::ready(m_messages);
        };
        ports.search.fetchRoomsByIds = [this](QSet<QString> ids) {
            std::map<QString, chat::ChatRoom> found;
            for (const chat::ChatRoom& room : m_rooms)
                if (ids.contains(room.id()))
                    found.emplace(room.id(), room);
            return Future<std::map<QString, chat::ChatRoom>>::ready(std::move(found));
        };
        // The collection half finds nothing, so even under "all" the rows come from rooms and
        // messages.
        ports.search.searchCollections = [](QString, int, collection::ReviewScope) {
            return Future<collection::CollectionSearchAnswer>::ready({});
        };
        ports.search.collections = [] { return std::vector<collection::Collection>{}; };
        ports.search.me = [] { return std::optional<QString>(QStringLiteral("u1")); };
        ports.searchTyped = [this] { m_usage << "searchTyped"; };
        ports.searchResultOpened = [this] { m_usage << "searchResultOpened"; };
        ports.openingChat = [this](QString source) { m_usage << "openingChat " + source; };
        ports.openChat = [this](QString room, QString event) { m_opened << room + "@" + event; };
        // The ports go to the engine before a test creates a component on it, since the search
        // state inside the QML works through them.
        ui::QmlProgramObjects::providePorts<GlobalSearchState>(m_engine, std::move(ports));
        m_theme.giveTo(m_engine);
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    chat::ChatRoom room(const QString& id, const QString& name, const QString& type)
    {
        chat::ChatRoom::Fields fields;
        fields.name = name;
        fields.type = type;
        return chat::ChatRoom(id, fields);
    }

    async::FakeClock m_clock;
    ScopedTheme m_theme;
    // Declared after the clock and the theme, the engine is destroyed before both.
    QQmlEngine m_engine;
    std::deque<Completer<std::vector<chat::RoomSearchHit>>> m_roomAsks;
    std::vector<chat::MessageSearchHit> m_messages;
    std::vector<chat::ChatRoom> m_rooms;
    QStringList m_usage;
    QStringList m_opened;
};

TEST_F(GlobalSearchViewTest, TheScreenShowsEachStateAndOpensAResult)
{
    m_rooms = {room("!ann", "Ann", "direct"), room("!team", "Team", "group")};
    // The first message lies in a room that can be shown, the second in "!gone", which m_rooms
    // lacks. The two show the difference between opening at a message and opening nothing.
    m_messages = {{"lunch with Ann at noon", "$e1", "!team", "Bob", 2.0}, {"Ann again", "$e2", "!gone", "Carl", 3.0}};
    QQmlComponent component(&m_engine);
    component.setData(kSearchQml, QUrl(QStringLiteral("qrc:/search-view-test.qml")));
    // create() returns null when the QML fails to load, so the assertion prints the component's
    // own errors. As a local, the root object is destroyed before the fixture's engine.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QQuickItem* content = window->contentItem();
    auto* screen = root->property("search").value<QQuickItem*>();
    auto* state = qobject_cast<GlobalSearchState*>(screen->property("state").value<QObject*>());
    ASSERT_NE(state, nullptr);

    ASSERT_TRUE(eventually([&] { return shownText(content, "globalSearchMessage") == "T:search.start_typing"; }));
    QQuickItem* chatChip = findVisibleItem(content, "globalSearchScope_chat");
    ASSERT_NE(chatChip, nullptr);
    EXPECT_TRUE(chatChip->property("selected").toBool());
    EXPECT_EQ(chatChip->property("label").toString(), "T:search.chat") << "the texts come with the ports";

    QQuickItem* field = findVisibleItem(content, "globalSearchField");
    ASSERT_NE(field, nullptr);
    field->setProperty("text", "ann");
    // Typing is reported at once, before the debounce has passed and before a search is asked.
    EXPECT_EQ(m_usage, QStringList{"searchTyped"});
    m_clock.advance(250ms);
    settle();
    ASSERT_EQ(m_roomAsks.size(), 1u);
    EXPECT_NE(findVisibleItem(content, "globalSearchLoading"), nullptr) << "the first page loads";

    // The direct room becomes a chat row, and the team, hit through its member Ann, a common
    // group. With the two messages that makes four rows, numbered 0 to 3; openResult and the
    // screen's open take these numbers.
    m_roomAsks[0].complete({{"!ann", "", "room", "", 1.0}, {"!team", "", "member", "Ann", 1.5}});
    ASSERT_TRUE(eventually([&] { return findVisibleItem(content, "globalSearchResults") != nullptr; }));
    settle();
    // A narrowed scope: chats, common groups, then messages, each under its header.
    EXPECT_NE(findVisibleItem(content, "globalSearchHeader_chat"), nullptr);
    EXPECT_NE(findVisibleItem(content, "globalSearchHeader_commonGroup"), nullptr);
    EXPECT_NE(findVisibleItem(content, "globalSearchHeader_message"), nullptr);
    EXPECT_EQ(findVisibleItem(content, "globalSearchKindIcon"), nullptr) << "no kind icons in a narrowed scope";
    QQuickItem* title = findVisibleItem(content, "globalSearchTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), "Ann");
    EXPECT_GT(title->width(), 100.0) << "the title takes the row's width";
    const QVariantList rows = state->results();
    ASSERT_EQ(rows.size(), 4);
    // The match ignores case and the marking keeps the text as written: the query "ann" gives
    // <b>Ann</b>.
    EXPECT_EQ(rows[2].toMap().value("subtitle").toString(), "lunch with <b>Ann</b> at noon");
    EXPECT_EQ(rows[3].toMap().value("title").toString(), "Carl") << "a room that is not visible keeps its sender";
    saveShot(window, "PELLUM_SEARCH_SHOTS", QStringLiteral("search-chat"));

    // A message whose room is not visible closes the search and opens nothing.
    EXPECT_TRUE(state->openResult(3));
    EXPECT_TRUE(m_opened.isEmpty());
    // Unlike the call on the state above, this goes through the screen's own function, which also
    // asks to close, hence one close after two opened results. A QML function with untyped
    // parameters takes its arguments as QVariant. Row 2 is the message in "!team", so the chat
    // opens at "$e1".
    QMetaObject::invokeMethod(screen, "open", Q_ARG(QVariant, 2));
    EXPECT_EQ(root->property("closes").toInt(), 1);
    EXPECT_EQ(m_opened, QStringList{"!team@$e1"});
    EXPECT_TRUE(m_usage.contains("openingChat search"));
    // Both results count as opened for the usage report, also the one that led to no chat.
    EXPECT_EQ(m_usage.count("searchResultOpened"), 2);

    // The scope "all": kind icons and no headers.
    state->setScopeName("all");
    ASSERT_EQ(m_roomAsks.size(), 2u);
    m_roomAsks[1].complete({{"!ann", "", "room", "", 1.0}});
    ASSERT_TRUE(eventually([&] { return findVisibleItem(content, "globalSearchKindIcon") != nullptr; }));
    EXPECT_EQ(findVisibleItem(content, "globalSearchHeader_chat"), nullptr);

    // Nothing found.
    m_messages.clear();
    field->setProperty("text", "zzz");
    m_clock.advance(250ms);
    settle();
    ASSERT_EQ(m_roomAsks.size(), 3u);
    // The empty state needs this answer too; until the held room search completes, the search is
    // still running.
    m_roomAsks[2].complete({});
    ASSERT_TRUE(eventually([&] { return shownText(content, "globalSearchMessage") == "T:search.no_results"; }));
}

// testWidth and testOpener are context properties, so they must be set on the engine before this
// component is created.
const char* kHostQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Search
Window {
    width: testWidth
    height: 800
    visible: true
    GlobalSearchHost { opener: testOpener }
}
)";

//! A wide window shows the search as a dialog of at most 560 by 560 with a close button, a
//! phone-sized one as a page of the whole window with a back button; either, once closed,
//! ends the opening.
TEST_F(GlobalSearchViewTest, TheHostShowsADialogOrAPageByTheWindowsWidth)
{
    struct Case
    {
        int width;
        const char* form;
        const char* button;
        bool chips;
    };
    for (const Case& c : {Case{1200, "globalSearchDialog", "globalSearchClose", true},
                          Case{420, "globalSearchPage", "globalSearchBack", false}}) {
        // Each width gets its own opener and engine. The opener is declared first so that it
        // outlives the engine and the QML objects that refer to it.
        GlobalSearchOpener opener;
        QQmlEngine engine;
        // These are the ports that SetUp gave to the fixture's engine, so both engines are served
        // by the same scripted lists.
        ui::QmlProgramObjects::providePorts<GlobalSearchState>(
            engine, *ui::QmlProgramObjects::providedPorts<GlobalSearchState>(&m_engine));
        m_theme.giveTo(engine);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("testOpener"), &opener);
        engine.rootContext()->setContextProperty(QStringLiteral("testWidth"), c.width);
        QQmlComponent component(&engine);
        component.setData(kHostQml, QUrl(QStringLiteral("qrc:/search-host-test.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        QQuickItem* content = window->contentItem();

        // The future is kept because it becomes ready when the search closes, which the click
        // below must bring about.
        Future<void> shown = opener.open(GlobalSearchScope::chat, true);
        QQuickItem* button = nullptr;
        // The condition also stores the item it finds, so the wait ends with the button ready to
        // click. Which button appears tells the dialog from the page.
        ASSERT_TRUE(eventually([&] { return (button = findVisibleItem(content, c.button)) != nullptr; })) << c.form;
        QQuickItem* screen = findVisibleItem(content, "globalSearch");
        ASSERT_NE(screen, nullptr);
        // The upper bound holds for both forms, but a page narrower than the window would pass it
        // too, so the phone case also checks for exactly 420.
        EXPECT_LE(screen->width(), c.width == 1200 ? 560.0 : 420.0) << c.form;
        if (c.width != 1200) {
            EXPECT_DOUBLE_EQ(screen->width(), 420.0) << "the page fills the window";
        }
        // Both widths open with the same arguments, so the form alone decides whether the scope
        // chips show: the dialog has them, the page does not.
        EXPECT_EQ(findVisibleItem(content, "globalSearchScope_chat") != nullptr, c.chips)
            << c.form << ": the chat list's search keeps its scope on a phone";
        saveShot(window, "PELLUM_SEARCH_SHOTS", QString::fromLatin1(c.form));
        clickCentre(window, button);
        ASSERT_TRUE(eventually([&] { return shown.isReady(); })) << c.form;
        EXPECT_FALSE(opener.isOpen());
        // Waited for separately, since a finished opening says nothing about whether the screen
        // has left the window yet.
        ASSERT_TRUE(eventually([&] { return findVisibleItem(content, "globalSearch") == nullptr; })) << c.form;
    }
}

TEST(GlobalSearchOpenerTest, OneSearchAtATimeEachOpeningDoneWhenItCloses)
{
    GlobalSearchOpener opener;
    QSignalSpy asked(&opener, &GlobalSearchOpener::openRequested);
    Future<void> fromChats = opener.open(GlobalSearchScope::chat, true);
    // Opening while a search is open emits no second signal and does not change the scope: the
    // only request still says "chat". The caller gets a future that ends with the search already
    // showing.
    Future<void> fromShortcut = opener.open(GlobalSearchScope::all);
    ASSERT_EQ(asked.count(), 1) << "the second waits for the search already open";
    EXPECT_EQ(asked.at(0).at(0).toString(), "chat");
    EXPECT_TRUE(asked.at(0).at(1).toBool());
    EXPECT_TRUE(opener.isOpen());
    // Settling first shows that the future stays pending until closed() is called, not merely
    // until queued work has run.
    settle();
    EXPECT_FALSE(fromChats.isReady());
    // One close finishes the futures of both callers at once, with no settling in between.
    opener.closed();
    EXPECT_TRUE(fromChats.isReady());
    EXPECT_TRUE(fromShortcut.isReady());
    EXPECT_FALSE(opener.isOpen());
    (void)opener.open(GlobalSearchScope::collections);
    // After the close, a new opening is announced again, now with its own scope.
    ASSERT_EQ(asked.count(), 2);
    EXPECT_EQ(asked.at(1).at(0).toString(), "collections");
}

} // namespace global_search_view_test
} // namespace pellum::test
