// The generic table access over a small parent/child pair of tables.
#include "core/async/Async.h"
#include "services/database/Connection.h"
#include "services/database/DatabaseError.h"
#include "services/database/data/TableDataAccess.h"
#include "tests/services/database/RecordingCore.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace pellum::test {
namespace {

using namespace database;
using namespace std::chrono_literals;

// A row of the things table plus extra, which is no column but comes from additionalData. The name
// is optional so that a test can send NULL to a NOT NULL column.
struct Thing
{
    int64_t id = 0;
    std::optional<std::string> name;
    std::string note;
    int extra = 0;
    // Leaves extra out, so a loaded thing with extra 10 equals one built by thing() with extra 0.
    // Tests that care about extra must check it separately.
    bool operator==(const Thing& o) const { return id == o.id && name == o.name && note == o.note; }
};

// Supplies the mapping between Thing and its rows; the statements, turns and time-outs under test
// come from TableDataAccess.
class ThingAccess : public TableDataAccess<Thing>
{
public:
    explicit ThingAccess(ConnectionProvider c) : TableDataAccess(std::move(c), "things", "id") {}
    // Makes domainToUpdateCompanion return no columns, to reach the path of an update with nothing
    // to set.
    bool emptyUpdates = false;

protected:
    Thing domainFromDataClass(const Row& row, const AdditionalData& data) const override
    {
        Thing t{row.at("id").toInt(), row.at("name").toText(), row.at("note").toText(), data.value("extra").toInt()};
        return t;
    }
    // Includes the key, and turns a missing name into NULL rather than empty text.
    ChangeSet domainToInsertCompanion(const Thing& t) const override
    {
        return {{"id", t.id}, {"name", t.name ? Value(*t.name) : Value()}, {"note", t.note}};
    }
    // Leaves the key out, as it selects the row to update and is not itself changed.
    ChangeSet domainToUpdateCompanion(const Thing& t) const override
    {
        if (emptyUpdates)
            return {};
        return {{"name", t.name ? Value(*t.name) : Value()}, {"note", t.note}};
    }
    Value extractPrimaryKey(const Thing& t) const override { return t.id; }
    // Later rows finish first, so the list order must come from the rows, not the data.
    Future<AdditionalData> additionalData(const Row& row) const override { return slowExtra(row.at("id").toInt()); }

private:
    // Takes the id by value: a coroutine's parameters live in its frame, so the row need not
    // outlast the pause.
    static Future<AdditionalData> slowExtra(int64_t id)
    {
        // Ids 1, 2 and 3 wait 20, 10 and 0 ms, so the last row is ready first. The lower bound of
        // 0 keeps larger ids from giving a negative delay, such as -40 for id 7.
        Future<void> pause = async::delay(std::chrono::milliseconds(std::max<int64_t>(0, 30 - id * 10)));
        co_await pause;
        co_return AdditionalData{{QStringLiteral("extra"), static_cast<int>(id * 10)}};
    }
};

class TableDataAccessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ConnectionOptions options;
        options.name = "things";
        options.directory = dir.path();
        // SQLite leaves foreign keys off unless a connection turns them on. Without this the
        // cascade from things to tags would never happen.
        options.setupStatements.push_back("PRAGMA foreign_keys = ON;");
        connection = std::make_unique<Connection>(options);
        // The tables are made on the connection directly, so the recording core sees no turn for
        // them.
        await(connection->execute("CREATE TABLE things (id INTEGER PRIMARY KEY, name TEXT NOT NULL, note TEXT)"));
        await(connection->execute("CREATE TABLE tags (id INTEGER PRIMARY KEY, thing INTEGER NOT NULL "
                                  "REFERENCES things(id) ON DELETE CASCADE, tag TEXT)"));
        // The callback counts how often access asks for its connection, which lets tests tell
        // "changed no rows" from "never went to the database".
        access = std::make_unique<ThingAccess>(ConnectionProvider(
            [this] {
                ++connectionLookups;
                // An aliasing pointer with an empty owner: it points at the connection but does
                // not keep it alive. The fixture's unique_ptr stays the only owner.
                return std::shared_ptr<Connection>(std::shared_ptr<Connection>(), connection.get());
            },
            queue));
    }
    void TearDown() override { settle(); }
    // Goes past access, so counting rows adds neither a lookup nor a turn. A table name cannot be
    // bound as a parameter, hence the concatenation.
    int64_t countOf(const std::string& table)
    {
        return await(connection->select("SELECT count(*) FROM " + table)).front().at(0).toInt();
    }
    // Clears what was recorded but not the core's ticket counter, so after a reset the next ticket
    // is not necessarily 100.
    void resetCounts()
    {
        core.events.clear();
        connectionLookups = 0;
    }

    // Members are destroyed in reverse order: access goes before the queue and connection it uses,
    // and the queue before the core it refers to.
    QTemporaryDir dir;
    std::unique_ptr<Connection> connection;
    RecordingCore core;
    WriteQueue queue{core};
    std::unique_ptr<ThingAccess> access;
    int connectionLookups = 0;
};

Thing thing(int64_t id, std::string name, std::string note = "")
{
    return Thing{id, std::move(name), std::move(note), 0};
}

TEST_F(TableDataAccessTest, SelectGivesTheObjectOrNothingAndTakesNoTurn)
{
    await(access->insert(thing(1, "one", "n")));
    resetCounts();
    const auto found = await(access->select(1));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, thing(1, "one", "n"));
    // Id 1 times 10, which shows that select also passes through additionalData.
    EXPECT_EQ(found->extra, 10);
    EXPECT_FALSE(await(access->select(2)).has_value());
    EXPECT_EQ(core.count("acquire"), 0);
}

TEST_F(TableDataAccessTest, AFailedSelectIsLoggedAndFailsInsteadOfReadingAsAbsent)
{
    await(connection->execute("DROP TABLE tags"));
    await(connection->execute("DROP TABLE things"));
    LogCapture log;
    auto found = access->select(1);
    // The failure has to reach the caller, since an empty result would look the same as a missing
    // row.
    EXPECT_THROW(await(found), DatabaseError);
    bool logged = false;
    for (const auto& line : log.lines())
        logged |= line.startsWith(QStringLiteral("TableDataAccess _findByPrimaryKey error: no such table"));
    EXPECT_TRUE(logged) << log.lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(TableDataAccessTest, ALookupSlowerThanTheTimeOutFailsWithTheTimeOutError)
{
    // The lookup itself is quick but must wait behind the 300 ms task below, so the 50 ms limit
    // has to cover time spent queued.
    access->setLookupTimeout(50ms);
    // Statements on one connection run in order: this one keeps the lookup waiting.
    auto busy = connection->run([](Session&) { std::this_thread::sleep_for(300ms); });
    auto found = access->select(1);
    try {
        await(found);
        ADD_FAILURE() << "no time-out";
    } catch (const TimeoutError& e) {
        EXPECT_STREQ(e.what(), "Database query timed out");
    }
    // Lets the sleeping task finish before the fixture is torn down.
    await(busy);
    // The default stays 10 seconds; setLookupTimeout changed only this one object.
    EXPECT_EQ(TableDataAccessBase::kLookupTimeout, 10s);
}

TEST_F(TableDataAccessTest, GetAllListsInKeyOrderWithEachRowsExtraData)
{
    EXPECT_TRUE(await(access->getAll()).empty());
    // Inserted out of order, so a list in insertion order would fail below.
    for (int64_t id : {3, 1, 2})
        await(access->insert(thing(id, "t" + std::to_string(id))));
    const auto all = await(access->getAll());
    ASSERT_EQ(all.size(), 3u);
    // Expects extras 10, 20 and 30 for ids 1, 2 and 3. Pairing rows with data in the order the
    // data arrives would give id 1 the 30 of id 3.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(all[i].id, i + 1);
        EXPECT_EQ(all[i].extra, (i + 1) * 10);
    }
}

TEST_F(TableDataAccessTest, InsertFailsOnAnExistingKeyAndReplacesWithTheFlag)
{
    EXPECT_EQ(await(access->insert(thing(7, "first"))), 7);
    try {
        await(access->insert(thing(7, "second")));
        ADD_FAILURE() << "conflict accepted";
    } catch (const DatabaseError& e) {
        // 19 is SQLite's SQLITE_CONSTRAINT, here for the duplicate primary key.
        EXPECT_EQ(e.code(), 19);
    }
    EXPECT_EQ(await(access->insert(thing(7, "third"), true)), 7);
    EXPECT_EQ(await(access->select(7))->name, "third");
    // One turn for each of the three inserts, the rejected one included; the select takes none.
    EXPECT_EQ(core.count("acquire"), 3);
    EXPECT_EQ(core.count("release"), 3);
}

TEST_F(TableDataAccessTest, InsertMultipleIsOneBatchInOneTurnAndAnEmptyListIssuesNothing)
{
    await(access->insertMultiple({}));
    // An empty list still takes and returns a turn, but never asks for the connection.
    // RecordingCore numbers its tickets from 100.
    EXPECT_EQ(core.events, (std::vector<std::string>{"acquire", "release 100"}));
    EXPECT_EQ(connectionLookups, 0);

    await(access->insertMultiple({thing(1, "a"), thing(2, "b")}));
    EXPECT_EQ(countOf("things"), 2);
    // Row 3 is new and comes before the conflict on key 1, so it must be undone with it.
    EXPECT_THROW(await(access->insertMultiple({thing(3, "c"), thing(1, "again")})), DatabaseError);
    EXPECT_EQ(countOf("things"), 2) << "a failed batch leaves nothing behind";
    await(access->insertMultiple({thing(3, "c"), thing(1, "again")}, true));
    EXPECT_EQ(await(access->select(1))->name, "again");
    // Four calls make four turns, whether the list was empty, accepted or rejected.
    EXPECT_EQ(core.count("acquire"), 4);
}

TEST_F(TableDataAccessTest, UpdateCountsChangedRowsAndAnEmptyChangeSetTouchesNothing)
{
    await(access->insert(thing(1, "one")));
    EXPECT_EQ(await(access->update(thing(1, "uno", "x"))), 1);
    EXPECT_EQ(*await(access->select(1)), thing(1, "uno", "x"));
    EXPECT_EQ(await(access->update(thing(9, "none"))), 0);

    access->emptyUpdates = true;
    resetCounts();
    // Unlike an empty insertMultiple, an empty change set returns before any turn is taken, even
    // though row 1 exists.
    EXPECT_EQ(await(access->update(thing(1, "ignored"))), 0);
    EXPECT_EQ(connectionLookups, 0);
    EXPECT_TRUE(core.events.empty());
}

TEST_F(TableDataAccessTest, UpdateWithTheFlagInsertsAndReportsAFailedInsertAsAFailure)
{
    // No row has key 5, so the update matches nothing and the flag turns it into an insert,
    // reported as 1.
    EXPECT_EQ(await(access->update(thing(5, "new"), true)), 1);
    EXPECT_EQ(await(access->select(5))->name, "new");

    LogCapture log;
    // With no row 6 to update, the insert runs and meets the NOT NULL constraint on name. That
    // must come back as an error, not as a count of 0.
    Thing nameless{6, std::nullopt, "", 0};
    auto failed = access->update(nameless, true);
    EXPECT_THROW(await(failed), DatabaseError);
    bool logged = false;
    for (const auto& line : log.lines())
        logged |= line.startsWith(QStringLiteral("TableDataAccess update error: NOT NULL constraint failed"));
    EXPECT_TRUE(logged) << log.lines().join(QLatin1Char('\n')).toStdString();
    // A turn that was never returned would hold up later writers on a core that grants one at a
    // time.
    EXPECT_EQ(core.count("acquire"), core.count("release"));
}

TEST_F(TableDataAccessTest, DeletesReportWhatTheyRemovedAndRecreateEmptiesTheTable)
{
    await(access->insertMultiple({thing(1, "a"), thing(2, "b"), thing(3, "b"), thing(4, "c")}));
    EXPECT_FALSE(await(access->remove(thing(9, "x"))));
    EXPECT_TRUE(await(access->remove(thing(1, "a"))));
    EXPECT_EQ(await(access->deleteByPrimaryKey(1)), 0);
    // Matches rows 2 and 3; row 1 is already gone, so only row 4 is left for recreate to remove.
    EXPECT_EQ(await(access->deleteAll(Statement{"name = ?", {"b"}})), 2);
    await(access->recreate());
    EXPECT_EQ(countOf("things"), 0);
    await(access->insert(thing(1, "back")));
    EXPECT_EQ(countOf("things"), 1) << "the table itself stays";
}

// The body of a transaction: an insert, a pause, an update and a second insert, all through the
// object it is handed. That object is taken by reference and must live until the coroutine ends.
Future<void> twoWritesThenMaybeFail(TableDataAccess<Thing>& a, bool fail)
{
    Future<int64_t> first = a.insert(thing(1, "a"));
    co_await first;
    // Suspends between writes, so the transaction must stay open across a real wait and not just
    // over a run of immediate calls.
    Future<void> pause = async::delay(5ms);
    co_await pause;
    Future<int> changed = a.update(thing(1, "a2"));
    co_await changed;
    Future<int64_t> second = a.insert(thing(2, "b"));
    co_await second;
    // Throws after all three writes have succeeded, so the rollback has every one of them to undo.
    if (fail)
        throw FormatError("action failed");
}

TEST_F(TableDataAccessTest, ATransactionCommitsInOneTurnAndRollsBackWhenItsActionFails)
{
    auto failing = access->transaction([](TableDataAccess<Thing>& a) { return twoWritesThenMaybeFail(a, true); });
    EXPECT_THROW(await(failing), FormatError);
    EXPECT_EQ(countOf("things"), 0);
    // A single acquire and release for the whole action: the writes inside use the transaction's
    // turn instead of asking for their own, and the turn is returned after the failure.
    EXPECT_EQ(core.events, (std::vector<std::string>{"acquire", "release 100"}));

    auto passing = access->transaction([](TableDataAccess<Thing>& a) { return twoWritesThenMaybeFail(a, false); });
    await(passing);
    EXPECT_EQ(countOf("things"), 2);
    EXPECT_EQ(await(access->select(1))->name, "a2");
    EXPECT_EQ(core.count("acquire"), 2);
}

TEST_F(TableDataAccessTest, ACustomWriteReturnsItsRowsFromInsideATurn)
{
    await(access->insertMultiple({thing(1, "a", "x"), thing(2, "b", "x"), thing(3, "c", "y")}));
    resetCounts();
    const Rows changed = await(access->customWriteReturning(
        {"UPDATE things SET name = ? WHERE note = ? RETURNING id", {Value("renamed"), Value("x")}}));
    std::vector<int64_t> ids;
    for (const Row& row : changed)
        ids.push_back(row.at("id").toInt());
    // SQLite does not promise an order for RETURNING rows, so they are sorted before the
    // comparison.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(await(access->select(2))->name, "renamed");
    EXPECT_EQ(await(access->select(3))->name, "c");
    EXPECT_EQ(core.count("acquire"), 1);
    EXPECT_EQ(core.count("release"), 1);

    // A write that matches no row gives an empty result, not an error, and still takes a turn.
    EXPECT_TRUE(await(access->customWriteReturning({"DELETE FROM things WHERE id = ? RETURNING id", {Value(9)}})).empty());
    // Would set name to NULL in each row, which NOT NULL forbids, so the statement fails and no
    // name changes.
    EXPECT_THROW(await(access->customWriteReturning({"UPDATE things SET name = NULL RETURNING id", {}})), DatabaseError);
    EXPECT_EQ(await(access->select(1))->name, "renamed") << "a failed write changes nothing";
    EXPECT_EQ(core.count("acquire"), 3);
    EXPECT_EQ(core.count("release"), 3) << "the turn is given back after a failure too";
}

TEST_F(TableDataAccessTest, UpsertKeepsChildRowsThatInsertOrReplaceCascadesAway)
{
    await(access->insert(thing(1, "parent")));
    await(connection->execute("INSERT INTO tags (thing, tag) VALUES (1, 'kept')"));

    // Changes the existing row in place. Since the parent is never deleted, ON DELETE CASCADE does
    // not fire and its tag stays.
    await(access->upsert(thing(1, "renamed")));
    EXPECT_EQ(await(access->select(1))->name, "renamed");
    EXPECT_EQ(countOf("tags"), 1);
    // Mixes an existing key with a new one, so one call has to both update and insert.
    await(access->upsertMultiple({thing(1, "again"), thing(2, "fresh")}));
    EXPECT_EQ(countOf("things"), 2);
    EXPECT_EQ(countOf("tags"), 1);

    // The replace flag takes the other route to the same new name, which shows what callers lose
    // by choosing it for a row with children.
    await(access->insert(thing(1, "replaced"), true));
    EXPECT_EQ(countOf("tags"), 0) << "INSERT OR REPLACE deletes the parent row and its children";
}

} // namespace
} // namespace pellum::test
