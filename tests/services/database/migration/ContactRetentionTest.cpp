/*
 * Checks which contact data survives when a file is rebuilt because its stored version is 3. A
 * case edits the version-2 schema, writes and seeds a file with it, opens that file through the
 * app's hooks and then counts the rows left. Contacts and their identifiers are judged separately,
 * but identifiers are also lost when the contacts table is dropped. For surviving contacts the
 * test goes on to the source column and the sync state.
 */
#include "services/database/schema/AppSchema.h"

#include "tests/services/database/migration/MigrationFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace pellum;
using namespace pellum::database;
using pellum::test::AppFile;

namespace {

struct ShapeCase
{
    const char* label;
    std::vector<std::string> contactColumnsRemoved;
    std::vector<ColumnDef> contactColumnsAdded;
    std::vector<ColumnDef> identifierColumnsAdded;
    bool contactsKept;
    bool identifiersKept;
};

class ContactRetentionTest : public ::testing::TestWithParam<ShapeCase>
{
};

} // namespace

TEST_P(ContactRetentionTest, KeepsContactTablesOnlyInTheirKnownShape)
{
    const ShapeCase& c = GetParam();
    SchemaDefinition schema = AppSchema::version2();
    test::removeColumns(schema, "supabase_contacts", c.contactColumnsRemoved);
    for (const auto& column : c.contactColumnsAdded)
        test::addColumn(schema, "supabase_contacts", column);
    for (const auto& column : c.identifierColumnsAdded)
        test::addColumn(schema, "supabase_contact_identifiers", column);
    AppFile file;
    // Version 3 is above the current 2, which sends the open down the rebuild path whatever the
    // schema looks like.
    file.create(schema, 3);
    test::seedContacts(file);
    // An index the schema does not know. It must disappear even where its table is kept.
    file.exec({"CREATE INDEX idx_by_hand ON supabase_contacts (remote_id)"});
    // True when the case leaves "source" in place, that is, when the name is not found among the
    // removed columns.
    const bool hadSource = std::find(c.contactColumnsRemoved.begin(), c.contactColumnsRemoved.end(), "source")
        == c.contactColumnsRemoved.end();
    // The UPDATE names the column, so it would fail on a file created without it.
    if (hadSource)
        file.exec({"UPDATE supabase_contacts SET source = 'phonebook' WHERE uid = 'marked'"});

    file.open();

    // A dropped table is created again empty, hence 0 rows and not a missing table.
    EXPECT_EQ(file.count("supabase_contacts"), c.contactsKept ? 6 : 0) << c.label;
    EXPECT_EQ(file.count("supabase_contact_identifiers"), c.identifiersKept ? 7 : 0) << c.label;
    EXPECT_FALSE(file.hasEntity("idx_by_hand")) << c.label;
    for (const char* index : {"idx_supabase_contacts_org", "idx_supabase_contacts_sync", "idx_supabase_contacts_org_name",
                              "idx_supabase_contact_ids_contact", "idx_supabase_contact_ids_lookup"})
        EXPECT_TRUE(file.hasEntity(index)) << index;
    if (!c.contactsKept)
        return;
    const auto rows = file.select("SELECT uid, source, origin_record FROM supabase_contacts ORDER BY id");
    for (const auto& row : rows) {
        // Just the "marked" row was given "phonebook". It keeps that if the column existed before
        // the open; the other rows, and "marked" too where the column was missing, read "user".
        const bool keepsOwnSource = hadSource && row.at(0).toText() == "marked";
        EXPECT_EQ(row.at(1).toText(), keepsOwnSource ? "phonebook" : "user") << c.label;
        EXPECT_TRUE(row.at(2).isNull());
    }
    const auto states = test::contactStates(file);
    if (c.identifiersKept) {
        EXPECT_EQ(states.at("marked").needsSync, 1) << c.label;
        EXPECT_EQ(states.at("unbacked").remoteCreatedAt, 0) << c.label;
        return;
    }
    // No identifiers survived, so nobody is marked and every unchanged contact is zeroed.
    for (const auto& [uid, state] : states) {
        // "pending" was seeded with needs_sync 1, so the resync leaves its 100 and 200 alone even
        // without identifiers.
        const bool pending = uid == "pending";
        EXPECT_EQ(state.needsSync, pending ? 1 : 0) << uid;
        EXPECT_EQ(state.remoteCreatedAt, pending ? 100 : 0) << uid;
        EXPECT_EQ(state.remoteUpdatedAt, pending ? 200 : 0) << uid;
        EXPECT_EQ(state.localUpdatedAt, 300) << uid;
    }
}

// A missing source or origin_record still counts as a known shape, but one extra or one missing
// other column does not. In the "one column more" case the identifiers go as well, although their
// own shape is unchanged.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ContactRetentionTest,
    ::testing::Values(
        ShapeCase{"version-2 shape", {}, {}, {}, true, true},
        ShapeCase{"without the version-2 columns", {"source", "origin_record"}, {}, {}, true, true},
        ShapeCase{"source but no origin_record", {"origin_record"}, {}, {}, true, true},
        ShapeCase{"one column more", {}, {{"nickname", "TEXT", "NULL"}}, {}, false, false},
        ShapeCase{"one column fewer", {"description"}, {}, {}, false, false},
        ShapeCase{"identifiers in another shape", {}, {}, {{"label", "TEXT", "NULL"}}, true, false}));
