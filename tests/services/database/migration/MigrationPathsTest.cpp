/*
 * Follows a file through the routes an open can take: creating a new file, stepping a released
 * version 1 to 2, rebuilding one with an unsuitable version or shape, failing, and restoring
 * indexes and triggers at version 2. Tests write a starting file, open it and compare rows, log
 * lines and structure afterwards. The step and the rebuild share two yardsticks: expectResynced
 * for the contacts and freshShape for the structure of a newly created file. Log lines tell the
 * routes apart, so the capture has to exist before the open under test.
 */
#include "services/database/DatabaseError.h"
#include "services/database/schema/AppSchema.h"

#include "tests/services/database/migration/MigrationFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace pellum;
using namespace pellum::database;
using pellum::test::AppFile;

namespace {

// %1 takes the stored version; with 3 the line reads "(3 -> 2)".
const QString kRebuildLine =
    QStringLiteral("AppDatabase: Schema version (%1 -> 2). Dropping all tables except contact tables still in a known shape.");

//! The shape a new file gets, to compare migrated files against.
std::map<std::string, std::string> freshShape()
{
    // No file exists at this point, so the open creates one from the current schema.
    AppFile fresh;
    fresh.open();
    return fresh.shape();
}

// Expects three outcomes. Backed contacts are marked for sync with a new local time and keep their
// remote times; "pending" stays untouched; the others lose their remote times. The bounds are
// clock readings from just before and just after the open, so the seeded 300 cannot pass for a new
// time.
void expectResynced(const AppFile& file, std::int64_t before, std::int64_t after)
{
    const auto states = test::contactStates(file);
    ASSERT_EQ(states.size(), 6u);
    for (const char* uid : {"marked", "whatsapp"}) {
        const auto& c = states.at(uid);
        EXPECT_EQ(c.needsSync, 1) << uid;
        EXPECT_GE(c.localUpdatedAt, before) << uid;
        EXPECT_LE(c.localUpdatedAt, after) << uid;
        EXPECT_EQ(c.remoteCreatedAt, 100) << uid;
        EXPECT_EQ(c.remoteUpdatedAt, 200) << uid;
    }
    const auto& pending = states.at("pending");
    EXPECT_EQ(pending.needsSync, 1);
    EXPECT_EQ(pending.localUpdatedAt, 300);
    EXPECT_EQ(pending.remoteCreatedAt, 100);
    EXPECT_EQ(pending.remoteUpdatedAt, 200);
    for (const char* uid : {"unbacked", "unreachable", "deleted"}) {
        const auto& c = states.at(uid);
        EXPECT_EQ(c.needsSync, 0) << uid;
        EXPECT_EQ(c.localUpdatedAt, 300) << uid;
        EXPECT_EQ(c.remoteCreatedAt, 0) << uid;
        EXPECT_EQ(c.remoteUpdatedAt, 0) << uid;
    }
}

// Names just columns that version 1 has as well, so it fits both schemas.
void seedRecords(const AppFile& file)
{
    file.exec({"INSERT INTO collection_records (uid, organisation, collection) VALUES ('rec1', 'org1', 'col1'), "
               "('rec2', 'org1', 'col1')"});
}

} // namespace

TEST(AppMigrationTest, NewFileGetsEveryEntityInListOrderAndVersion2)
{
    test::LogCapture log;
    AppFile file;
    file.open();

    EXPECT_EQ(file.userVersion(), 2);
    std::set<std::string> known;
    // The names of the schema serve as a filter, because sqlite_master also lists what SQLite adds
    // itself, such as the tables behind full-text search.
    for (const auto& e : AppSchema::current().entities)
        known.insert(e.name);
    std::vector<std::string> created;
    // In a new file the rowid of sqlite_master follows the order of creation, which makes the list
    // order visible.
    for (const auto& row : file.select("SELECT name FROM sqlite_master ORDER BY rowid")) {
        if (known.count(row.at(0).toText()))
            created.push_back(row.at(0).toText());
    }
    std::vector<std::string> expected;
    for (const auto& e : AppSchema::current().entities)
        expected.push_back(e.name);
    EXPECT_EQ(created, expected);
    // Has to be adjusted whenever an entity is added to or removed from the schema.
    EXPECT_EQ(created.size(), 104u);
    // Creating a file is neither a migration nor a repair, so nothing may be logged under this
    // prefix.
    for (const auto& line : log.lines())
        EXPECT_FALSE(line.startsWith(QStringLiteral("AppDatabase: "))) << line.toStdString();
}

TEST(AppMigrationTest, ReleasedVersion1TakesTheStepAndKeepsItsData)
{
    AppFile file;
    file.create(test::releasedV1Schema(), 1);
    seedRecords(file);
    test::seedContacts(file);
    file.exec({"INSERT INTO extraction_drafts (uid, organisation, base_values) VALUES ('d1', 'org1', '{}')",
               "INSERT INTO org_types_table (uid) VALUES ('shop')",
               "INSERT INTO units_table (id, org_uid, label) VALUES ('kg', 'shop', 'Kilogram')"});

    test::LogCapture log;
    const auto before = test::nowMillis();
    file.open();
    const auto after = test::nowMillis();

    EXPECT_TRUE(log.contains(QStringLiteral("AppDatabase: Migrating schema version (1 -> 2).")));
    EXPECT_FALSE(log.contains(kRebuildLine.arg(1)));
    EXPECT_EQ(file.userVersion(), 2);
    // Columns 0 and 1 are reviewed and local_rev, 2 to 5 the nullable ones. Records from before
    // the step come out as reviewed, with local_rev 0.
    const auto records = file.select("SELECT reviewed, local_rev, run, conversation, pending_review, dirty_fields "
                                     "FROM collection_records ORDER BY uid");
    ASSERT_EQ(records.size(), 2u);
    for (const auto& r : records) {
        EXPECT_EQ(r.at(0).toInt(), 1);
        EXPECT_EQ(r.at(1).toInt(), 0);
        for (int i = 2; i < 6; ++i)
            EXPECT_TRUE(r.at(i).isNull());
    }
    EXPECT_EQ(file.select("SELECT count(*) FROM supabase_contacts WHERE source = 'user' AND origin_record IS NULL")
                  .front()
                  .at(0)
                  .toInt(),
              6);
    expectResynced(file, before, after);
    EXPECT_FALSE(file.hasTable("extraction_drafts"));
    EXPECT_EQ(file.count("ai_record_changes"), 0);
    // The step leaves the old reference tables' rows as they were.
    EXPECT_EQ(file.count("org_types_table"), 1);
    EXPECT_EQ(file.count("units_table"), 1);
    // Every table, column, default, key and index is what a new file has.
    EXPECT_EQ(file.shape(), freshShape());
}

TEST(AppMigrationTest, StepCreatesVersion2TablesTheOldFileLacked)
{
    // Lacking tables do not make a version-1 file unsuitable for the step: the two records below
    // survive, which a rebuild would not allow.
    SchemaDefinition v1 = test::releasedV1Schema();
    test::removeTable(v1, "currencies");
    test::removeTable(v1, "chat_bridges");
    AppFile file;
    file.create(v1, 1);
    seedRecords(file);

    file.open();

    EXPECT_TRUE(file.hasTable("currencies"));
    EXPECT_TRUE(file.hasTable("chat_bridges"));
    // Created before the open's restore, so the lost table's index comes back too.
    EXPECT_TRUE(file.hasEntity("idx_chat_bridges_space"));
    EXPECT_EQ(file.count("collection_records"), 2);
    EXPECT_EQ(file.shape(), freshShape());
}

// released selects between the two version-1 schemas and has no effect above version 2. withDrafts
// set to false removes extraction_drafts from whichever schema was chosen.
struct RebuildCase
{
    const char* label;
    int version;
    bool released;
    bool withDrafts;
};

class RebuildPathTest : public ::testing::TestWithParam<RebuildCase>
{
};

TEST_P(RebuildPathTest, DropsEverythingButKnownContactTables)
{
    const RebuildCase& c = GetParam();
    SchemaDefinition schema = c.version > 2 ? AppSchema::version2()
                                            : (c.released ? test::releasedV1Schema() : test::preReleaseV1Schema());
    if (!c.withDrafts)
        test::removeTable(schema, "extraction_drafts");
    // Stands for a table the app's schema does not list; the rebuild must drop it by finding it in
    // the file.
    schema.entities.push_back(makeTable("future_table", "futureTable", {{"v", "TEXT", "NULL"}}));
    AppFile file;
    file.create(schema, c.version);
    seedRecords(file);
    test::seedContacts(file);
    file.exec({"INSERT INTO future_table VALUES ('x')", "INSERT INTO app_datas VALUES ('k', 'v', 'text')",
               "INSERT INTO record_search (record_uid, content) VALUES ('rec1', 'hello world')",
               "INSERT INTO org_types_table (uid) VALUES ('shop')",
               "INSERT INTO permission_registry (feature, \"action\", created_at) VALUES ('chat', 'read', 1)"});

    test::LogCapture log;
    const auto before = test::nowMillis();
    file.open();
    const auto after = test::nowMillis();

    EXPECT_TRUE(log.contains(kRebuildLine.arg(c.version))) << c.label;
    EXPECT_EQ(file.userVersion(), 2);
    EXPECT_FALSE(file.hasTable("future_table"));
    EXPECT_FALSE(file.hasTable("extraction_drafts"));
    // A count of 0 shows two things, that the old rows are gone and that the table was created
    // again.
    for (const char* table : {"collection_records", "app_datas", "record_search", "org_types_table", "permission_registry"})
        EXPECT_EQ(file.count(table), 0) << table;
    // The identifiers are compared by count, and expectResynced then requires the six contacts, so
    // both contact tables were kept and not refilled.
    EXPECT_EQ(file.count("supabase_contact_identifiers"), 7);
    expectResynced(file, before, after);
    EXPECT_EQ(file.shape(), freshShape());
}

// Version 1 alone does not earn the step: without extraction_drafts, or without its base_values
// column, the file is rebuilt. The same test of shape applies at -1, where the pre-release file is
// rebuilt and the released one makes the open fail.
INSTANTIATE_TEST_SUITE_P(Versions, RebuildPathTest,
                         ::testing::Values(RebuildCase{"pre-release v1", 1, false, true},
                                           RebuildCase{"v1 without drafts", 1, true, false},
                                           RebuildCase{"v3", 3, true, true},
                                           RebuildCase{"negative, not released", -1, false, true}));

TEST(AppMigrationTest, NegativeVersionOfAReleasedFileFailsTheOpenUnchanged)
{
    AppFile file;
    file.create(test::releasedV1Schema(), -1);
    seedRecords(file);
    const std::string before = file.dump();

    // Written as try and catch because the message is checked too. An exception of another type
    // leaves the test and fails it.
    try {
        file.open();
        FAIL() << "the open succeeded";
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Unknown migration from -1");
    }
    EXPECT_EQ(file.userVersion(), -1);
    // The dump covers version, schema text and rows, so a partial change would show.
    EXPECT_EQ(file.dump(), before);
}

// Dropping a full-text table also removes its internal tables, and SQLite does not let those be
// dropped freely by themselves. The rebuild therefore must not depend on meeting the main table
// first.
TEST(AppMigrationTest, FullTextTableListedAfterItsInternalTablesIsStillDropped)
{
    AppFile file;
    file.create(AppSchema::version2(), 3);
    file.exec({"INSERT INTO record_search (record_uid, content) VALUES ('rec1', 'hello world')",
               // Moves the full-text table's own row behind its internal tables.
               "PRAGMA writable_schema=ON",
               "UPDATE sqlite_master SET rowid = 100000 WHERE name = 'record_search'",
               "PRAGMA writable_schema=OFF"});

    file.open();

    EXPECT_EQ(file.userVersion(), 2);
    EXPECT_EQ(file.count("record_search"), 0);
    // The schema table was edited by hand, so SQLite is asked to confirm that the rebuilt file is
    // consistent.
    EXPECT_EQ(file.select("PRAGMA integrity_check").front().at(0).toText(), "ok");
}

TEST(AppMigrationTest, OpenRestoresMissingIndexesAndTriggersByName)
{
    AppFile file;
    file.open();
    // Two entities are lost, and a third is replaced by an index of the same name on another
    // column, to show that the restore goes by name and does not compare definitions.
    file.exec({"DROP INDEX idx_records_run", "DROP TRIGGER room_search_docs_au", "DROP INDEX idx_records_org_pending",
               "CREATE INDEX idx_records_org_pending ON collection_records (uid)"});

    // Starts after the first open, so the lines counted below come from the second.
    test::LogCapture log;
    file.open();

    EXPECT_TRUE(log.contains(QStringLiteral("AppDatabase: Restored missing idx_records_run.")));
    EXPECT_TRUE(log.contains(QStringLiteral("AppDatabase: Restored missing room_search_docs_au.")));
    EXPECT_TRUE(file.hasEntity("idx_records_run"));
    EXPECT_TRUE(file.hasEntity("room_search_docs_au"));
    // Present under its name, so it stays as it is.
    EXPECT_EQ(file.select("SELECT sql FROM sqlite_master WHERE name = 'idx_records_org_pending'").front().at(0).toText(),
              "CREATE INDEX idx_records_org_pending ON collection_records (uid)");
    EXPECT_EQ(log.count(QStringLiteral("AppDatabase: Restored missing idx_records_org_pending.")), 0);
}

TEST(AppMigrationTest, IndexOfALostTableIsReportedAndTheWalkGoesOn)
{
    AppFile file;
    file.open();
    // Dropping the table takes its index idx_chat_bridges_space with it, so two indexes are
    // missing and just one of them still has a table to go on.
    file.exec({"DROP TABLE chat_bridges", "DROP INDEX idx_extraction_runs_org_pending"});

    test::LogCapture log;
    file.open();

    EXPECT_TRUE(log.contains(QStringLiteral("AppDatabase: Could not restore idx_chat_bridges_space")));
    EXPECT_TRUE(log.contains(QStringLiteral("AppDatabase: Restored missing idx_extraction_runs_org_pending.")));
    // At version 2 the open restores indexes and triggers but not tables, unlike the step from
    // version 1. The failed index is logged and does not fail the open.
    EXPECT_FALSE(file.hasTable("chat_bridges"));
    EXPECT_EQ(file.userVersion(), 2);
}
