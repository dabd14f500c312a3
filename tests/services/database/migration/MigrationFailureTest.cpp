/*
 * Checks that an upgrade which breaks off leaves the file as it was and can be run again. A
 * statement probe passed to the open throws InjectedFailure at a chosen point, and the file is
 * then compared with a dump taken earlier. One helper repeats this for each statement of the
 * upgrade, on a new copy of the fixture per run, for both the version-1 step and the version-3
 * rebuild. The last test watches the foreign-key setting from inside the hooks.
 */
#include "services/database/AppDatabase.h"
#include "services/database/AppDatabaseHooks.h"
#include "services/database/Connection.h"
#include "services/database/Session.h"
#include "services/database/schema/AppSchema.h"

#include "tests/services/database/migration/MigrationFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using namespace pellum;
using namespace pellum::database;
using pellum::test::AppFile;

namespace {

// A type of its own, so that a catch for it lets a genuine database error through to fail the
// test.
struct InjectedFailure : RecoverableError
{
    InjectedFailure() : RecoverableError("injected") {}
};

// A file that qualifies for the 1 to 2 step: released schema, base_values included, with rows in
// the records, drafts and contact tables so that lost data would show in the dump.
std::unique_ptr<AppFile> releasedV1File()
{
    auto file = std::make_unique<AppFile>();
    file->create(test::releasedV1Schema(), 1);
    file->exec({"INSERT INTO collection_records (uid, organisation, collection) VALUES ('rec1', 'org1', 'col1')",
                "INSERT INTO extraction_drafts (uid, organisation, base_values) VALUES ('d1', 'org1', '{}')"});
    test::seedContacts(*file);
    return file;
}

// Current tables under version number 3, which makes the open rebuild the file instead of stepping
// it.
std::unique_ptr<AppFile> version3File()
{
    auto file = std::make_unique<AppFile>();
    file->create(AppSchema::version2(), 3);
    file->exec({"INSERT INTO app_datas VALUES ('k', 'v', 'text')",
                "INSERT INTO message_search (event_id, room_id, server_ts, sender, content) "
                "VALUES ('e', 'r', 1, 's', 'hello there')"});
    test::seedContacts(*file);
    return file;
}

//! The statements the upgrade of a copy of \a fixture runs, in order.
std::vector<std::string> upgradeStatements(const AppFile& fixture)
{
    // Works on a copy, because a successful open would upgrade the fixture that the later runs
    // still need.
    auto copy = fixture.copy();
    std::vector<std::string> seen;
    copy->open([&seen](const std::string& sql) { seen.push_back(sql); });
    return seen;
}

void expectEveryStatementFailureLeavesTheFileAsItWas(const AppFile& fixture, int versionBefore)
{
    const std::string before = fixture.dump();
    const std::vector<std::string> statements = upgradeStatements(fixture);
    // Guards against an empty loop: if the probe saw no statements, the checks below would pass
    // without testing anything.
    ASSERT_GT(statements.size(), 10u);
    for (std::size_t k = 0; k < statements.size(); ++k) {
        auto copy = fixture.copy();
        std::size_t index = 0;
        bool injected = false;
        auto probe = [&](const std::string&) {
            // The counter moves on after the comparison, so the probe throws once. With k = 2 the
            // third statement fails, and whatever runs after it, such as a rollback, goes through.
            if (index++ == k) {
                injected = true;
                throw InjectedFailure();
            }
        };
        bool failed = false;
        try {
            copy->open(probe);
        } catch (const InjectedFailure&) {
            failed = true;
        }
        // Statement k has to be reached in this run too, which relies on equal copies running the
        // same statements in the same order.
        ASSERT_TRUE(injected) << k;
        const std::string& sql = statements[k];
        if (sql.rfind("pragma user_version", 0) == 0) {
            // The runner lets a failed intermediate version write pass; the open stores 2.
            EXPECT_FALSE(failed);
            EXPECT_EQ(copy->userVersion(), 2);
            continue;
        }
        ASSERT_TRUE(failed) << "statement " << k << ": " << sql;
        if (sql.find("type IN ('index', 'trigger')") != std::string::npos) {
            // The open's restore runs after the step has committed.
            EXPECT_EQ(copy->userVersion(), 2);
            // Skips the dump comparison, since the committed step has already changed the
            // contents.
            continue;
        }
        EXPECT_EQ(copy->userVersion(), versionBefore) << statements[k];
        EXPECT_EQ(copy->dump(), before) << "statement " << k << ": " << statements[k];
    }
}

} // namespace

TEST(AppMigrationFailureTest, AFailureAtAnyStatementOfTheStepLeavesTheFileAsItWas)
{
    auto fixture = releasedV1File();
    expectEveryStatementFailureLeavesTheFileAsItWas(*fixture, 1);
}

TEST(AppMigrationFailureTest, AFailureAtAnyStatementOfTheRebuildLeavesTheFileAsItWas)
{
    auto fixture = version3File();
    expectEveryStatementFailureLeavesTheFileAsItWas(*fixture, 3);
}

TEST(AppMigrationFailureTest, AFailedStepIsRetriedWholeByTheNextOpen)
{
    auto file = releasedV1File();
    // Breaks off when the step comes to an index of ai_record_changes, a table that version 1 does
    // not have.
    EXPECT_THROW(file->open([](const std::string& sql) {
        if (sql.find("idx_ai_record_changes_org_pending") != std::string::npos)
            throw InjectedFailure();
    }),
                 InjectedFailure);
    EXPECT_EQ(file->userVersion(), 1);
    EXPECT_TRUE(file->hasTable("extraction_drafts"));

    // No probe this time, so the same file goes through the whole step from version 1 again.
    file->open();

    EXPECT_EQ(file->userVersion(), 2);
    EXPECT_FALSE(file->hasTable("extraction_drafts"));
    EXPECT_TRUE(file->hasEntity("idx_ai_record_changes_org_pending"));
    EXPECT_EQ(file->count("collection_records"), 1);
}

namespace {

//! Reads the foreign-key setting where the upgrade runs and right after it ends.
class ObservingHooks : public AppDatabaseHooks
{
public:
    using AppDatabaseHooks::AppDatabaseHooks;
    // Reads the setting before handing over to the base class, so the value is recorded even if
    // the upgrade then throws.
    void onUpgrade(Session& s, int from, int to) override
    {
        duringUpgrade = static_cast<int>(s.selectValue("PRAGMA foreign_keys").toInt());
        AppDatabaseHooks::onUpgrade(s, from, to);
    }
    // Here the base class goes first, because the test wants the state it leaves behind. SQLite
    // ignores a change of foreign_keys inside a transaction, which is why the transaction state is
    // recorded as well.
    void afterSchemaStep(Session& s, const OpenDetails& d) override
    {
        AppDatabaseHooks::afterSchemaStep(s, d);
        afterStep = static_cast<int>(s.selectValue("PRAGMA foreign_keys").toInt());
        stillInTransaction = s.inTransaction();
    }
    // The starting values match none of the expected results, so a hook that was not called fails
    // the test.
    std::atomic<int> duringUpgrade{-1}, afterStep{-1};
    std::atomic<bool> stillInTransaction{true};
};

} // namespace

TEST(AppMigrationFailureTest, ForeignKeysAreOffDuringTheUpgradeAndOnAfterItEvenWhenItFails)
{
    for (const bool fail : {false, true}) {
        auto file = releasedV1File();
        auto hooks = std::make_shared<ObservingHooks>([fail](const std::string& sql) {
            // Matches the start of the statement and fails the upgrade while it is under way, with
            // foreign keys still off.
            if (fail && sql.rfind("DROP TABLE IF EXISTS extraction_drafts", 0) == 0)
                throw InjectedFailure();
        });
        ConnectionOptions options = AppDatabase::options(file->directory());
        options.hooks = hooks;
        {
            // The inner scope closes the connection before the file is read through a separate
            // handle. The hooks object lives on through the test's own pointer.
            Connection connection(options);
            Future<Rows> opened = connection.select("PRAGMA foreign_keys");
            if (fail) {
                // The error of a failed open reaches the caller through the first query's future.
                EXPECT_THROW(test::await(opened), InjectedFailure);
            } else {
                EXPECT_EQ(test::await(opened).front().at(0).toInt(), 1);
            }
        }
        EXPECT_EQ(hooks->duringUpgrade.load(), 0) << fail;
        EXPECT_EQ(hooks->afterStep.load(), 1) << fail;
        EXPECT_FALSE(hooks->stillInTransaction.load()) << fail;
        EXPECT_EQ(file->userVersion(), fail ? 1 : 2);
    }
}
