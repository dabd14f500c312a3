/*
 * Drives a ChatWindowController against an in-memory store and a scripted list, and checks which
 * events its window holds and what it tells the backend and the view. A test fills the store,
 * opens the controller, then scrolls or reports a changed event id, and reads the results from the
 * controller and the two fakes. Nothing advances by itself: settle() lets pending asynchronous
 * work finish, and view.flush() runs the frame and timer tasks the controller queued. The store
 * has to be changed before sync() is called, because the callback carries only an id.
 */
#include "features/chat/controllers/ChatWindowController.h"

#include "tests/features/chat/ChatWindowFakes.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::test;
using chatui::ChatWindowController;
using chat::ChatSendStatus;
using Kind = chat::ChatTimelineItem::Kind;

namespace {

// Numbers follow age, so a higher number means a newer message in a filled room.
QString eid(int i)
{
    return QStringLiteral("$e%1").arg(i);
}

// Holds the store, the list and the controller for one test. Its helpers bundle the steps that
// have to run in a fixed order, so a test calls the controller directly only when it checks a
// state in between.
class ChatWindowControllerTest : public ::testing::Test
{
protected:
    //! \a count messages from Ann, one a minute, "$e0" the oldest.
    void fill(int count, int from = 0)
    {
        // Message i is sent at i * 60 seconds. A from above 0 leaves earlier times free for a test
        // that adds something older.
        for (int i = from; i < from + count; ++i)
            backend->add(message(eid(i), i * 60));
    }
    void open(std::optional<QString> target = std::nullopt)
    {
        // The view is set before initialize(), since the first load may already ask it for a jump.
        // flush() then runs the queued frame and timer tasks, and settle() finishes reads those
        // tasks started.
        controller = std::make_unique<ChatWindowController>(backend, kRoom, std::nullopt, target);
        controller->setView(&view);
        await(controller->initialize());
        view.flush();
        settle();
    }
    //! The view scrolled to \a offset with \a older pixels left above.
    void scroll(double offset, double older = 5000)
    {
        // Both distances must be in place before onScroll(), which takes no arguments and learns
        // the position from the view.
        view.position = offset;
        view.older = older;
        controller->onScroll();
        settle();
        // The page that came in grew the content above the viewport.
        view.older = std::max(older, 5000.0);
        // The older space is raised to at least 5000 before the queued tasks run. With the small
        // value still in place they would find the list near the top and ask for one more page.
        view.flush();
    }
    // Plays a sync that touched one event: the controller gets its id through the callback it
    // registered, and has to look the event up in the store.
    void sync(const QString& id)
    {
        backend->activeCallback(id);
        settle();
        view.flush();
    }
    std::vector<QString> windowIds() const
    {
        std::vector<QString> out;
        for (const auto& e : controller->windowEvents())
            out.push_back(e.id());
        return out;
    }
    bool windowHolds(const QString& id) const
    {
        const auto ids = windowIds();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    std::shared_ptr<FakeWindowBackend> backend = std::make_shared<FakeWindowBackend>();
    FakeListView view;
    // Declared after the view, so it is destroyed first; the controller was given a plain pointer
    // to that view.
    std::unique_ptr<ChatWindowController> controller;
};

TEST_F(ChatWindowControllerTest, OpensWithTheNewestPageAndMarksTheNewestRead)
{
    // 250 messages are more than one page of 100, so the window runs from $e249 down to $e150 and
    // older ones remain.
    fill(250);
    open();
    EXPECT_TRUE(controller->loaded());
    EXPECT_EQ(controller->windowEvents().size(), 100u);
    EXPECT_EQ(controller->windowEvents().front().id(), eid(249));
    EXPECT_TRUE(controller->hasOlder());
    EXPECT_EQ(backend->readMarkers, std::vector<QString>{eid(249)});
    EXPECT_EQ(backend->active, kRoom);
    EXPECT_EQ(backend->opened, std::vector<QString>{kRoom});
    EXPECT_TRUE(backend->roomsCallbacks.contains("chatWindow:" + kRoom.toStdString()));
}

TEST_F(ChatWindowControllerTest, AnEmptyRoomLoadsWithoutReadMarkerOrReceipt)
{
    open();
    EXPECT_TRUE(controller->loaded());
    EXPECT_TRUE(controller->timeline().empty());
    EXPECT_TRUE(backend->readMarkers.empty());
    EXPECT_FALSE(controller->lastOwnEventId());
    EXPECT_FALSE(controller->seenReceipt().seenAt);
    EXPECT_TRUE(controller->seenReceipt().seenBy.isEmpty());
}

TEST_F(ChatWindowControllerTest, AFailedFirstReadSetsTheLoadError)
{
    backend->failTimeline = true;
    // Built by hand instead of through open(), because initialize() passes the read error on and
    // the test has to catch it.
    controller = std::make_unique<ChatWindowController>(backend, kRoom);
    controller->setView(&view);
    EXPECT_THROW(await(controller->initialize()), std::runtime_error);
    settle();
    EXPECT_TRUE(controller->hasLoadError());
    EXPECT_FALSE(controller->loaded());
}

TEST_F(ChatWindowControllerTest, TheUnreadAnchorThreeHundredBackDetachesTheWindowAroundIt)
{
    fill(1000);
    chat::ChatRoom::Fields f;
    // $e999 is the newest, so 300 unread messages put the last-read one at $e699, well outside the
    // newest page.
    f.lastReadEventId = eid(699);
    f.unreadCount = 300;
    backend->storedRoom = chat::ChatRoom(kRoom, f);
    // The fake list does not move when told to jump, so the test sets a scrolled-up position
    // beforehand.
    view.position = 20000;
    open();
    EXPECT_TRUE(controller->detached());
    EXPECT_TRUE(windowHolds(eid(699)));
    EXPECT_FALSE(windowHolds(eid(999)));
    ASSERT_EQ(view.jumps.size(), 1u);
    const auto index = chat::indexOfEvent(controller->timeline(), eid(699));
    EXPECT_EQ(view.jumps[0].first, *index);
    EXPECT_EQ(view.jumps[0].second, 500); // 600 / 3 + 300
    // A jump to the unread anchor highlights nothing, unlike opening at a chosen message.
    EXPECT_FALSE(controller->highlightedEventId());
    EXPECT_TRUE(controller->showJumpToLatest());
    // The newest message is not in the window, so nothing may be marked read yet.
    EXPECT_TRUE(backend->readMarkers.empty());
    // The divider stands right above the last-read message.
    ASSERT_GT(*index, 0);
    EXPECT_EQ(controller->timeline()[std::size_t(*index - 1)].kind(), Kind::UnreadDivider);
}

TEST_F(ChatWindowControllerTest, AFewUnreadOnScreenLeaveTheListAtTheBottomAndMarkTheNewestRead)
{
    fill(20);
    chat::ChatRoom::Fields f;
    f.lastReadEventId = eid(17);
    f.unreadCount = 2;
    backend->storedRoom = chat::ChatRoom(kRoom, f);
    open();
    EXPECT_FALSE(controller->detached());
    // The jump to the anchor is still requested, but the position stays 0, which counts as the
    // bottom, so the newest message is marked read.
    EXPECT_EQ(view.jumps.size(), 1u);
    EXPECT_EQ(backend->readMarkers, std::vector<QString>{eid(19)});
}

TEST_F(ChatWindowControllerTest, AnOwnNewestMessageOpensWithoutUnreadDivider)
{
    fill(20);
    backend->add(message(QStringLiteral("$mine"), 20 * 60, kMe));
    chat::ChatRoom::Fields f;
    // The stored room still claims nine unread after $e10, yet an own message as the newest one
    // suppresses both the divider and the jump.
    f.lastReadEventId = eid(10);
    f.unreadCount = 9;
    backend->storedRoom = chat::ChatRoom(kRoom, f);
    open();
    for (const auto& item : controller->timeline())
        EXPECT_NE(item.kind(), Kind::UnreadDivider);
    EXPECT_TRUE(view.jumps.empty());
    EXPECT_EQ(controller->lastOwnEventId(), QStringLiteral("$mine"));
}

TEST_F(ChatWindowControllerTest, OpeningAtAMessageHighlightsItOnceTheJumpEnds)
{
    fill(500);
    view.position = 9000;
    open(eid(100));
    EXPECT_EQ(controller->highlightedEventId(), eid(100));
    EXPECT_TRUE(controller->detached());
    // The highlight outlasts the jump and is cleared only when the view reports that it was shown.
    controller->onHighlightShown();
    EXPECT_FALSE(controller->highlightedEventId());
}

TEST_F(ChatWindowControllerTest, ScrollingNearTheTopLoadsOlderPages)
{
    fill(250);
    open();
    // 1200 pixels left above is the last value that loads a page: the window grows from 100 to 200
    // and ends at $e50. At 1201 nothing is loaded or counted.
    scroll(3000, 1200);
    EXPECT_EQ(controller->windowEvents().size(), 200u);
    EXPECT_EQ(controller->windowEvents().back().id(), eid(50));
    scroll(6000, 1201);
    EXPECT_EQ(controller->windowEvents().size(), 200u);
    EXPECT_EQ(std::count(backend->counted.begin(), backend->counted.end(), QStringLiteral("olderHistoryLoad")), 1);
}

TEST_F(ChatWindowControllerTest, AnOlderPageIsLoadingUntilTheListWasMeasuredWithIt)
{
    fill(250);
    open();
    EXPECT_FALSE(controller->loadingPage());
    int changes = 0;
    QObject::connect(controller.get(), &ChatWindowController::loadingPageChanged, [&] { ++changes; });
    // The scroll() helper is avoided here because it would raise the older space and flush, hiding
    // the state between loading a page and drawing it.
    view.position = 3000;
    view.older = 1200;
    controller->onScroll();
    settle();
    EXPECT_EQ(controller->windowEvents().size(), 200u);
    // The page is in, but the list has not drawn it: it may still ask for the next one.
    EXPECT_TRUE(controller->loadingPage());
    // Measured still near the top, it asks for the last page, and is done once that is drawn.
    view.flush();
    settle();
    view.flush();
    EXPECT_EQ(controller->windowEvents().size(), 250u);
    EXPECT_FALSE(controller->loadingPage());
    // Two pages came in, but the flag changed only twice, on and off: it stays on across the page
    // requested in between.
    EXPECT_EQ(changes, 2);
}

TEST_F(ChatWindowControllerTest, BackAtTheBottomAfterTheStartOfHistoryOlderMessagesLoadAgain)
{
    fill(150);
    open();
    scroll(3000, 100);
    EXPECT_EQ(controller->windowEvents().size(), 150u);
    EXPECT_FALSE(controller->hasOlder());
    // Returning to the bottom trims the window to the newest 100. hasOlder has to become true
    // again with it, or the 50 dropped messages could not be reached.
    scroll(0, 5000);
    EXPECT_EQ(controller->windowEvents().size(), 100u);
    EXPECT_TRUE(controller->hasOlder());
    scroll(3000, 100);
    EXPECT_EQ(controller->windowEvents().size(), 150u);
    EXPECT_EQ(controller->windowEvents().back().id(), eid(0));
}

TEST_F(ChatWindowControllerTest, ADetachedWindowPagesNewerUntilItRejoinsTheLiveList)
{
    fill(500);
    view.position = 9000;
    open(eid(100));
    ASSERT_TRUE(controller->detached());
    // The fake reports its position as the newer space, so 1000 is near the newer end while 9000
    // keeps the older end far away. The limit of five passes ends the test if the window never
    // rejoins.
    for (int i = 0; i < 5 && controller->detached(); ++i)
        scroll(1000, 9000);
    EXPECT_FALSE(controller->detached());
    EXPECT_EQ(controller->windowEvents().front().id(), eid(499));
    std::vector<QString> ids = windowIds();
    // After sorting, equal ids would lie side by side, so this finds an event loaded twice where
    // two pages meet.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST_F(ChatWindowControllerTest, TheSentFormReplacesItsLocalEchoByTransactionId)
{
    fill(5);
    open();
    chat::ChatEvent::Fields echo = message(QStringLiteral("txn-1"), 400, kMe, ChatSendStatus::pending).fields();
    echo.transactionId = QStringLiteral("txn-1");
    backend->add(chat::ChatEvent(echo));
    sync(QStringLiteral("txn-1"));
    EXPECT_EQ(controller->windowEvents().front().id(), QStringLiteral("txn-1"));
    EXPECT_EQ(backend->readMarkers.size(), 1u); // the echo's id is no server id

    chat::ChatEvent::Fields sent = message(QStringLiteral("$sent"), 100, kMe, ChatSendStatus::sent).fields();
    sent.transactionId = QStringLiteral("txn-1");
    // The echo was added last, so pop_back() removes it. Only the new id is reported, which leaves
    // the shared transaction id as the link to the echo in the window.
    backend->events.pop_back();
    backend->add(chat::ChatEvent(sent));
    sync(QStringLiteral("$sent"));
    EXPECT_FALSE(windowHolds(QStringLiteral("txn-1")));
    const auto ids = windowIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), QStringLiteral("$sent")), 1);
    EXPECT_EQ(controller->windowEvents().size(), 6u);
    // Sent at 100 seconds, it falls between $e2 at 120 and $e1 at 60: three newer messages stand
    // before it, hence index 3.
    EXPECT_EQ(ids[3], QStringLiteral("$sent")); // re-sorted by server time
}

TEST_F(ChatWindowControllerTest, ReactionsAndUpdatesOlderThanTheWindowAreIgnored)
{
    // Messages 10 to 159 exist and the window holds the newest 100, down to $e60. $old at second 0
    // lies before that, and the reaction is ignored for its type although it has the latest time.
    fill(150, 10);
    open();
    const auto before = windowIds();
    chat::ChatEvent::Fields reaction = message(QStringLiteral("$react"), 99999).fields();
    reaction.contentType = chat::ChatContentType::reaction;
    backend->add(chat::ChatEvent(reaction));
    sync(QStringLiteral("$react"));
    backend->add(message(QStringLiteral("$old"), 0));
    sync(QStringLiteral("$old"));
    EXPECT_EQ(windowIds(), before);
    EXPECT_EQ(controller->newMessageCount(), 0);
}

TEST_F(ChatWindowControllerTest, ARemovedEventLeavesBothLists)
{
    fill(5);
    open();
    // The id is reported after the event has left the store, so a lookup that finds nothing means
    // removal.
    backend->events.erase(backend->events.begin() + 2);
    sync(eid(2));
    EXPECT_FALSE(windowHolds(eid(2)));
    EXPECT_EQ(controller->liveEvents().size(), 4u);
}

TEST_F(ChatWindowControllerTest, NewMessagesCountWhileScrolledUpAndScrollDownAtTheBottom)
{
    fill(5);
    open();
    scroll(400);
    backend->add(message(QStringLiteral("$new1"), 1000));
    sync(QStringLiteral("$new1"));
    EXPECT_EQ(controller->newMessageCount(), 1);
    EXPECT_EQ(view.bottomScrolls, 0);

    // Reaching the bottom clears the count, and from there a new message scrolls the list and is
    // marked read at once.
    scroll(0);
    EXPECT_EQ(controller->newMessageCount(), 0);
    backend->add(message(QStringLiteral("$new2"), 1100));
    sync(QStringLiteral("$new2"));
    EXPECT_EQ(view.bottomScrolls, 1);
    EXPECT_EQ(backend->readMarkers.back(), QStringLiteral("$new2"));
}

TEST_F(ChatWindowControllerTest, AnOwnNewMessageJumpsToTheLatest)
{
    fill(500);
    view.position = 9000;
    open(eid(100));
    ASSERT_TRUE(controller->detached());
    // An own message leaves the detached part of the history: the window is again the newest 100,
    // now led by $mine.
    backend->add(message(QStringLiteral("$mine"), 99999, kMe));
    sync(QStringLiteral("$mine"));
    EXPECT_FALSE(controller->detached());
    EXPECT_EQ(controller->windowEvents().front().id(), QStringLiteral("$mine"));
    EXPECT_EQ(controller->windowEvents().size(), 100u);
    EXPECT_TRUE(controller->hasOlder());
}

TEST_F(ChatWindowControllerTest, TheLiveListStaysAtAHundred)
{
    fill(100);
    open();
    scroll(400);
    for (int i = 0; i < 5; ++i) {
        backend->add(message(QStringLiteral("$n%1").arg(i), 10000 + i));
        sync(QStringLiteral("$n%1").arg(i));
    }
    // Each arrival pushes the oldest event out of the full list, while the count of new messages
    // still grows to five.
    EXPECT_EQ(controller->liveEvents().size(), 100u);
    EXPECT_EQ(controller->liveEvents().front().id(), QStringLiteral("$n4"));
    EXPECT_EQ(controller->newMessageCount(), 5);
}

TEST_F(ChatWindowControllerTest, ReadMarkersGoOnlyForServerIdsOnceAndWhileTheChatIsShown)
{
    fill(3);
    backend->visible = false;
    open();
    EXPECT_TRUE(backend->readMarkers.empty());
    // Becoming visible sends the marker that was held back. Calling setVisible(true) again still
    // runs the watches, so the unchanged size shows that a repeated marker is suppressed.
    backend->setVisible(true);
    EXPECT_EQ(backend->readMarkers, std::vector<QString>{eid(2)});
    scroll(0);
    backend->setVisible(true);
    EXPECT_EQ(backend->readMarkers.size(), 1u);
}

TEST_F(ChatWindowControllerTest, ADirectRoomReadAtTheMessageTimeShowsSeen)
{
    chat::ChatRoom::Fields f;
    f.type = QStringLiteral("direct");
    // Read time and message time are equal, which already counts as seen. A newer pending message
    // then becomes the last own one and has no receipt.
    f.readTs = at(60);
    backend->storedRoom = chat::ChatRoom(kRoom, f);
    backend->add(message(QStringLiteral("$mine"), 60, kMe, ChatSendStatus::delivered));
    open();
    EXPECT_EQ(controller->seenReceipt().seenAt, at(60));

    backend->add(message(QStringLiteral("$pending"), 120, kMe, ChatSendStatus::pending));
    sync(QStringLiteral("$pending"));
    EXPECT_FALSE(controller->seenReceipt().seenAt);
}

TEST_F(ChatWindowControllerTest, SelectionTogglesAndCopiesOldestFirst)
{
    fill(3);
    open();
    const auto& w = controller->windowEvents();
    controller->toggleSelection({w[0]});
    // Each event is toggled on its own: w[0], which is $e2, goes out and w[2], which is $e0, comes
    // in. The selection does not become empty between calls, so its start is counted once.
    controller->toggleSelection({w[0], w[2]});
    EXPECT_EQ(controller->selectedIds(), QSet<QString>{eid(0)});
    controller->toggleSelection({w[1]});
    EXPECT_EQ(std::count(backend->counted.begin(), backend->counted.end(), QStringLiteral("select")), 1);
    await(controller->copySelectedMessages());
    ASSERT_EQ(backend->clipboard.size(), 1u);
    EXPECT_EQ(backend->clipboard[0], QStringLiteral("text of $e0\n\ntext of $e1"));
    EXPECT_EQ(std::count(backend->counted.begin(), backend->counted.end(), QStringLiteral("copy")), 1);
}

TEST_F(ChatWindowControllerTest, CopyingMessagesWithoutTextWritesNothing)
{
    chat::ChatEvent::Fields f = message(QStringLiteral("$blank"), 10).fields();
    f.content.clear();
    backend->add(chat::ChatEvent(f));
    open();
    controller->toggleSelection({controller->windowEvents()[0]});
    await(controller->copySelectedMessages());
    EXPECT_TRUE(backend->clipboard.empty());
    EXPECT_EQ(std::count(backend->counted.begin(), backend->counted.end(), QStringLiteral("copy")), 0);
}

TEST_F(ChatWindowControllerTest, DisposeReleasesTheActiveRoomOnlyWhileItHoldsIt)
{
    fill(3);
    open();
    controller->dispose();
    EXPECT_FALSE(backend->active);
    EXPECT_TRUE(backend->roomsCallbacks.empty());
    EXPECT_EQ(backend->closed, std::vector<QString>{kRoom});

    // The second controller no longer owns the active room when it is disposed, so it must leave
    // the other room's id in place.
    open();
    backend->active = QStringLiteral("!other:x.org");
    controller->dispose();
    EXPECT_EQ(backend->active, QStringLiteral("!other:x.org"));
}

TEST_F(ChatWindowControllerTest, AJumpEndingAfterDisposeChangesNothing)
{
    fill(500);
    open();
    const auto before = windowIds();
    // The read of $e5 is held, so dispose() runs while the jump is still waiting. Completing it
    // afterwards must neither change the window nor move the view.
    backend->holdEventReads = true;
    Future<void> jump = controller->jumpToMessage(eid(5));
    controller->dispose();
    backend->release();
    await(jump);
    view.flush();
    EXPECT_EQ(windowIds(), before);
    EXPECT_TRUE(view.jumps.empty());
}

} // namespace

TEST_F(ChatWindowControllerTest, ARedactedReactionRefreshesTheMessageItWasOn)
{
    auto f = message(QStringLiteral("$m"), 60).fields();
    chat::ChatReaction reaction;
    reaction.id = QStringLiteral("$r1");
    reaction.roomId = kRoom;
    reaction.targetEventId = QStringLiteral("$m");
    reaction.senderId = kMe;
    reaction.key = QStringLiteral("👍");
    f.reactions = QList<chat::ChatReaction>{reaction};
    backend->add(chat::ChatEvent(f));
    open();
    ASSERT_EQ(controller->windowEvents().size(), 1u);
    ASSERT_EQ(controller->windowEvents().front().reactions()->size(), 1);

    // Sync takes the reaction from the store and reports the reaction's own id.
    f.reactions = QList<chat::ChatReaction>{};
    backend->add(chat::ChatEvent(f));
    // No stored event has the id $r1, and the store's copy of $m has already lost the reaction.
    // The link back to $m can come only from the reactions the window still holds.
    sync(QStringLiteral("$r1"));
    ASSERT_EQ(controller->windowEvents().size(), 1u);
    EXPECT_TRUE(controller->windowEvents().front().reactions()->isEmpty());
}

