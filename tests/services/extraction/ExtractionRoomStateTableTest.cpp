/*
 * Checks how room states are stored in and read from extraction_room_states, where a room and a
 * collection together identify one row. Tests build states with stateOf, write them through
 * states() and wait for each asynchronous call with await. insert refuses a second row for a pair,
 * whereas storeByPair replaces the old one, and a failing batch leaves the table as it was. Raw
 * SQL and the sqlite3 shell are used where the stored form itself matters, since reading through
 * the data access alone would not show it.
 */
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/data/tables/ExtractionRoomStateDataAccess.h"

#include "core/errors/Errors.h"
#include "tests/services/extraction/CoverageStoreFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>

namespace pellum::test {
namespace room_state_table_test {

using namespace extraction;
using database::Value;

// Returns the Make, not a finished state, so a test can set optional fields before constructing
// it. Collection c3 goes with org-2 and every other name with org-1. The fixed createdAt matters
// to LastUpdatedTimestampTakesTheLaterOfBothColumns, which expects exactly 1700000000 seconds.
ExtractionRoomState::Make stateOf(const QString& uid, const QString& room, const QString& collection = "c1")
{
    ExtractionRoomState::Make make;
    make.uid = uid;
    make.organisation = collection == QLatin1String("c3") ? QStringLiteral("org-2") : QStringLiteral("org-1");
    make.roomId = room;
    make.collection = collection;
    make.createdAt = utils::Instant(std::chrono::seconds(1700000000));
    return make;
}

// Sorting the uids makes the comparisons independent of the order in which rows are returned. The
// vector is taken by value, so the result of await can be passed straight in.
std::vector<QString> uidsOf(std::vector<ExtractionRoomState> states)
{
    std::vector<QString> out;
    for (const auto& s : states)
        out.push_back(s.uid());
    std::sort(out.begin(), out.end());
    return out;
}

using ExtractionRoomStateTable = CoverageStoreTest;

TEST_F(ExtractionRoomStateTable, RoundTripKeepsDigestOpenItemsAndCoveredMilliseconds)
{
    ExtractionRoomState::Make make = stateOf("rs-1", "!a");
    make.id = 12;
    make.digest = QStringLiteral("A supplier chat.");
    // The second item has neither a room nor message ids, so the round trip also covers a null
    // room and an empty list inside the stored JSON.
    make.openItems = {ExtractionOpenItem{QStringLiteral("!a"), "Orders", "Price open.", {"$e1", "12"}},
                      ExtractionOpenItem{std::nullopt, "Leads", "Name missing.", {}}};
    make.coveredFromTs = atMillis(1700000000123);
    make.coveredFromEventId = QStringLiteral("$e1");
    make.coveredToTs = atMillis(1700000999001);
    make.coveredToEventId = QStringLiteral("$e9");
    make.createdByUid = QStringLiteral("u1");
    // Given in milliseconds on purpose: updatedAt is kept in whole seconds and loses its last 999
    // ms, so 1700000100999 comes back as 1700000100 s. The covered timestamps keep their
    // milliseconds, such as the 123 in coveredFromTs.
    make.updatedAt = utils::Instant(std::chrono::milliseconds(1700000100999));
    await(states().insert(ExtractionRoomState(make)));

    const auto back = await(states().forPair("!a", "c1"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->uid(), QStringLiteral("rs-1"));
    EXPECT_EQ(back->id(), 12);
    EXPECT_EQ(back->digest(), QStringLiteral("A supplier chat."));
    EXPECT_EQ(back->openItems(), make.openItems);
    EXPECT_EQ(back->coveredFromTs(), atMillis(1700000000123));
    EXPECT_EQ(back->coveredToTs(), atMillis(1700000999001));
    EXPECT_EQ(back->coveredToEventId(), QStringLiteral("$e9"));
    EXPECT_EQ(back->createdByUid(), QStringLiteral("u1"));
    EXPECT_EQ(back->updatedAt(), utils::Instant(std::chrono::seconds(1700000100)));

    // A state with no optional field set must come back with those fields empty, not with zero or
    // a blank text.
    await(states().insert(ExtractionRoomState(stateOf("rs-2", "!b"))));
    const auto bare = await(states().forPair("!b", "c1"));
    EXPECT_FALSE(bare->digest());
    EXPECT_FALSE(bare->coveredFromTs());
    EXPECT_TRUE(bare->openItems().empty());
    EXPECT_FALSE(await(states().forPair("!b", "c2")));
}

TEST_F(ExtractionRoomStateTable, StoredOpenItemsTextsThatMeanNone)
{
    await(states().insert(ExtractionRoomState(stateOf("rs-1", "!a"))));
    for (const char* stored : {"null", "", "[]"}) {
        // The UPDATE has no WHERE clause and changes every row, which is enough here because the
        // table holds just one.
        query("UPDATE extraction_room_states SET open_items = ?", {Value(stored)});
        EXPECT_TRUE(await(states().forPair("!a", "c1"))->openItems().empty()) << stored;
    }
    // These are an object instead of a list, a list with an element that is no object, and text
    // that is not JSON. The error comes when the row is read, so one such row makes forPair throw.
    for (const char* stored : {"{}", "[1]", "nope"}) {
        query("UPDATE extraction_room_states SET open_items = ?", {Value(stored)});
        EXPECT_THROW(await(states().forPair("!a", "c1")), FormatError) << stored;
    }
}

TEST_F(ExtractionRoomStateTable, ForRoomsUsesOneStatementAndOptionalCollections)
{
    await(states().insertMultiple({ExtractionRoomState(stateOf("a1", "!a")), ExtractionRoomState(stateOf("a2", "!a", "c2")),
                                   ExtractionRoomState(stateOf("b1", "!b")), ExtractionRoomState(stateOf("z3", "!z", "c3"))}));
    // Discards the statements recorded by the inserts, so that the next check sees only what
    // forRooms issued.
    takeStatements();
    // An empty room list gives an empty result without touching the database.
    EXPECT_TRUE(await(states().forRooms({}, {"c1"})).empty());
    EXPECT_TRUE(takeStatements().empty());

    // An empty collection list means the opposite of an empty room list: no filter at all. That is
    // why a2 in c2 and z3 in c3 are included.
    EXPECT_EQ(uidsOf(await(states().forRooms({"!a", "!b", "!z"}, {}))), (std::vector<QString>{"a1", "a2", "b1", "z3"}));
    EXPECT_EQ(uidsOf(await(states().forRooms({"!a", "!b"}, {"c1"}))), (std::vector<QString>{"a1", "b1"}));
    takeStatements();

    // The list ends up with 1002 rooms, of which only !a has a row in c2. One recorded statement
    // shows that the lookup is not split into batches.
    std::vector<QString> many;
    for (int i = 0; i < 1001; ++i)
        many.push_back(QStringLiteral("!r%1").arg(i));
    many.push_back(QStringLiteral("!a"));
    EXPECT_EQ(uidsOf(await(states().forRooms(many, {"c2"}))), (std::vector<QString>{"a2"}));
    EXPECT_EQ(takeStatements().size(), 1u);
}

TEST_F(ExtractionRoomStateTable, APlainInsertOfASecondStateForThePairFails)
{
    // The uids differ, so it is the repeated pair of room and collection that makes the second
    // insert fail.
    await(states().insert(ExtractionRoomState(stateOf("old", "!a"))));
    EXPECT_ANY_THROW(await(states().insert(ExtractionRoomState(stateOf("new", "!a")))));
    // The collection "gone" is refused as well, while c1, c2 and c3 are accepted by the other
    // tests.
    ExtractionRoomState::Make missing = stateOf("x", "!a", "gone");
    EXPECT_ANY_THROW(await(states().insert(ExtractionRoomState(missing))));
}

TEST_F(ExtractionRoomStateTable, StoreByPairTakesOverThePairUnderTheBackendsUid)
{
    // The old and the fresh state share the pair and the id 3 and differ in uid, so storing the
    // fresh one has to remove the old row, not just add another.
    ExtractionRoomState::Make old = stateOf("old", "!a");
    old.id = 3;
    old.digest = QStringLiteral("Old digest.");
    await(states().insert(ExtractionRoomState(old)));
    // Same room but another collection: this row must survive the replacement, which proves that
    // the match is on the pair and not on the room alone.
    await(states().insert(ExtractionRoomState(stateOf("keep", "!a", "c2"))));

    ExtractionRoomState::Make fresh = stateOf("new", "!a");
    fresh.id = 3;
    fresh.digest = QStringLiteral("New digest.");
    fresh.updatedAt = utils::Instant(std::chrono::seconds(1700000500));
    // The earlier inserts may have raised the count already, so only the difference is checked:
    // the whole replacement may acquire once.
    const int turns = m_core.count("acquire");
    await(states().storeByPair({ExtractionRoomState(fresh)}));
    EXPECT_EQ(m_core.count("acquire"), turns + 1);

    const auto back = await(states().forPair("!a", "c1"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->uid(), QStringLiteral("new"));
    EXPECT_EQ(back->digest(), QStringLiteral("New digest."));
    EXPECT_FALSE(await(states().select(Value("old"))));
    EXPECT_TRUE(await(states().select(Value("keep"))));
    EXPECT_EQ(query("SELECT COUNT(*) FROM extraction_room_states").front().at(0).toInt(), 2);

    // The same uid again changes its row in place; a missing id is written as NULL.
    fresh.id.reset();
    fresh.digest = QStringLiteral("Newer digest.");
    await(states().storeByPair({ExtractionRoomState(fresh)}));
    EXPECT_EQ(await(states().forPair("!a", "c1"))->digest(), QStringLiteral("Newer digest."));
    EXPECT_FALSE(await(states().forPair("!a", "c1"))->id());
}

TEST_F(ExtractionRoomStateTable, StoreByPairKeepsNothingWhenOneStateCannotBeStored)
{
    await(states().insert(ExtractionRoomState(stateOf("old", "!a"))));
    // The first state alone would replace "old"; the second fails on its collection. Since "old"
    // is still found afterwards, the replacement of the first was undone along with the failed
    // one.
    EXPECT_ANY_THROW(await(states().storeByPair(
        {ExtractionRoomState(stateOf("new", "!a")), ExtractionRoomState(stateOf("orphan", "!b", "gone"))})));
    EXPECT_EQ(await(states().forPair("!a", "c1"))->uid(), QStringLiteral("old"));
    EXPECT_FALSE(await(states().select(Value("orphan"))));
}

TEST_F(ExtractionRoomStateTable, LastUpdatedTimestampTakesTheLaterOfBothColumns)
{
    // An empty table gives no value instead of a zero timestamp.
    EXPECT_FALSE(await(states().lastUpdatedTimestamp()));
    ExtractionRoomState::Make make = stateOf("a", "!a");
    // updatedAt lies before createdAt here, so the creation time of 1700000000 is the later one.
    // Row b then has an updatedAt of 1800000000, which exceeds every other value in both columns
    // and becomes the result.
    make.updatedAt = utils::Instant(std::chrono::seconds(1600000000));
    await(states().insert(ExtractionRoomState(make)));
    EXPECT_EQ(await(states().lastUpdatedTimestamp()), utils::Instant(std::chrono::seconds(1700000000)));
    make = stateOf("b", "!b");
    make.updatedAt = utils::Instant(std::chrono::seconds(1800000000));
    await(states().insert(ExtractionRoomState(make)));
    EXPECT_EQ(await(states().lastUpdatedTimestamp()), utils::Instant(std::chrono::seconds(1800000000)));
}

TEST_F(ExtractionRoomStateTable, TheSqliteShellReadsIntegerMillisecondsAndCompactJson)
{
    // The shell is a separate program that must be on the search path; without it the test fails
    // instead of being skipped.
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    ASSERT_FALSE(shell.isEmpty()) << "sqlite3 is installed by scripts/setup.sh";
    ExtractionRoomState::Make make = stateOf("rs-1", "!a");
    make.coveredFromTs = atMillis(1700000000123);
    make.openItems = {ExtractionOpenItem{QStringLiteral("!a"), "Orders", "Price open.", {"$e1"}}};
    await(states().insert(ExtractionRoomState(make)));
    ExtractionCoverage::Make segmentMake = segment("!a", 1700000000123, 1700000999456);
    segmentMake.uid = QStringLiteral("cov-1");
    store(segmentMake);
    // Has to come before the shell starts, because the second process sees only what has been
    // committed to the database on disk.
    settle();

    QProcess sqlite;
    // typeof() reports the storage class of each value, which exposes a number stored as text even
    // if it would print the same.
    sqlite.start(shell, {QStringLiteral("-readonly"), databasePath(),
                         QStringLiteral("SELECT typeof(from_ts), from_ts, typeof(to_ts), to_ts, typeof(processed_at), "
                                        "processed_at FROM extraction_coverage;"
                                        "SELECT typeof(covered_from_ts), covered_from_ts, open_items "
                                        "FROM extraction_room_states;")});
    // ASSERT is needed because the exit code and the output mean nothing until the process has
    // ended.
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    EXPECT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    // The shell separates columns with "|" and ends each row with a newline. from_ts and to_ts
    // show milliseconds, processed_at whole seconds. The JSON must match to the character, with no
    // spaces between tokens and the keys in this order.
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()),
              QStringLiteral("integer|1700000000123|integer|1700000999456|integer|1700000000\n"
                             "integer|1700000000123|[{\"room\":\"!a\",\"collection\":\"Orders\",\"summary\":"
                             "\"Price open.\",\"message_ids\":[\"$e1\"]}]\n"));
}

} // namespace room_state_table_test
} // namespace pellum::test
