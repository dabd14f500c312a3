/*
 * Runs the chat event reads against a database filled through the fixture's helpers. Pages are cut
 * by an anchor of time and id and come newest first, while ranges and reads by id within a room
 * come oldest first. Statement counts guard against a member query per event. The last tests cover
 * the change sets for writing and the passing on of database errors.
 */
#include "tests/services/chat/ChatQueryFixture.h"
#include "tests/support/LogCapture.h"

using namespace pellum;
using namespace pellum::test;
using chat::ChatEventDataAccess;
using chat::PageAnchor;

namespace {

const QString kRoom = QStringLiteral("!r:x.org");

// The room and its member Ann exist before each test, so events from her find a member row and
// raise no placeholder warning.
class ChatEventQueries : public ChatQueryTest
{
protected:
    void SetUp() override
    {
        ChatQueryTest::SetUp();
        room(kRoom);
        member(kRoom, QStringLiteral("@ann:x.org"), QStringLiteral("Ann"));
    }
};

// With pages of two the reads give $e $d, then $c $b, then $a $old, then nothing. An anchor of
// time alone would skip $c, $b and $a after the first page, since they share its millisecond.
TEST_F(ChatEventQueries, OlderPagesWalkEventsSharingTheAnchorsMillisecond)
{
    // Five events in one millisecond and one before: pages of two must show all six once.
    for (const char* id : {"$a", "$b", "$c", "$d", "$e"})
        event(QString::fromLatin1(id), kRoom, 1000);
    event(QStringLiteral("$old"), kRoom, 999);
    QStringList seen;
    std::optional<PageAnchor> anchor;
    // The bound of five keeps the test from running forever if the anchor stopped moving; four
    // reads are enough.
    for (int i = 0; i < 5; ++i) {
        auto page = await(events->getPage(kRoom, anchor, 2));
        if (page.empty())
            break;
        seen += idsOf(page);
        // The last event is the oldest of the page, so the next page continues below it.
        anchor = PageAnchor{page.back().serverTs(), page.back().id()};
    }
    EXPECT_EQ(seen, (QStringList{"$e", "$d", "$c", "$b", "$a", "$old"}));
}

TEST_F(ChatEventQueries, NewerPagesWalkTiesAndComeBackNewestFirst)
{
    for (const char* id : {"$a", "$b", "$c"})
        event(QString::fromLatin1(id), kRoom, 1000);
    event(QStringLiteral("$next"), kRoom, 1001);
    // The limit takes the two events nearest the anchor, $b and $c, and not the newest two. They
    // are then turned round, so the page still begins with the newest.
    auto page = await(events->getPage(kRoom, PageAnchor{ms(1000), QStringLiteral("$a")}, 2, {std::nullopt, false}));
    EXPECT_EQ(idsOf(page), (QStringList{"$c", "$b"}));
    page = await(events->getPage(kRoom, PageAnchor{ms(1000), QStringLiteral("$c")}, 2, {std::nullopt, false}));
    EXPECT_EQ(idsOf(page), (QStringList{"$next"}));
}

TEST_F(ChatEventQueries, AnchorWithoutIdIsExclusiveOfItsMillisecond)
{
    event(QStringLiteral("$1"), kRoom, 1000);
    event(QStringLiteral("$2"), kRoom, 2000);
    event(QStringLiteral("$3"), kRoom, 3000);
    // With no id there is nothing to break a tie, so the anchor's whole millisecond is left out:
    // $2 at 2000 appears in neither direction.
    EXPECT_EQ(idsOf(await(events->getPage(kRoom, PageAnchor{ms(2000), std::nullopt}, 10))), QStringList{"$1"});
    EXPECT_EQ(idsOf(await(events->getPage(kRoom, PageAnchor{ms(2000), std::nullopt}, 10, {std::nullopt, false}))),
              QStringList{"$3"});
    // Without an anchor: the newest (older) or the oldest (newer), newest first either way.
    EXPECT_EQ(idsOf(await(events->getPage(kRoom, std::nullopt, 2))), (QStringList{"$3", "$2"}));
    EXPECT_EQ(idsOf(await(events->getPage(kRoom, std::nullopt, 2, {std::nullopt, false}))), (QStringList{"$2", "$1"}));
}

TEST_F(ChatEventQueries, PageCostsTwoStatementsWhateverTheNumberOfSenders)
{
    for (int i = 0; i < 10; ++i) {
        // Ten different senders, so loading members one by one would show up as ten more
        // statements.
        const QString sender = QStringLiteral("@u%1:x.org").arg(i);
        member(kRoom, sender);
        event(QStringLiteral("$%1").arg(i), kRoom, 1000 + i, "text", sender);
    }
    // Clears the count left by the setup, so the next reading covers the page alone.
    takeStatements();
    const auto page = await(events->getPage(kRoom, std::nullopt, 31));
    EXPECT_EQ(page.size(), 10u);
    // One statement reads the events and one reads all their members.
    EXPECT_EQ(takeStatements(), 2);
    for (const auto& e : page)
        EXPECT_EQ(e.senderMember()->userId(), e.senderId());
    await(events->getRange(kRoom, std::nullopt, std::nullopt));
    EXPECT_EQ(takeStatements(), 2);
    // An empty page needs no member query.
    await(events->getPage(kRoom, PageAnchor{ms(0), std::nullopt}, 31));
    EXPECT_EQ(takeStatements(), 1);
}

TEST_F(ChatEventQueries, NoticesStayOutOfPagesAndRangesButNotReadsById)
{
    event(QStringLiteral("$text"), kRoom, 1000);
    event(QStringLiteral("$notice"), kRoom, 1001, "notice");
    event(QStringLiteral("$action"), kRoom, 1002, "actionNotice");
    // Gives the notice a pending status and a transaction id, so that the two lookups below have a
    // row to find.
    exec("UPDATE chat_events SET send_status = 'pending', transaction_id = 'txn' WHERE id = '$notice'");
    EXPECT_EQ(idsOf(await(events->getPage(kRoom, std::nullopt, 10))), QStringList{"$text"});
    EXPECT_EQ(idsOf(await(events->getRange(kRoom, std::nullopt, std::nullopt))), QStringList{"$text"});
    // The ids are asked for newest first, but the result is ordered by time.
    EXPECT_EQ(idsOf(await(events->getEventsByIds(kRoom, {"$action", "$notice", "$text"}))),
              (QStringList{"$text", "$notice", "$action"}));
    EXPECT_EQ(idsOf(await(events->getEventsByIdsAcrossRooms({"$action", "$text"}))), (QStringList{"$action", "$text"}));
    EXPECT_EQ(idsOf(await(events->getPendingAndFailed())), QStringList{"$notice"});
    const auto byTxn = await(events->getByTransactionId(QStringLiteral("txn")));
    ASSERT_TRUE(byTxn.has_value());
    EXPECT_EQ(byTxn->id(), QStringLiteral("$notice"));
}

TEST_F(ChatEventQueries, RangeEndsAreInclusiveAndTiesComeByAscendingId)
{
    event(QStringLiteral("$before"), kRoom, 999);
    event(QStringLiteral("$z"), kRoom, 1000);
    event(QStringLiteral("$m"), kRoom, 1000);
    event(QStringLiteral("$end"), kRoom, 2000);
    event(QStringLiteral("$after"), kRoom, 2001);
    // $z was stored before $m, so the result shows that ids break the tie and not the order of
    // insertion. Both ends, 1000 and 2000, belong to the range.
    EXPECT_EQ(idsOf(await(events->getRange(kRoom, ms(1000), ms(2000)))), (QStringList{"$m", "$z", "$end"}));
    // The limit cuts from the late end and keeps the oldest events.
    EXPECT_EQ(idsOf(await(events->getRange(kRoom, ms(1000), ms(2000), 2))), (QStringList{"$m", "$z"}));
}

TEST_F(ChatEventQueries, ContentTypeFilterAndItsEmptyForm)
{
    event(QStringLiteral("$t"), kRoom, 1000);
    event(QStringLiteral("$i"), kRoom, 1001, "image");
    const QList<chat::ChatContentType> images{chat::ChatContentType::image};
    EXPECT_EQ(idsOf(await(events->getPage(kRoom, std::nullopt, 10, {images, true}))), QStringList{"$i"});
    // An empty list means no filter; it does not mean that no type matches.
    EXPECT_EQ(idsOf(await(events->getPage(kRoom, std::nullopt, 10, {QList<chat::ChatContentType>{}, true}))),
              (QStringList{"$i", "$t"}));
}

TEST_F(ChatEventQueries, SenderWithoutMemberRowGetsPlaceholderAndOneWarning)
{
    LogCapture log;
    event(QStringLiteral("$1"), kRoom, 1000, "text", QStringLiteral("@ghost:x.org"));
    const auto page = await(events->getPage(kRoom, std::nullopt, 10));
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].senderMember()->userId(), QStringLiteral("@ghost:x.org"));
    EXPECT_EQ(log.count(QStringLiteral("CHAT EVENTS: no member row for !r:x.org:@ghost:x.org, using placeholder")), 1);
}

TEST_F(ChatEventQueries, DuplicateTransactionIdFailsTheReadAndMissingIsNone)
{
    event(QStringLiteral("$1"), kRoom, 1000);
    event(QStringLiteral("$2"), kRoom, 1001);
    EXPECT_FALSE(await(events->getByTransactionId(QStringLiteral("txn"))).has_value());
    // Both events now carry the same id. A transaction id must name one event, so the read fails
    // instead of picking one of them.
    exec("UPDATE chat_events SET transaction_id = 'txn'");
    EXPECT_THROW(await(events->getByTransactionId(QStringLiteral("txn"))), StateError);
}

TEST_F(ChatEventQueries, EmptyIdListsRunNoStatement)
{
    EXPECT_TRUE(await(events->getEventsByIds(kRoom, {})).empty());
    EXPECT_TRUE(await(events->getEventsByIdsAcrossRooms({})).empty());
    EXPECT_TRUE(await(events->getPendingAndFailed()).empty());
    EXPECT_EQ(takeStatements(), 1); // only the pending read
}

TEST_F(ChatEventQueries, ChangeSetsStampReceivedTimeOnInsertOnlyAndStoreEmptyAsNull)
{
    event(QStringLiteral("$1"), kRoom, 1000);
    const auto read = await(events->getEventsByIds(kRoom, {"$1"}));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0].metadata().isEmpty());
    EXPECT_TRUE(read[0].mentions().isEmpty());
    const auto insert = ChatEventDataAccess::toInsertCompanion(read[0]);
    const auto update = ChatEventDataAccess::toUpdateCompanion(read[0]);
    // The received time belongs to the first write; an update leaves the column out, so the stored
    // time is not overwritten.
    EXPECT_TRUE(insert.isPresent(&chat::ChatEventRow::receivedTs));
    EXPECT_FALSE(update.isPresent(&chat::ChatEventRow::receivedTs));
    // The column is part of the insert although the event's metadata is empty, while the session
    // id is left out altogether.
    EXPECT_TRUE(insert.isPresent(&chat::ChatEventRow::metadata));
    EXPECT_FALSE(insert.isPresent(&chat::ChatEventRow::sessionId));
    EXPECT_FALSE(update.isPresent(&chat::ChatEventRow::reactedToId));
}

TEST_F(ChatEventQueries, DatabaseErrorsReachTheCaller)
{
    // Without the table every read fails in the database itself, and the error has to come out of
    // the awaited call instead of turning into an empty result.
    exec("DROP TABLE chat_events");
    EXPECT_ANY_THROW(await(events->getPage(kRoom, std::nullopt, 10)));
    EXPECT_ANY_THROW(await(events->getByTransactionId(QStringLiteral("txn"))));
}

} // namespace
