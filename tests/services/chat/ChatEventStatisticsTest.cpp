/*
 * Checks the figures that chat event queries give for a store filled by each test: room spans,
 * n-th newest times, counts, range sizes, late arrivals and text search. A test adds messages
 * through event(), searchRow() or raw SQL, asks through events, awaits the answer and compares it
 * with expected values. Some tests also count SQL statements with takeStatements(), which starts
 * the count afresh, so a query slipped in between a reset and its check changes the result.
 * Questions about many ranges or stretches are held to the answers of their single forms.
 */
#include "tests/services/chat/ChatQueryFixture.h"

using namespace pellum;
using namespace pellum::test;

namespace {

const QString kRoom = QStringLiteral("!r:x.org");

// Stores kRoom before each test and adds helpers for message_search. Search rows are written apart
// from chat_events, so a search test can do without event() and a counting test without
// searchRow().
class ChatEventStatistics : public ChatQueryTest
{
protected:
    void SetUp() override
    {
        // The base goes first because room() comes from it and writes into what it has set up.
        ChatQueryTest::SetUp();
        room(kRoom);
    }
    void searchRow(const QString& eventId, const QString& roomId, qint64 ts, const QString& content)
    {
        // The sender is fixed, so rows differ only in what the search tests look at: id, room,
        // time and text.
        exec("INSERT INTO message_search (event_id, room_id, server_ts, sender, content) VALUES (?, ?, ?, '@ann:x.org', ?)",
             {eventId, roomId, static_cast<std::int64_t>(ts), content});
    }
    // Keeps the order of the hits, so comparing with a list of ids checks the ranking as well as
    // the selection.
    QStringList hitIds(const std::vector<chat::MessageSearchHit>& hits)
    {
        QStringList out;
        for (const auto& h : hits)
            out << h.eventId;
        return out;
    }
};

// Large id sets are split into slices and the partial answers merged. Three statements for 1200
// rooms mean that a slice holds at least 400 ids on average, and the limit of 501 bound values
// leaves room for an extra argument beside the ids.
TEST_F(ChatEventStatistics, TwelveHundredRoomsRunThreeStatementsIntoOneMap)
{
    QSet<QString> ids;
    std::vector<std::vector<database::Value>> roomRows;
    std::vector<std::vector<database::Value>> eventRows;
    for (int i = 0; i < 1200; ++i) {
        const QString id = QStringLiteral("!room%1:x.org").arg(i);
        ids.insert(id);
        roomRows.push_back({id});
        // One message per room, at 1000 + i, gives each room its own timestamp. A merge that mixed
        // up rooms would therefore show in the value checked for room 7.
        eventRows.push_back({QStringLiteral("$e%1").arg(i), id, static_cast<std::int64_t>(1000 + i)});
    }
    execMany("INSERT INTO chat_rooms (room_id, type) VALUES (?, 'group')", roomRows);
    execMany("INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status) "
             "VALUES (?, ?, '@ann:x.org', 'hi', 'text', ?, 'sent')",
             eventRows);
    // The size can only be 1200 if the slices add to one map; keeping the last slice alone would
    // give fewer rooms.
    EXPECT_EQ(await(events->getRoomSpans(ids, std::nullopt, std::nullopt)).size(), 1200);
    EXPECT_EQ(takeStatements(), 3);
    const auto nth = await(events->getNthNewestTimestamps(ids, 5));
    // The counter is read right after each query, so the next check starts from zero and sees its
    // own three statements.
    EXPECT_EQ(takeStatements(), 3);
    EXPECT_EQ(nth.size(), 1200);
    // Each room has one message but the fifth newest is asked for. A room with too few messages
    // answers with its oldest, here 1000 + 7.
    EXPECT_EQ(nth.value(QStringLiteral("!room7:x.org")), ms(1007));
    EXPECT_EQ(await(events->getSenderCounts(ids, QStringLiteral("@ann:x.org"))).size(), 1200);
    EXPECT_EQ(takeStatements(), 3);
    await(events->getFileCounts(ids));
    EXPECT_EQ(takeStatements(), 3);
    // Every bound list stays within one slice.
    for (const auto& s : statements())
        EXPECT_LE(s.args.size(), 501u);
}

TEST_F(ChatEventStatistics, NthNewestAndSpansLeaveNoticesOut)
{
    event(QStringLiteral("$1"), kRoom, 1000);
    event(QStringLiteral("$2"), kRoom, 2000);
    event(QStringLiteral("$3"), kRoom, 3000);
    event(QStringLiteral("$n"), kRoom, 4000, "notice");
    // Asking for the 0th newest has no answer, so the result is empty and no statement is run. The
    // zero also shows that the inserts made by event() are not counted.
    EXPECT_TRUE(await(events->getNthNewestTimestamps({kRoom}, 0)).isEmpty());
    EXPECT_EQ(takeStatements(), 0);
    // Counting back from 3000, the second newest is 2000; if the notice at 4000 counted, it would
    // be 3000. With 50 asked for and three there, the oldest, 1000, is returned.
    EXPECT_EQ(await(events->getNthNewestTimestamps({kRoom}, 2)).value(kRoom), ms(2000));
    EXPECT_EQ(await(events->getNthNewestTimestamps({kRoom}, 50)).value(kRoom), ms(1000));
    const auto spans = await(events->getRoomSpans({kRoom, QStringLiteral("!empty:x.org")}, std::nullopt, std::nullopt));
    // A room without messages gets no entry at all, so callers must not expect a key for each room
    // they asked about.
    EXPECT_EQ(spans.size(), 1);
    EXPECT_EQ(spans.value(kRoom), (chat::RoomSpan{3, ms(1000), ms(3000)}));
    // Both bounds are inclusive: 2000 and 3000 lie exactly on them and both count, which makes two
    // messages.
    EXPECT_EQ(await(events->getRoomSpans({kRoom}, ms(2000), ms(3000))).value(kRoom), (chat::RoomSpan{2, ms(2000), ms(3000)}));
    EXPECT_TRUE(await(events->getRoomSpans({}, std::nullopt, std::nullopt)).isEmpty());
}

TEST_F(ChatEventStatistics, RangeSizeAndFileCounts)
{
    // Measured before anything is stored: an empty range equals a default RangeSize.
    EXPECT_EQ(await(events->getRangeSize(kRoom, ms(0), ms(10000))), chat::RangeSize{});
    event(QStringLiteral("$t"), kRoom, 1000, "text", QStringLiteral("@ann:x.org"), QStringLiteral("hello"));
    event(QStringLiteral("$i"), kRoom, 1001, "image", QStringLiteral("@ann:x.org"), QStringLiteral("pic"));
    event(QStringLiteral("$a"), kRoom, 1002, "audio", QStringLiteral("@ann:x.org"), QStringLiteral(""));
    event(QStringLiteral("$pdf"), kRoom, 1003, "file", QStringLiteral("@ann:x.org"), QStringLiteral("a"));
    event(QStringLiteral("$vc"), kRoom, 1004, "file", QStringLiteral("@ann:x.org"), QStringLiteral("b"));
    event(QStringLiteral("$n"), kRoom, 1005, "notice", QStringLiteral("@ann:x.org"), QStringLiteral("ignored"));
    // The two files differ only in their MIME type, given here in mixed case. They must still land
    // in different fields of the file counts below.
    exec("UPDATE chat_events SET media_info = '{\"mimetype\":\"application/PDF\"}' WHERE id = '$pdf'");
    exec("UPDATE chat_events SET media_info = '{\"mimetype\":\"text/VCard\"}' WHERE id = '$vc'");
    // The 10 is the summed length of the contents, 5 + 3 + 0 + 1 + 1. The notice sits on the
    // inclusive upper bound, and its 7 characters would make it 17 if it counted.
    EXPECT_EQ(await(events->getRangeSize(kRoom, ms(1000), ms(1005))), (chat::RangeSize{1, 10, 5, 1, 1}));
    // Many ranges in one question, each as it alone measures, an empty one included.
    const std::vector<std::pair<QDateTime, QDateTime>> ranges = {
        {ms(1000), ms(1005)}, {ms(1001), ms(1001)}, {ms(2000), ms(3000)}, {ms(1002), ms(1004)}};
    // The single answers serve as the expected value for the batch, so order matters too: answer i
    // belongs to range i. The ranges overlap, so one message may have to count in several of them,
    // and {1001, 1001} is a single instant that holds the image.
    std::vector<chat::RangeSize> alone;
    for (const auto& [from, to] : ranges)
        alone.push_back(await(events->getRangeSize(kRoom, from, to)));
    // Guards the comparison below: the third range really is empty, so the batch has to return a
    // default entry in its place instead of leaving it out.
    EXPECT_EQ(alone[2], chat::RangeSize{});
    EXPECT_EQ(await(events->getRangeSizes(kRoom, ranges)), alone);
    EXPECT_TRUE(await(events->getRangeSizes(kRoom, {})).empty());
    const auto files = await(events->getFileCounts({kRoom}));
    // The four ones stand for the image, the audio message and the two files, each in its own
    // field.
    EXPECT_EQ(files.value(kRoom), (chat::RoomFileCounts{1, 1, 0, 1, 0, 1}));
}

TEST_F(ChatEventStatistics, LateArrivalsAreJudgedAtTheMillisecond)
{
    event(QStringLiteral("$1"), kRoom, 1000);
    // received_ts holds seconds: 12:00:00 may mean any instant up to 12:00:00.999.
    exec("UPDATE chat_events SET received_ts = 1700000000");
    // A message is late when the last millisecond of its received second lies after the reading.
    // For 1700000000 that is 1700000000999, so a reading at ...500 still counts it as late, while
    // one at ...999 does not.
    struct Case { qint64 processedAtMs; bool late; };
    for (const Case c : {Case{1699999999000, true}, Case{1700000000000, true}, Case{1700000000500, true},
                         Case{1700000000999, false}, Case{1700000001000, false}}) {
        EXPECT_EQ(await(events->hasLateArrivals(kRoom, ms(0), ms(c.processedAtMs), ms(2000))), c.late) << c.processedAtMs;
    }
    // The reading at 0 is before any receipt, yet nothing is late, because the range starts at
    // 1001 and the only message is at 1000. The range is tested on server_ts, lateness on
    // received_ts.
    EXPECT_FALSE(await(events->hasLateArrivals(kRoom, ms(1001), ms(0), ms(2000))));
}

// Many stretches in one question: each is judged as hasLateArrivals judges it alone.
TEST_F(ChatEventStatistics, StretchesAreJudgedTogetherAsEachAlone)
{
    event(QStringLiteral("$1"), kRoom, 1000);
    event(QStringLiteral("$2"), kRoom, 3000);
    event(QStringLiteral("$n"), kRoom, 5000, "notice", QStringLiteral("@ann:x.org"), QStringLiteral("ignored"));
    event(QStringLiteral("$o"), QStringLiteral("!other:x.org"), 7000);
    exec("UPDATE chat_events SET received_ts = 1700000000");
    // One second before the shared received_ts, so any message in the stretch is late; the other
    // reading is a full second after it, so none is.
    const QDateTime before = ms(1699999999000);
    const QDateTime after = ms(1700000001000);
    const std::vector<chat::ChatEventDataAccess::ReadStretch> stretches = {
        {ms(0), after, ms(2000)},     // read after $1 came
        {ms(0), before, ms(2000)},    // $1 came later
        {ms(1001), before, ms(2999)}, // nothing in it
        {ms(3000), before, ms(3000)}, // $2 at its very end
        {ms(4000), before, ms(6000)}, // a notice only
        {ms(6000), before, ms(8000)}, // another room's message
    };
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const auto& s = stretches[i];
        // Only stretches 1 and 3 hold a message of this room that is no notice and came after the
        // reading. Checking the single form first ties the batch result below to it.
        EXPECT_EQ(await(events->hasLateArrivals(kRoom, s.from, s.processedAt, s.to)), i == 1 || i == 3) << i;
    }
    // The answer lists positions in the given vector, in ascending order, not the stretches
    // themselves.
    EXPECT_EQ(await(events->stretchesWithLateArrivals(kRoom, stretches)), (std::vector<std::size_t>{1, 3}));
    EXPECT_TRUE(await(events->stretchesWithLateArrivals(kRoom, {})).empty());

    // A stretch given again, as each collection read with others gives it, is told at
    // every place it stands.
    std::vector<chat::ChatEventDataAccess::ReadStretch> repeated = stretches;
    // The copies stand at 6 to 9: stretch 3 at 6, 0 at 7, 1 at 8 and 2 at 9. The late ones are
    // thus 1, 3, 6 and 8, so equal stretches must not be folded into one position.
    repeated.insert(repeated.end(), {stretches[3], stretches[0], stretches[1], stretches[2]});
    EXPECT_EQ(await(events->stretchesWithLateArrivals(kRoom, repeated)), (std::vector<std::size_t>{1, 3, 6, 8}));
}

// Stretches read after every message of their span came are answered by one look over the
// span; a message stored after the earliest reading sends them to the full question, which
// judges each stretch as before.
TEST_F(ChatEventStatistics, StretchesReadSinceTheirSpansLastMessageCameAreAnsweredByOneLook)
{
    event(QStringLiteral("$1"), kRoom, 1000);
    event(QStringLiteral("$2"), kRoom, 3000);
    event(QStringLiteral("$gap"), kRoom, 2000);
    event(QStringLiteral("$n"), kRoom, 2500, "notice", QStringLiteral("@ann:x.org"), QStringLiteral("ignored"));
    exec("UPDATE chat_events SET received_ts = 1700000000");
    // Only $gap and the notice are received later, at ...005 and ...009. This lets the cases place
    // a reading before or after them without touching $1 and $2.
    exec("UPDATE chat_events SET received_ts = 1700000005 WHERE id = '$gap'");
    exec("UPDATE chat_events SET received_ts = 1700000009 WHERE id = '$n'");
    struct Case
    {
        const char* name;
        std::vector<chat::ChatEventDataAccess::ReadStretch> stretches;
        std::vector<std::size_t> late;
        int statements;
    };
    // One statement is enough when no message in the whole span can be later than the earliest
    // reading. In the second case the span runs from 0 to 3500 and takes in $gap at 2000, received
    // after the reading at ...001, so a second statement is needed, though neither stretch holds
    // it. The notice never forces that second statement.
    const std::vector<Case> cases = {
        {"read after every message came", {{ms(0), ms(1700000010000), ms(1500)}, {ms(2600), ms(1700000010000), ms(3500)}}, {}, 1},
        {"a later message between the stretches, in none of them",
         {{ms(0), ms(1700000001000), ms(1500)}, {ms(2600), ms(1700000001000), ms(3500)}}, {}, 2},
        {"late only for the stretch read before its message came",
         {{ms(2600), ms(1700000001000), ms(3500)}, {ms(0), ms(1699999999000), ms(1500)}}, {1}, 2},
        {"a notice stored later is no late message", {{ms(2400), ms(1700000006000), ms(2600)}}, {}, 1},
        {"the gap's message, late for the stretch that holds it", {{ms(1500), ms(1700000004000), ms(2500)}}, {0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the statements that the single-form checks of the previous case left in the
        // counter.
        takeStatements();
        EXPECT_EQ(await(events->stretchesWithLateArrivals(kRoom, c.stretches)), c.late);
        EXPECT_EQ(takeStatements(), c.statements);
        for (std::size_t i = 0; i < c.stretches.size(); ++i) {
            const auto& s = c.stretches[i];
            const bool late = std::find(c.late.begin(), c.late.end(), i) != c.late.end();
            // Runs after the count has been checked, since these queries add statements of their
            // own. Each expected batch answer is thereby also checked against hasLateArrivals.
            EXPECT_EQ(await(events->hasLateArrivals(kRoom, s.from, s.processedAt, s.to)), late) << i;
        }
    }
}

// A stretch that names its first and last messages: a message stored in the second it was
// read is late only when it was stored after both of them.
TEST_F(ChatEventStatistics, AStretchsOwnMessagesOfItsReadingSecondAreNotLate)
{
    event(QStringLiteral("$first"), kRoom, 1000);
    event(QStringLiteral("$between"), kRoom, 1500);
    event(QStringLiteral("$last"), kRoom, 2000);
    // Stored last but timed between $first and $last, so the order of storing and the order of
    // server_ts disagree. Only the order of storing may decide here.
    event(QStringLiteral("$after"), kRoom, 1200);
    exec("UPDATE chat_events SET received_ts = 1700000000");
    // The messages' second can last until ...000999, after this reading at ...000500. By the time
    // alone each of them would be late, which leaves the decision to the named ids.
    const QDateTime sameSecond = ms(1700000000500);
    // "$after" was stored after the stretch's last message; out of the room, it never came.
    const auto afterComes = [&](bool comes) {
        // Moves the row instead of deleting it, so its place in the order of storing remains when
        // a later case brings it back.
        exec("UPDATE chat_events SET room_id = ? WHERE id = '$after'",
             {database::Value(comes ? kRoom : QStringLiteral("!elsewhere:x.org"))});
    };
    struct Case
    {
        const char* name;
        bool afterComes;
        QString from;
        QString to;
        bool late;
    };
    // With both ids named, $between was stored before $last and is not late, while $after is.
    // Without ids, or with an id that matches no stored message, the bound falls away and messages
    // of the same second count as late again.
    for (const Case& c : {Case{"stored after the stretch's messages", true, QStringLiteral("$first"), QStringLiteral("$last"), true},
                          Case{"only the stretch's own messages", false, QStringLiteral("$first"), QStringLiteral("$last"), false},
                          Case{"without its messages every one counts", false, QString(), QString(), true},
                          Case{"a message not stored is no bound", false, QStringLiteral("$gone"), QString(), true}}) {
        SCOPED_TRACE(c.name);
        afterComes(c.afterComes);
        const std::vector<chat::ChatEventDataAccess::ReadStretch> stretch = {{ms(0), sameSecond, ms(3000), c.from, c.to}};
        // One stretch goes in, so the size is 1 when it is late and 0 when it is not.
        EXPECT_EQ(await(events->stretchesWithLateArrivals(kRoom, stretch)).size(), c.late ? 1u : 0u);
    }
    // Stored in a later second, a message is late whatever the stretch read.
    exec("UPDATE chat_events SET received_ts = 1700000001 WHERE id = '$between'");
    const std::vector<chat::ChatEventDataAccess::ReadStretch> later = {
        {ms(0), sameSecond, ms(3000), QStringLiteral("$first"), QStringLiteral("$last")}};
    // The last case left $after in another room, so $between alone can make this stretch late.
    EXPECT_EQ(await(events->stretchesWithLateArrivals(kRoom, later)), (std::vector<std::size_t>{0}));
}

// The ids of a stretch's first and last messages go into the question as text: whatever
// their characters, each still finds its message, and a stretch's own message of its
// reading second is not late.
TEST_F(ChatEventStatistics, AStretchsMessageIdsAreFoundWhateverTheirCharacters)
{
    // Half a second into the received second, so the outcome hangs on whether the id is found:
    // found, the message is the stretch's own; not found, it is late.
    const QDateTime sameSecond = ms(1700000000500);
    for (const QString& id : {QStringLiteral("$quo\"te"), QStringLiteral("$back\\slash"), QStringLiteral("$tab\there"),
                              QString::fromUtf8("$\xc3\xbcmlaut\xe2\x82\xac")}) {
        SCOPED_TRACE(id.toStdString());
        // Leaves one message per round, so a row from an earlier id cannot make the stretch late.
        exec("DELETE FROM chat_events");
        event(id, kRoom, 1000);
        exec("UPDATE chat_events SET received_ts = 1700000000");
        EXPECT_TRUE(await(events->stretchesWithLateArrivals(kRoom, {{ms(0), sameSecond, ms(3000), id, id}})).empty());
        // Without its ids the same stretch takes its own message for a late one.
        EXPECT_EQ(await(events->stretchesWithLateArrivals(kRoom, {{ms(0), sameSecond, ms(3000)}})),
                  (std::vector<std::size_t>{0}));
    }
}

// Tokens too short for the index are looked for by scanning, which has no ranking: the hits come
// newest first with score 0. No chat_events rows are stored, so message_search alone has to yield
// the hits.
TEST_F(ChatEventStatistics, SearchOfShortTokensOnlyScansNewestFirstWithZeroScore)
{
    searchRow(QStringLiteral("$1"), kRoom, 1000, QStringLiteral("ok then"));
    searchRow(QStringLiteral("$2"), kRoom, 2000, QStringLiteral("OK 5% more"));
    searchRow(QStringLiteral("$3"), kRoom, 3000, QStringLiteral("nothing"));
    const auto hits = await(events->search(QStringLiteral("ok"), 10));
    // "OK" is found for "ok", so case does not matter, and 2000 comes before 1000.
    EXPECT_EQ(hitIds(hits), (QStringList{"$2", "$1"}));
    for (const auto& h : hits)
        EXPECT_EQ(h.score, 0.0);
    // Looks at the statement the search ran last, so no other query may come between the two.
    const std::string sql = statements().back().sql;
    EXPECT_EQ(sql.find("MATCH"), std::string::npos);
    // "5%" searches for "5"; a token of only wildcards is dropped.
    EXPECT_EQ(hitIds(await(events->search(QStringLiteral("5%"), 10))), QStringList{"$2"});
    // Nothing is left of either query once wildcards and blanks are gone. The answer must then be
    // empty; an empty pattern would match every row.
    EXPECT_TRUE(await(events->search(QStringLiteral("%_ __"), 10)).empty());
    EXPECT_TRUE(await(events->search(QStringLiteral("   "), 10)).empty());
}

TEST_F(ChatEventStatistics, LongAndShortTermsMatchThroughTheIndexRankedByBm25)
{
    searchRow(QStringLiteral("$1"), kRoom, 1000, QStringLiteral("meeting at noon"));
    searchRow(QStringLiteral("$2"), kRoom, 2000, QStringLiteral("meeting meeting meeting in the park"));
    searchRow(QStringLiteral("$3"), kRoom, 3000, QStringLiteral("no meet here"));
    const auto hits = await(events->search(QStringLiteral("in meeting"), 10));
    // "in" is a substring of both texts holding "meeting"; the denser match ranks first.
    EXPECT_EQ(hitIds(hits), (QStringList{"$2", "$1"}));
    // With bm25 in SQLite a lower score is a better match, so the first hit has the smaller
    // number.
    EXPECT_LT(hits[0].score, hits[1].score);
    EXPECT_EQ(hitIds(await(events->search(QStringLiteral("meeting"), 1))).size(), 1);
    searchRow(QStringLiteral("$q"), kRoom, 4000, QStringLiteral("say \"hi there\" now"));
    // A quotation mark is part of the index's query syntax, so it has to be passed on as text;
    // here it must find the quoted words.
    EXPECT_EQ(hitIds(await(events->search(QStringLiteral("\"hi"), 10))), QStringList{"$q"});
}

TEST_F(ChatEventStatistics, HoldingLeavesTheRoomOutAndStopsAtFifty)
{
    const QString other = QStringLiteral("!other:x.org");
    room(other);
    // Sixty matches, ten more than may be returned, with rising times so that the newest fifty are
    // $o59 down to $o10.
    for (int i = 0; i < 60; ++i) {
        const QString id = QStringLiteral("$o%1").arg(i);
        event(id, other, 1000 + i, "text", QStringLiteral("@ann:x.org"), QStringLiteral("forwarded text here"));
        searchRow(id, other, 1000 + i, QStringLiteral("forwarded text here"));
    }
    // The newest match of all, but in the room that is asked about. If that room were not left
    // out, this message would come first.
    event(QStringLiteral("$mine"), kRoom, 5000, "text", QStringLiteral("@ann:x.org"), QStringLiteral("forwarded text here"));
    searchRow(QStringLiteral("$mine"), kRoom, 5000, QStringLiteral("forwarded text here"));
    const auto hits = await(events->holding(QStringLiteral("forwarded text"), kRoom));
    ASSERT_EQ(hits.size(), 50u);
    EXPECT_EQ(hits.front().eventId, QStringLiteral("$o59"));
    for (const auto& h : hits)
        EXPECT_EQ(h.roomId, other);
    // After trimming, two characters are left, which is too short to ask for, while the three of
    // "for" below are enough.
    EXPECT_TRUE(await(events->holding(QStringLiteral("  ab  "), kRoom)).empty());
    EXPECT_EQ(await(events->holding(QStringLiteral("for"), kRoom)).size(), 50u);
}

} // namespace
