/*
 * Checks what the chat service reads back from rows put straight into the tables, and what its
 * view state keeps and passes to the core. The base suite records the SQL run on the app
 * connection, so tests can assert how many statements a read cost as well as what it returned.
 * Derived suites add rows for timelines, windows around anchors, and search; they call forget
 * after seeding so that only the read under test is counted. The last tests cover counts, drafts,
 * the open room and read markers.
 */
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatMemberListDataAccess.h"
#include "services/chat/data/tables/RoomSearchDataAccess.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatReadResults.h"
#include "services/chat/service/ChatViewState.h"
#include "tests/services/chat/ChatServiceFixture.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace pellum::test {
namespace {

using namespace chat;

QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QStringList ids(const std::vector<ChatEvent>& events)
{
    QStringList out;
    for (const auto& e : events)
        out << e.id();
    return out;
}

//! Reads through the chat service over rows the core wrote; no sign-in, no sync.
class ChatServiceReadsTest : public ChatServiceTest
{
protected:
    // The store is initialised before the service is built over it. The observer goes on last, so
    // the statements of the set-up before it are not recorded.
    void SetUp() override
    {
        ChatServiceTest::SetUp();
        await(local->initialize(), std::chrono::seconds(20));
        buildService();
        app->connection().setStatementObserver([this](const database::Statement& s) { seen.push_back(s.sql); });
    }
    void TearDown() override
    {
        // The observer writes into this object, so it is taken off before the base starts to
        // dismantle the stores.
        app->connection().setStatementObserver(nullptr);
        ChatServiceTest::TearDown();
    }

    // The values are pasted into the SQL as they are, so an id or name must not contain a single
    // quote. An empty name falls back to the id.
    void room(const std::string& id, const char* type = "group", const char* membership = "join", int activity = 0,
              const std::string& name = {})
    {
        coreWrites("INSERT INTO chat_rooms (room_id, type, membership_state, last_activity, is_pinned, name) VALUES ('"
                   + id + "', '" + type + "', '" + membership + "', " + std::to_string(activity) + ", 0, '"
                   + (name.empty() ? id : name) + "')");
    }
    void event(const std::string& id, const std::string& roomId, qint64 ts, const std::string& replyTo = {})
    {
        coreWrites("INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status, "
                   "reply_to_id) VALUES ('"
                   + id + "', '" + roomId + "', '@ann:x.org', 'hello', 'text', " + std::to_string(ts) + ", 'sent', "
                   + (replyTo.empty() ? "NULL" : "'" + replyTo + "'") + ")");
    }
    void reaction(const std::string& id, const std::string& roomId, const std::string& target, qint64 ts,
                  const char* key = "+1")
    {
        coreWrites("INSERT INTO chat_reactions (id, room_id, target_event_id, sender_id, key, server_ts) VALUES ('" + id
                   + "', '" + roomId + "', '" + target + "', '@bo:x.org', '" + key + "', " + std::to_string(ts) + ")");
    }
    //! Statements of the reads since the last call whose SQL holds \a text.
    int statementsWith(const std::string& text)
    {
        int n = 0;
        // Counts statements, not occurrences: a statement that holds the text twice adds one. The
        // match is case-sensitive.
        for (const auto& sql : seen)
            n += sql.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    void forget() { seen.clear(); }

    std::vector<std::string> seen;
};

// Room !a holds $e1 to $e13, one second apart from 1000 to 13000, with a gap recorded at 500,
// before the oldest message. Room !empty has neither messages nor a gap. The last three messages
// are replies, one for each place a target can be.
class TimelineReadsTest : public ChatServiceReadsTest
{
protected:
    void SetUp() override
    {
        ChatServiceReadsTest::SetUp();
        room("!a");
        room("!empty");
        for (int i = 1; i <= 10; ++i)
            event("$e" + std::to_string(i), "!a", 1000 * i);
        event("$e11", "!a", 11000, "$e10"); // its target is on the page
        event("$e12", "!a", 12000, "$e2");  // older than the page
        event("$e13", "!a", 13000, "$gone"); // not stored
        // $r1 is written before $r0 but carries the later time, so a read in insertion order would
        // fail the check for oldest first.
        reaction("$r1", "!a", "$e11", 11600, "b");
        reaction("$r0", "!a", "$e11", 11500, "a");
        reaction("$r2", "!a", "$e2", 2500);
        coreWrites("INSERT INTO chat_gap_infos (room_id, direction, from_token, oldest_timestamp) "
                   "VALUES ('!a', 'b', 't', 500)");
        forget();
    }
};

TEST_F(TimelineReadsTest, AFullPageFillsRepliesAndReactionsInTwoReadsAndAsksNoGap)
{
    // A limit of 4 out of 13 messages gives $e13 down to $e10. Older rows are known to remain, so
    // hasMore needs no look at the gap table.
    const TimelinePage page = await(service->queries().fetchTimeline("!a", 4, {}));
    EXPECT_EQ(ids(page.events), (QStringList{"$e13", "$e12", "$e11", "$e10"}));
    EXPECT_TRUE(page.hasMore);
    EXPECT_EQ(statementsWith("chat_gap_infos"), 0);
    EXPECT_EQ(statementsWith("FROM chat_reactions"), 1);
    // $e10 is already on the page, so only $e2 and $gone have to be fetched, and one statement
    // serves both.
    EXPECT_EQ(statementsWith("FROM chat_events"), 2) << "the page and the reply targets off it";

    const ChatEvent& onPage = page.events[2];
    ASSERT_TRUE(onPage.replyToEvent());
    EXPECT_EQ(onPage.replyToEvent()->id(), "$e10");
    ASSERT_TRUE(onPage.reactions());
    ASSERT_EQ(onPage.reactions()->size(), 2);
    EXPECT_EQ(onPage.reactions()->at(0).id, "$r0") << "oldest first";
    const ChatEvent& offPage = page.events[1];
    ASSERT_TRUE(offPage.replyToEvent());
    EXPECT_EQ(offPage.replyToEvent()->id(), "$e2");
    // $r2 is stored for $e2, so the missing reactions show that targets are not filled in turn,
    // not that there was nothing to find.
    EXPECT_FALSE(offPage.replyToEvent()->reactions()) << "a filled target carries nothing of its own";
    // $e13 replies to $gone, which has no row, so its reply stays empty and the page still loads.
    EXPECT_FALSE(page.events[0].replyToEvent());
    EXPECT_FALSE(page.events[3].reactions());
}

TEST_F(TimelineReadsTest, AShortPageAsksTheGapTableAtTheRightCursor)
{
    struct Case
    {
        const char* what;
        std::optional<qint64> from;
        bool older;
        const char* roomId;
        int count;
        bool hasMore;
        int gapReads;
    };
    // The cursor itself is excluded: from 3000 leaves $e2 and $e1. Fewer than 50 rows means the
    // gap at 500 decides, compared with the oldest row or, on an empty page, with the cursor: 500
    // is older than 1000, so there is more, but not older than 400. In the newer direction that
    // gap does not count. With neither rows nor a cursor there is no time to compare, so the table
    // is not read.
    const Case cases[] = {
        {"older than e3: e2 and e1, a gap older than e1", 3000, true, "!a", 2, true, 1},
        {"older than the gap: none", 400, true, "!a", 0, false, 1},
        {"an empty page keeps its cursor", 1000, true, "!a", 0, true, 1},
        {"newer than e12: the gap lies before", 12000, false, "!a", 1, false, 1},
        {"an empty room without a cursor", std::nullopt, true, "!empty", 0, false, 0},
    };
    for (const auto& c : cases) {
        // Clears the log for each case; otherwise the gap reads of earlier cases would add up.
        forget();
        TimelineOptions options;
        if (c.from)
            options.from = at(*c.from);
        options.older = c.older;
        const auto page = await(service->queries().fetchTimeline(c.roomId, 50, options));
        EXPECT_EQ(static_cast<int>(page.events.size()), c.count) << c.what;
        EXPECT_EQ(page.hasMore, c.hasMore) << c.what;
        EXPECT_EQ(statementsWith("chat_gap_infos"), c.gapReads) << c.what;
    }
}

TEST_F(TimelineReadsTest, APageContinuesFromItsBoundaryEventThroughMessagesOfTheSameTime)
{
    // Three messages of one millisecond, an album say, across the edge of a page of two.
    event("$s1", "!empty", 5000);
    event("$s2", "!empty", 5000);
    event("$s3", "!empty", 5000);
    event("$s0", "!empty", 4000);
    const auto first = await(service->queries().fetchTimeline("!empty", 2, {}));
    ASSERT_EQ(first.events.size(), 2u);
    // Finds the oldest event of the page, with the smaller id deciding between equal times. If the
    // first page holds $s3 and $s2, the edge is $s2, and the next page has to bring $s1 and $s0.
    const auto edge = std::min_element(first.events.begin(), first.events.end(), [](const ChatEvent& a, const ChatEvent& b) {
        return a.serverTs() != b.serverTs() ? a.serverTs() < b.serverTs() : a.id() < b.id();
    });
    TimelineOptions next;
    next.from = edge->serverTs();
    next.fromEventId = edge->id();
    const auto second = await(service->queries().fetchTimeline("!empty", 10, next));
    // Sorted, since the point is that no message is lost or repeated, not the order within the
    // shared millisecond.
    QStringList all = ids(first.events) + ids(second.events);
    all.sort();
    EXPECT_EQ(all, (QStringList{"$s0", "$s1", "$s2", "$s3"})) << "each message once";

    TimelineOptions byTime;
    byTime.from = edge->serverTs();
    EXPECT_EQ(ids(await(service->queries().fetchTimeline("!empty", 10, byTime)).events), QStringList{"$s0"})
        << "without the boundary event the whole millisecond is left out";
}

TEST_F(TimelineReadsTest, RangesAndSingleEventsComeWithTheirRelations)
{
    // Both ends of the range are included, and the result runs oldest first, the reverse of a
    // timeline page.
    const auto range = await(service->queries().fetchRange("!a", at(2000), at(3000)));
    EXPECT_EQ(ids(range), (QStringList{"$e2", "$e3"}));
    ASSERT_TRUE(range[0].reactions());
    EXPECT_EQ(range[0].reactions()->size(), 1);

    const auto one = await(service->queries().fetchEventById("!a", "$e12"));
    ASSERT_TRUE(one);
    ASSERT_TRUE(one->replyToEvent());
    EXPECT_EQ(one->replyToEvent()->id(), "$e2");
    // An id with no row gives an empty result rather than an error.
    EXPECT_FALSE(await(service->queries().fetchEventById("!a", "$gone")));
}

// Twenty messages one second apart, so a number in an id is also its place in time and span can
// write out an expected window, both ends included.
class AroundReadsTest : public ChatServiceReadsTest
{
protected:
    void SetUp() override
    {
        ChatServiceReadsTest::SetUp();
        room("!w");
        for (int i = 1; i <= 20; ++i)
            event("$w" + std::to_string(i), "!w", 1000 * i);
    }
    // Returns one list of ids per window. The anchors are a set, so the order they are written in
    // carries no meaning.
    QList<QStringList> around(QSet<QString> anchors)
    {
        QList<QStringList> out;
        for (const auto& window : await(service->queries().fetchAround("!w", std::move(anchors))))
            out << ids(window);
        return out;
    }
    static QStringList span(int from, int to)
    {
        QStringList out;
        for (int i = from; i <= to; ++i)
            out << QStringLiteral("$w%1").arg(i);
        return out;
    }
};

TEST_F(AroundReadsTest, WindowsOfFourEachSideMergeWhenTheyMeet)
{
    // $w8 covers 4 to 12 and $w5 covers 1 to 9; they overlap and become one window, 1 to 12.
    EXPECT_EQ(around({"$w8", "$w5"}), (QList<QStringList>{span(1, 12)})) << "anchors three apart";
    // $w18 starts at 14 and is cut off at 20, the last message; $w5 ends at 9. The messages 10 to
    // 13 belong to neither, so the windows stay apart.
    EXPECT_EQ(around({"$w18", "$w5"}), (QList<QStringList>{span(1, 9), span(14, 20)})) << "far apart, in time order";
    // An anchor that is not stored adds no window and does not disturb the others.
    EXPECT_EQ(around({"$w1", "$missing"}), (QList<QStringList>{span(1, 5)})) << "no older messages";
    EXPECT_TRUE(around({"$missing"}).isEmpty());
}

TEST_F(ChatServiceReadsTest, AnchorListsGoToTheStoreInSlicesOfFiveHundred)
{
    room("!w");
    event("$w1", "!w", 1000);
    QSet<QString> anchors{"$w1"};
    // With $w1 this makes 1201 ids, which go out as 500, 500 and 201: the three statements
    // expected below. The one stored anchor must be found whichever slice it falls into.
    for (int i = 0; i < 1200; ++i)
        anchors.insert(QStringLiteral("$absent%1").arg(i));
    forget();
    const auto windows = await(service->queries().fetchAround("!w", anchors));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(ids(windows[0]), QStringList{"$w1"});
    int byIds = 0;
    for (const auto& sql : seen)
        byIds += sql.find("id IN (") != std::string::npos && sql.find("FROM chat_events") != std::string::npos ? 1 : 0;
    EXPECT_EQ(byIds, 3);
}

// Five rooms whose activity rises from !m to !l. The space and the left room match "market" too,
// so a search that forgot to hide them would show it. !m has two matching documents, its name and
// a member.
class SearchReadsTest : public ChatServiceReadsTest
{
protected:
    void SetUp() override
    {
        ChatServiceReadsTest::SetUp();
        room("!m", "group", "join", 100, "Marketing team");
        room("!k", "group", "join", 200, "Market");
        room("!o", "group", "join", 300, "Ops");
        room("!s", "space", "join", 400, "Market space");
        room("!l", "group", "leave", 500, "Market left");
        coreWrites("INSERT INTO room_search_docs (room_mxid, member_mxid, source, searchable_content, details) VALUES"
                   " ('!m', '', 'room', 'Marketing team', ''),"
                   " ('!m', '@ann:hs', 'member', 'Ann Market', 'Ann'),"
                   " ('!k', '', 'room', 'Market', ''),"
                   " ('!s', '', 'room', 'Market space', ''),"
                   " ('!l', '', 'room', 'Market left', ''),"
                   " ('!o', '', 'room', 'Ops', '')");
        // The first message is full of characters and words that mean something in a full-text
        // query; the second is plain text.
        coreWrites("INSERT INTO message_search (event_id, room_id, server_ts, sender, content) VALUES"
                   " ('$q', '!m', 1, '@ann:x.org', 'he said \"hello\" NEAR (the door* now'),"
                   " ('$p', '!m', 2, '@ann:x.org', 'plain words about the market')");
        forget();
    }
};

TEST_F(SearchReadsTest, RoomSearchKeepsTheBestVisibleHitOfEachRoom)
{
    // The blanks around the text are dropped, and "ket" matches inside "Market" and "Marketing".
    // !m matches by its name and by its member but must appear once.
    const auto hits = await(service->queries().searchRooms("  ket "));
    QStringList rooms;
    for (const auto& h : hits)
        rooms << h.roomMxid;
    rooms.sort();
    EXPECT_EQ(rooms, (QStringList{"!k", "!m"})) << "one hit per room; the space and the left room are hidden";
    EXPECT_TRUE(await(service->queries().searchRooms("   ")).empty());
}

TEST_F(SearchReadsTest, RoomIdsFollowTheVisibleRoomOrderNotTheRank)
{
    // Latest activity comes first: !k at 200 before !m at 100. Blank text gives the visible rooms
    // in that order, where searchRooms gives nothing.
    EXPECT_EQ(await(service->queries().searchRoomIds("market")), (std::vector<QString>{"!k", "!m"}));
    EXPECT_EQ(await(service->queries().searchRoomIds("   ")), (std::vector<QString>{"!o", "!k", "!m"}));
    EXPECT_EQ(await(service->queries().searchRoomIds("nothing like it")), std::vector<QString>{});
}

TEST_F(SearchReadsTest, AScopedSearchCountsItsLimitWithinItsRooms)
{
    // A busy room full of better matches, and a quiet room's one weaker match.
    std::string rows;
    // Thirty strong matches against a limit of 10 fill an unscoped result completely.
    for (int i = 0; i < 30; ++i)
        rows += std::string(rows.empty() ? "" : ",") + " ('$b" + std::to_string(i) + "', '!k', " + std::to_string(10 + i)
                + ", '@ann:x.org', 'invoice invoice invoice')";
    coreWrites("INSERT INTO message_search (event_id, room_id, server_ts, sender, content) VALUES" + rows
               + ", ('$quiet', '!o', 5, '@ann:x.org', 'the invoice is attached somewhere in this long message about "
                 "many other things entirely')");
    QStringList global;
    for (const auto& hit : await(service->queries().searchMessages("invoice", 10)))
        global << hit.eventId;
    EXPECT_FALSE(global.contains("$quiet")) << "the quiet room's match ranks below the global top";

    QStringList scoped;
    // If the rooms were filtered after the limit, the ten best hits would all be from !k and
    // nothing would remain. The limit has to apply to the matches inside the given rooms.
    for (const auto& hit : await(service->queries().searchMessages("invoice", 10, QSet<QString>{"!o", "!m"})))
        scoped << hit.eventId;
    EXPECT_EQ(scoped, QStringList{"$quiet"});
    // An empty set means no rooms and so no hits; leaving the argument out means no restriction.
    EXPECT_TRUE(await(service->queries().searchMessages("invoice", 10, QSet<QString>{})).empty());
}

TEST_F(SearchReadsTest, TypedSearchTextIsDataNotQuerySyntax)
{
    struct Case
    {
        const char* text;
        QStringList found;
    };
    // Terms match as pieces of text: a lone quote or star finds the message that contains it, and
    // the "or" of the sixth case is found inside "words". Were OR an operator, "market OR nope"
    // would find $p through "market" alone.
    const Case cases[] = {
        {"\"hello\"", {"$q"}},
        {"NEAR (the", {"$q"}},
        {"door*", {"$q"}},
        {"(unbalanced", {}},
        {"market OR nope", {}},
        {"market OR words", {"$p"}}, // every term must match, "or" among them
        {"\"", {"$q"}},
        {"*", {"$q"}},
        {"  market  ", {"$p"}},
    };
    for (const auto& c : cases) {
        QStringList found;
        for (const auto& hit : await(service->queries().searchMessages(c.text, 10)))
            found << hit.eventId;
        EXPECT_EQ(found, c.found) << c.text;
    }
    forget();
    EXPECT_TRUE(await(service->queries().searchMessages(" \t ", 10)).empty());
    EXPECT_TRUE(seen.empty()) << "a blank query reads nothing";
}

TEST_F(ChatServiceReadsTest, CountsAndRoomsForwardToTheStore)
{
    room("!a", "group", "join", 10);
    room("!d", "direct", "join", 20);
    event("$1", "!a", 1000);
    event("$2", "!a", 2000);
    event("$3", "!a", 3000);
    // The start time is included, so $2 at 2000 and $3 count and $1 does not.
    const auto counts = await(service->queries().fetchMessageCounts({"!a", "!d"}, at(2000)));
    EXPECT_EQ(counts.value("!a"), 2);
    // The start that leaves two messages to catch up on is the time of the second newest, $2.
    EXPECT_EQ(await(service->queries().fetchCatchUpStarts({"!a"}, 2)).value("!a"), at(2000));
    EXPECT_TRUE(await(service->queries().fetchOwnMessageCounts({"!a"})).isEmpty()) << "nobody is signed in";
    // With true, only the direct room is listed; the group is left out.
    EXPECT_EQ(await(service->queries().fetchVisibleRoomIds(true)), std::vector<QString>{"!d"});
    const auto rooms = await(service->queries().fetchRoomsByIds({"!a", "!d", "!nope"}));
    // The unknown id is skipped, so three ids give two rooms.
    EXPECT_EQ(rooms.size(), 2u);
    EXPECT_TRUE(await(service->queries().fetchRoom("!a")).has_value());
    EXPECT_FALSE(await(service->queries().fetchRoom("!nope")).has_value());
}

TEST_F(ChatServiceReadsTest, SeenByWithoutASignedInUserIsEmpty)
{
    const auto preview = await(service->queries().getSeenByPreview("!a", at(0)));
    EXPECT_TRUE(preview.top.isEmpty());
    EXPECT_EQ(preview.total, 0);
    const auto page = await(service->queries().getSeenByPage("!a", 0));
    EXPECT_FALSE(page.hasMore);
    EXPECT_TRUE(page.members.isEmpty());
}

TEST_F(ChatServiceReadsTest, DraftsKeepTextRepliesOrAttachmentsButNotMentionsAlone)
{
    EXPECT_EQ(service->viewState().readDraft("!a").text, "");
    ChatDraft typed;
    typed.text = "half a thought";
    typed.mentions.push_back({"Ann", 0, 3, "@ann:x.org"});
    service->viewState().writeDraft("!a", typed);
    EXPECT_EQ(service->viewState().readDraft("!a").text, "half a thought");
    EXPECT_EQ(service->viewState().readDraft("!a").mentions, typed.mentions);

    ChatDraft mentionsOnly;
    mentionsOnly.mentions.push_back({"Ann", 0, 3, "@ann:x.org"});
    // Writing a draft that has only mentions removes the one stored before, so the earlier text
    // does not survive either.
    service->viewState().writeDraft("!a", mentionsOnly);
    EXPECT_TRUE(service->viewState().readDraft("!a").mentions.empty()) << "the stored draft is gone";

    ChatDraft reply;
    ChatEvent::Fields target;
    target.id = "$t";
    reply.replyTo = std::make_shared<const ChatEvent>(target);
    service->viewState().writeDraft("!b", reply);
    ASSERT_TRUE(service->viewState().readDraft("!b").replyTo);
    EXPECT_EQ(service->viewState().readDraft("!b").replyTo->id(), "$t");
    EXPECT_FALSE(service->viewState().readDraft("!c").replyTo);

    // The draft of !b was readable just before, so its absence afterwards is the work of the wipe.
    EXPECT_TRUE(await(service->wipe(), std::chrono::seconds(20)));
    EXPECT_FALSE(service->viewState().readDraft("!b").replyTo) << "the wipe empties the drafts";
}

TEST_F(ChatServiceReadsTest, TheOpenRoomIsViewedOnlyWhileTheChatIsInFront)
{
    int activeChanges = 0;
    int visibleChanges = 0;
    ChatViewState& view = service->viewState();
    QObject::connect(&view, &ChatViewState::activeRoomIdChanged, [&] { ++activeChanges; });
    QObject::connect(&view.chatVisible(), &BoolNotifier::valueChanged, [&] { ++visibleChanges; });
    service->viewState().setActiveChatRoom(QStringLiteral("!a"));
    // Setting the same room again must not signal a change, hence one change after two calls.
    service->viewState().setActiveChatRoom(QStringLiteral("!a"));
    EXPECT_EQ(activeChanges, 1);
    EXPECT_EQ(view.activeRoomId, std::optional<QString>(QStringLiteral("!a")));
    EXPECT_TRUE(service->viewState().isViewingRoom("!a"));
    EXPECT_FALSE(service->viewState().isViewingRoom("!b"));
    view.setChatVisible(false);
    EXPECT_EQ(visibleChanges, 1);
    // The room stays active while the chat is hidden; being viewed needs both. That is why showing
    // the chat again is enough to make !a viewed without setting it anew.
    EXPECT_FALSE(service->viewState().isViewingRoom("!a")) << "the application is in the background";
    // Goes through the notifier itself instead of setChatVisible; both ways must have the same
    // effect.
    service->viewState().chatVisible().setValue(true);
    EXPECT_EQ(visibleChanges, 2);
    EXPECT_TRUE(service->viewState().isViewingRoom("!a"));
    service->viewState().setActiveChatRoom(std::nullopt);
    EXPECT_FALSE(service->viewState().isViewingRoom("!a"));
    // The calls may reach the core's log after the setters return, so the test waits for the third
    // before it looks at the first.
    ASSERT_TRUE(spinUntil([&] { return coreCalls("setActiveRoom").size() == 3u; }));
    EXPECT_EQ(coreCalls("setActiveRoom")[0].args.at(0), "!a");
}

TEST_F(ChatServiceReadsTest, ReadMarkersArePublicWhereTheRoomSpecSharesReceipts)
{
    for (const bool shared : {true, false}) {
        // The log is emptied for each round, so the single call found below belongs to this value
        // of shared.
        control.clearCalls();
        RoomSpec::Fields spec;
        spec.readReceipts = shared;
        ChatRoom::Fields fields;
        fields.roomSpec = std::make_shared<const RoomSpec>("!a", spec);
        // The room is built in memory with its spec and has no row in the store, so the choice has
        // to come from the object passed in. The third argument sent to the core is "true" when
        // receipts are shared and "false" when they are not; the marker is sent in both cases.
        await(service->viewState().setReadMarker(ChatRoom("!a", fields), "$e1"));
        const auto calls = coreCalls("setReadMarker");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, (std::vector<std::string>{"!a", "$e1", shared ? "true" : "false"}));
    }
}

} // namespace
} // namespace pellum::test
