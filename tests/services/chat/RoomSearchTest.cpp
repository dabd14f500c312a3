/*
 * Tests the room search from the query text to the hits. buildFtsQuery splits the text into
 * phrases for the full-text index and short terms that the index cannot serve, and
 * RoomSearchDataAccess runs both against documents written through coreWrites. The tests write to
 * room_search_docs only and rely on the index following it.
 */
#include "services/chat/data/tables/RoomSearchDataAccess.h"
#include "services/database/convert/FtsQuery.h"
#include "tests/services/chat/ChatStoreFixture.h"

namespace pellum::test {
namespace {

using namespace chat;

TEST(FtsQueryTest, SplitsLongTokensIntoPhrasesAndShortOnesIntoFilters)
{
    // Tokens of three or more characters become quoted phrases, with inner quotes doubled, so b_c
    // keeps its underscore. Shorter ones lose % and _: a% becomes a, x_ becomes x, and %_
    // vanishes.
    auto q = database::buildFtsQuery("  mar \"quo\"te a% %_ b_c x_ ");
    ASSERT_TRUE(q.match);
    EXPECT_EQ(q.match->toStdString(), "\"mar\" \"\"\"quo\"\"te\" \"b_c\"");
    EXPECT_EQ(q.shortTerms, (QStringList{"a", "x"}));
    EXPECT_FALSE(database::buildFtsQuery("   ").match);
    EXPECT_TRUE(database::buildFtsQuery("   ").shortTerms.isEmpty());
}

class RoomSearchTest : public ChatStoreTest
{
protected:
    void SetUp() override
    {
        ChatStoreTest::SetUp();
        // All three documents of room !m contain "ket" and that of !o does not. Ann appears twice,
        // as member and as contact.
        coreWrites("INSERT INTO room_search_docs (room_mxid, member_mxid, source, searchable_content, details) VALUES"
                   " ('!m', '', 'room', 'Marketing team', ''),"
                   " ('!m', '@ann:hs', 'member', 'Ann Market', 'Ann'),"
                   " ('!m', '@ann:hs', 'contact', 'Ann Marketeer', 'Ann (contact)'),"
                   " ('!o', '', 'room', 'Ops', '')");
        search = std::make_unique<RoomSearchDataAccess>(app->connection());
    }
    std::unique_ptr<RoomSearchDataAccess> search;
};

TEST_F(RoomSearchTest, FindsARoomByAThreeLetterSubstringOfItsName)
{
    const auto hits = await(search->matching("ket", -1));
    ASSERT_EQ(hits.size(), 3u);
    for (const auto& h : hits)
        EXPECT_EQ(h.roomMxid, "!m");
    // A lower score is the better match.
    EXPECT_LE(hits[0].score, hits[1].score) << "best first";
    const auto rooms = await(search->matchingRoomIds("ket"));
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].first, "!m");
    // Ann's two documents give one entry, and the room's own document, with its empty member, adds
    // none.
    EXPECT_EQ(rooms[0].second, (QStringList{"@ann:hs"}));
    // The second argument limits the hits, and -1 above means no limit.
    EXPECT_EQ(await(search->matching("ket", 1)).size(), 1u);
}

TEST_F(RoomSearchTest, ShortTokensFilterWithoutTheIndexAndEmptyQueriesFindNothing)
{
    const auto hits = await(search->matching("Op", -1));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].roomMxid, "!o");
    // Two letters are too few for the index, so there is no ranking and the score stays 0.
    EXPECT_EQ(hits[0].score, 0.0);
    EXPECT_TRUE(await(search->matching("  ", -1)).empty());
    // Nothing is left of this query once the wildcards are stripped, so it must find nothing
    // instead of matching every document.
    EXPECT_TRUE(await(search->matching("%_", -1)).empty());
}

TEST_F(RoomSearchTest, TheIndexFollowsUpdatesAndDeletesOfTheDocuments)
{
    coreWrites("UPDATE room_search_docs SET searchable_content = 'Operations' WHERE room_mxid = '!o'");
    EXPECT_EQ(await(search->matchingRoomIds("ration")).size(), 1u);
    coreWrites("DELETE FROM room_search_docs WHERE room_mxid = '!o'");
    EXPECT_TRUE(await(search->matching("ration", -1)).empty());
    // Asks the index directly for the first text, to show that the update and the delete left no
    // stale entry behind.
    EXPECT_EQ(count(app->connection(), "SELECT COUNT(*) FROM room_search_fts WHERE room_search_fts MATCH '\"Ops\"'"), 0);
}

} // namespace
} // namespace pellum::test
