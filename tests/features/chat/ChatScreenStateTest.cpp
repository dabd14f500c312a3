/*
 * Drives ChatScreenState through its setters, without any QML, and checks what the screen would
 * show: the body, the list's width, the room page and the selected room. The constructor can take
 * a function that reads a room by id and returns a future, so a test can answer at once, answer
 * late or count the reads. Where a room is expected to arrive or be dropped, settle() runs the
 * queued work before the check.
 */
#include "features/chat/layouts/ChatScreenState.h"

#include "tests/features/chat/ChatWindowFakes.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::test;
using chatui::ChatScreenState;

namespace {

TEST(ChatScreenState, TheBodyFollowsTheListStart)
{
    struct Case
    {
        bool initialized;
        bool failed;
        int accounts;
        ChatScreenState::Body body;
    };
    // A failed start gives the layout even with no accounts, where a good start gives the welcome.
    // Once the list is initialized, a count of -1 counts like 0.
    const Case cases[] = {
        {false, false, -1, ChatScreenState::Skeleton}, {false, true, -1, ChatScreenState::Layout},
        {true, true, 0, ChatScreenState::Layout},      {true, false, 2, ChatScreenState::Layout},
        {true, false, 0, ChatScreenState::Welcome},    {true, false, -1, ChatScreenState::Welcome},
    };
    for (const auto& c : cases) {
        ChatScreenState state;
        state.setListInitialized(c.initialized);
        state.setListFailed(c.failed);
        state.setAccountCount(c.accounts);
        EXPECT_EQ(state.body(), c.body) << c.initialized << c.failed << c.accounts;
    }
}

TEST(ChatScreenState, TheDividerStaysBetweenTwoAndFiveHundred)
{
    ChatScreenState state;
    EXPECT_EQ(state.listWidth(), 250);
    // 250 + 400 is cut to 500, and the next drag goes on from there: 500 - 30 is 470, not 620.
    state.dragDivider(400);
    EXPECT_EQ(state.listWidth(), 500);
    state.dragDivider(-30);
    EXPECT_EQ(state.listWidth(), 470);
    state.dragDivider(-1000);
    EXPECT_EQ(state.listWidth(), 200);
}

TEST(ChatScreenState, TheRoomPageIsPushedOnlyOnTheNarrowShellInTheChatSections)
{
    ChatScreenState state([](QString) { return Future<std::optional<chat::ChatRoom>>::ready(std::nullopt); });
    state.setRoute(kRoom, chat::ChatRoom(kRoom));
    EXPECT_FALSE(state.showsRoomPage());
    state.setNarrow(true);
    EXPECT_TRUE(state.showsRoomPage());
    struct Case
    {
        const char* location;
        bool shown;
    };
    // The cases share one state, so the second shows that the room is kept while another section
    // hides its page. The last has no room in its location and still shows the page, because the
    // room comes from setRoute.
    const Case cases[] = {
        {"/home/collections", false}, {"/home/chat/!room:x.org?event=%24e", true},
        {"/home/search", false},      {"/settings/profile", true},
        {"/home/chat", true},
    };
    for (const auto& c : cases) {
        state.onLocationChanged(QString::fromLatin1(c.location));
        EXPECT_EQ(state.showsRoomPage(), c.shown) << c.location;
    }
    state.setRoute(QString(), std::nullopt);
    EXPECT_FALSE(state.showsRoomPage());
    EXPECT_EQ(state.poppedLocation(), QStringLiteral("/home/chat"));
}

TEST(ChatScreenState, ALateRoomReadAfterTheRouteMovedIsDropped)
{
    // A completer is made for an id when it is first read, so the test can answer the two reads in
    // its own order. Room A's answer comes while B is selected and must leave the selection empty
    // until B's own arrives.
    std::map<QString, Completer<std::optional<chat::ChatRoom>>> reads;
    ChatScreenState state([&](QString id) { return reads[id].future(); });
    state.setRoomId(QStringLiteral("!a:x.org"));
    state.setRoomId(QStringLiteral("!b:x.org"));
    chat::ChatRoom::Fields a;
    a.name = QStringLiteral("Room A");
    reads[QStringLiteral("!a:x.org")].complete(chat::ChatRoom(QStringLiteral("!a:x.org"), a));
    settle();
    EXPECT_FALSE(state.hasSelectedRoom());
    chat::ChatRoom::Fields b;
    b.name = QStringLiteral("Room B");
    reads[QStringLiteral("!b:x.org")].complete(chat::ChatRoom(QStringLiteral("!b:x.org"), b));
    settle();
    EXPECT_EQ(state.selectedRoomName(), QStringLiteral("Room B"));
}

TEST(ChatScreenState, ARoomPassedAlongIsNotRead)
{
    int reads = 0;
    ChatScreenState state([&](QString) {
        ++reads;
        return Future<std::optional<chat::ChatRoom>>::ready(std::nullopt);
    });
    chat::ChatRoom::Fields f;
    f.name = QStringLiteral("Given");
    // The room comes with the route, so its name must be there without a call to the reader.
    state.setRoute(kRoom, chat::ChatRoom(kRoom, f));
    settle();
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(state.selectedRoomName(), QStringLiteral("Given"));
}

} // namespace
