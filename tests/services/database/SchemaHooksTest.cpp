/*
 * Runs Connection with schema hooks that count their calls and fail on demand, to pin how an open
 * picks its step from the stored user_version. The first statement triggers the open, so a failing
 * hook surfaces as that statement's error. Files are prepared, and after a failure inspected,
 * through connections without hooks, which leave schema and version alone. The last test repeats
 * the failure with the application's own schema.
 */
#include "services/database/AppDatabaseHooks.h"
#include "services/database/Connection.h"
#include "services/database/DatabaseError.h"
#include "services/database/schema/AppSchema.h"

#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

using namespace pellum;
using namespace pellum::database;

namespace {

//! Records which steps ran; each can be told to fail. Touched by the worker thread, read
//! by the test only after awaiting, hence the atomics.
class RecordingHooks : public SchemaHooks
{
public:
    explicit RecordingHooks(int version) : m_version(version) {}

    int schemaVersion() const override { return m_version; }
    void onCreate(Session& s) override
    {
        // Counted before the possible throw, so failed attempts are included. The table is also
        // made first, which gives a failing creation something to roll back.
        ++created;
        s.execute("CREATE TABLE made_by_create (v INTEGER)");
        if (failCreate)
            throw FormatError("create failed");
    }
    void onUpgrade(Session& s, int f, int t) override
    {
        ++upgraded;
        from = f;
        to = t;
        s.execute("CREATE TABLE made_by_upgrade (v INTEGER)");
        if (failUpgrade)
            throw FormatError("upgrade failed");
    }
    void beforeOpen(Session&, const OpenDetails& details) override
    {
        // Runs for created, upgraded and unchanged files alike. lastWasCreated is overwritten on
        // each open, so it describes the latest one.
        ++opened;
        lastWasCreated = details.wasCreated();
        if (failBeforeOpen)
            throw FormatError("before open failed");
    }

    std::atomic<int> created{0}, upgraded{0}, opened{0}, from{-1}, to{-1};
    std::atomic<bool> lastWasCreated{false};
    std::atomic<bool> failCreate{false}, failUpgrade{false}, failBeforeOpen{false};

private:
    int m_version;
};

class SchemaHooksTest : public ::testing::Test
{
protected:
    // All connections built from these options share hooked.sqlite in the test's directory. Null
    // hooks give a plain connection that neither creates nor upgrades anything.
    ConnectionOptions options(std::shared_ptr<SchemaHooks> hooks) const
    {
        ConnectionOptions o;
        o.name = "hooked";
        o.directory = m_dir.path();
        o.hooks = std::move(hooks);
        return o;
    }

    //! Stores \a version in a file that holds one row, without any hooks.
    void prepareFile(int version)
    {
        ConnectionOptions plain = options(nullptr);
        Connection c(plain);
        test::await(c.batch({{"CREATE TABLE keep (v TEXT)", {}}, {"INSERT INTO keep VALUES ('row')", {}}}));
        test::await(c.run([version](Session& s) { s.setUserVersion(version); }));
    }

    // Counts schema entries of that name, so the result is 0 or 1 for the tables used here.
    static std::int64_t tableCount(Connection& c, const std::string& name)
    {
        return test::await(c.select("SELECT count(*) FROM sqlite_master WHERE name = ?", {name}))[0].at(0).toInt();
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SchemaHooksTest, HookChoiceFollowsTheStoredVersion)
{
    struct Case
    {
        int stored; // -1: no file yet
        int created, upgraded, versionAfter;
    };
    // The hooks want version 3. A missing file and a stored 0 both count as new, even though the
    // latter already holds a table; 3 needs no step; 1 is upgraded. A stored 5 also goes to
    // onUpgrade, with from 5 and to 3, so hooks must expect a from above to.
    for (const Case& k : {Case{-1, 1, 0, 3}, Case{0, 1, 0, 3}, Case{3, 0, 0, 3}, Case{1, 0, 1, 3}, Case{5, 0, 1, 3}}) {
        SCOPED_TRACE("stored version " + std::to_string(k.stored));
        // The cases share one path. Without the removal the "no file" case could find an old file,
        // and prepareFile's CREATE TABLE would fail on a table that already exists.
        QFile::remove(m_dir.filePath("hooked.sqlite"));
        if (k.stored >= 0)
            prepareFile(k.stored);
        auto hooks = std::make_shared<RecordingHooks>(3);
        Connection c(options(hooks));
        EXPECT_EQ(test::await(c.select("SELECT 1"))[0].at(0).toInt(), 1);
        EXPECT_EQ(hooks->created, k.created);
        EXPECT_EQ(hooks->upgraded, k.upgraded);
        EXPECT_EQ(hooks->opened, 1); // before-open runs on every open, after the step
        if (k.upgraded) {
            EXPECT_EQ(hooks->from, k.stored);
            EXPECT_EQ(hooks->to, 3);
        }
        EXPECT_EQ(test::await(c.select("PRAGMA user_version"))[0].at(0).toInt(), k.versionAfter);

        test::await(c.close());
        test::await(c.select("SELECT 1")); // a reopen chooses again: nothing left to do
        EXPECT_EQ(hooks->created, k.created);
        EXPECT_EQ(hooks->upgraded, k.upgraded);
        EXPECT_EQ(hooks->opened, 2);
        // By now this holds the value of the second open, which found version 3 in place.
        EXPECT_FALSE(hooks->lastWasCreated);
    }
}

TEST_F(SchemaHooksTest, FailingCreationFailsTheStatementAndLeavesNoHalfMadeSchema)
{
    auto hooks = std::make_shared<RecordingHooks>(3);
    hooks->failCreate = true;
    Connection c(options(hooks));
    try {
        test::await(c.select("SELECT 1"));
        FAIL() << "open succeeded";
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "create failed");
    }
    // Before-open comes after the creation step, so a failed creation never reaches it.
    EXPECT_EQ(hooks->opened, 0);

    // A second connection sees only what was committed. No table and version 0 together show that
    // the creation was undone as a whole.
    Connection inspect(options(nullptr));
    EXPECT_EQ(tableCount(inspect, "made_by_create"), 0);
    EXPECT_EQ(test::await(inspect.select("PRAGMA user_version"))[0].at(0).toInt(), 0);
    test::await(inspect.close());

    hooks->failCreate = false; // the next statement opens again and creates it whole
    test::await(c.select("SELECT 1"));
    // Two, because the failed attempt counted as well. The hook's plain CREATE TABLE would fail
    // here if the first attempt had left its table behind.
    EXPECT_EQ(hooks->created, 2);
    EXPECT_EQ(tableCount(c, "made_by_create"), 1);
}

TEST_F(SchemaHooksTest, FailingUpgradeLeavesTheFileAsItWas)
{
    prepareFile(1);
    auto hooks = std::make_shared<RecordingHooks>(3);
    hooks->failUpgrade = true;
    Connection c(options(hooks));
    // This INSERT is what triggers the open. When the upgrade fails the INSERT must not run
    // either, or 'lost?' would land in a file that still has the old schema.
    EXPECT_THROW(test::await(c.execute("INSERT INTO keep VALUES ('lost?')")), FormatError);
    test::await(c.close());

    Connection inspect(options(nullptr));
    EXPECT_EQ(test::await(inspect.select("PRAGMA user_version"))[0].at(0).toInt(), 1);
    EXPECT_EQ(tableCount(inspect, "made_by_upgrade"), 0);
    auto rows = test::await(inspect.select("SELECT v FROM keep"));
    // Only the row from prepareFile is left, so neither the upgrade nor the statement that asked
    // for it wrote anything.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at(0).toText(), "row");
}

TEST_F(SchemaHooksTest, FailingBeforeOpenFailsTheStatementAndIsRetried)
{
    auto hooks = std::make_shared<RecordingHooks>(3);
    hooks->failBeforeOpen = true;
    Connection c(options(hooks));
    // Creation has already been committed when before-open throws, so the retry finds version 3
    // and repeats only before-open.
    EXPECT_THROW(test::await(c.select("SELECT 1")), FormatError);
    hooks->failBeforeOpen = false;
    test::await(c.select("SELECT 1"));
    EXPECT_EQ(hooks->created, 1); // the committed creation is not repeated
    EXPECT_EQ(hooks->opened, 2);
}

namespace {

//! The application schema's creation, failing after half of the entities.
class HalfwayAppHooks : public AppDatabaseHooks
{
public:
    // Replaces the whole creation step, running the entities in schema order and stopping at half
    // their number, rounded down. The thrown code 13 is SQLite's SQLITE_FULL.
    void onCreate(Session& session) override
    {
        const auto& entities = AppSchema::current().entities;
        for (std::size_t i = 0; i < entities.size() / 2; ++i)
            session.execute(entities[i].createSql());
        throw DatabaseError("disk full", 13);
    }
};

} // namespace

TEST_F(SchemaHooksTest, AppCreationThatFailsHalfWayIsCreatedWholeNextTime)
{
    ConnectionOptions o = options(std::make_shared<HalfwayAppHooks>());
    o.name = "app";
    {
        // The scope destroys this connection before the next one opens the same file.
        Connection broken(o);
        EXPECT_THROW(test::await(broken.select("SELECT 1")), DatabaseError);
    }
    // Name and directory stay the same, so the real hooks meet the file that the failed creation
    // left.
    o.hooks = std::make_shared<AppDatabaseHooks>();
    Connection c(o);
    test::await(c.select("SELECT 1"));
    EXPECT_EQ(test::await(c.select("PRAGMA user_version"))[0].at(0).toInt(), 2);
    // Counts triggers and explicitly created indexes together; a NULL sql would mark an index
    // SQLite made itself. The full 45 show that the second creation ran to its end.
    auto count = test::await(
        c.select("SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'index') AND sql IS NOT NULL"));
    EXPECT_EQ(count[0].at(0).toInt(), 45);
}
