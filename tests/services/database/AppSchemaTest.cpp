/*
 * Checks the version 2 schema from two sides, as the description held by AppSchema and as the
 * SQLite file that AppDatabase creates from it, against one list of names in creation order. The
 * later tests write rows to that file to see what the declarations do at run time: unique and
 * foreign keys, defaults, cascades, and the triggers that keep the full-text index in step with
 * its table. Each test works on a new file in its own temporary directory. A change to the schema
 * therefore has to be made in the description, the name list and the counts together.
 */
#include "services/database/AppDatabase.h"
#include "services/database/DatabaseError.h"
#include "services/database/schema/AppSchema.h"

#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace pellum;
using namespace pellum::database;

namespace {

// The stored format of version 2, in creation order, written out independently of the
// schema description.
const std::vector<std::string> kExpectedOrder = {
    "record_search", "message_search", "room_search_docs", "room_search_fts", "room_search_docs_ai",
    "room_search_docs_ad", "room_search_docs_au", "idx_room_search_docs_room", "idx_room_search_docs_source",
    "app_datas", "chat_bridges", "chat_events", "chat_reactions", "chat_gap_infos", "chat_invites",
    "chat_pending_operations", "chat_room_members", "chat_room_member_identifiers", "chat_room_power_levels",
    "chat_room_specs", "chat_rooms", "chat_space_relations", "chat_sync_states", "chat_users", "dorvik_datas",
    "dorvik_media_readings", "supabase_contacts", "supabase_contact_identifiers", "phonebook_contacts",
    "phonebook_contact_identifiers", "matrix_contacts", "matrix_contact_identifiers", "currencies",
    "collection_datas", "organisations", "collections", "collection_schema_fields", "collection_records",
    "collection_record_field_values", "extraction_runs", "ai_record_changes", "extraction_coverage",
    "extraction_room_states", "extraction_agents", "upload_queues", "users", "organisation_users",
    "organisation_invites", "unit_types", "units", "country_info_legacy_table", "users_table", "user_orgs_table",
    "plans", "plan_items", "org_subscriptions", "org_types_table", "dynamic_fields_table", "inventory_types_table",
    "filters_table", "units_table", "permission_registry", "roles", "role_permissions", "idx_chat_bridges_space",
    "idx_chat_events_txn", "idx_chat_events_room_ts", "idx_chat_events_room_session",
    "idx_chat_room_members_room_updated", "idx_crmi_lookup", "idx_chat_rooms_list", "idx_chat_space_relations_child",
    "idx_supabase_contacts_org", "idx_supabase_contacts_sync", "idx_supabase_contacts_org_name",
    "idx_supabase_contact_ids_contact", "idx_supabase_contact_ids_lookup", "idx_supabase_contact_ids_value",
    "idx_phonebook_contacts_device", "idx_phonebook_contacts_name", "idx_phonebook_contact_ids_contact",
    "idx_phonebook_contact_ids_lookup", "idx_phonebook_contact_ids_value", "idx_matrix_contacts_bridge",
    "idx_matrix_contacts_name", "idx_matrix_contact_ids_contact", "idx_matrix_contact_ids_lookup",
    "idx_matrix_contact_ids_value", "idx_records_org_type_deleted", "idx_records_org_pending", "idx_records_review",
    "idx_records_run", "idx_records_conversation", "idx_records_org_pending_review", "idx_record_data_string",
    "idx_record_data_number", "idx_record_data_date", "idx_record_data_location", "idx_extraction_runs_org_pending",
    "idx_ai_record_changes_org_status", "idx_ai_record_changes_conversation", "idx_ai_record_changes_org_pending",
    "idx_extraction_coverage_room_collection", "idx_extraction_room_states_pair"};

// m_dir is declared before m_db, so the database is destroyed first and its file is closed before
// the directory is removed.
class AppSchemaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db = std::make_unique<AppDatabase>(m_dir.path());
        // The connection opens its file at the first statement, so this makes the schema exist
        // before the test body starts and lets a failure to create it show up here.
        test::await(db().select("SELECT 1"));
    }

    Connection& db() { return m_db->connection(); }
    std::int64_t count(const std::string& sql, std::vector<Value> args = {})
    {
        return test::await(db().select(sql, std::move(args)))[0].at(0).toInt();
    }
    // Returns the rowids of the matching index entries in ascending order. The term is bound as a
    // value but is still read as an FTS5 query expression, so plain words are what to pass.
    std::vector<std::int64_t> roomMatches(const std::string& term)
    {
        std::vector<std::int64_t> ids;
        for (const auto& r : test::await(db().select(
                 "SELECT rowid FROM room_search_fts WHERE room_search_fts MATCH ? ORDER BY rowid", {term})))
            ids.push_back(r.at(0).toInt());
        return ids;
    }
    //! FTS5's own consistency check of the index against room_search_docs.
    bool roomIndexConsistent()
    {
        try {
            // This is a command to FTS5, not a stored row: the column named after the table
            // carries the command, and rank 1 makes it compare the index with the content table
            // too. A mismatch fails the statement and so arrives as a DatabaseError.
            test::await(db().execute("INSERT INTO room_search_fts (room_search_fts, rank) VALUES ('integrity-check', 1)"));
            return true;
        } catch (const DatabaseError&) {
            return false;
        }
    }

    QTemporaryDir m_dir;
    std::unique_ptr<AppDatabase> m_db;
};

} // namespace

TEST_F(AppSchemaTest, DescriptionHoldsTheEntitiesInTheirFixedOrder)
{
    const auto& entities = AppSchema::version2().entities;
    std::vector<std::string> names;
    int tables = 0, virtualTables = 0, triggers = 0, indexes = 0;
    for (const auto& e : entities) {
        names.push_back(e.name);
        // Each comparison adds 0 or 1, so one pass yields the four counts. They sum to 56 + 3 + 3
        // + 42 = 104, the length of the name list.
        tables += e.kind == SchemaEntity::Kind::Table;
        virtualTables += e.kind == SchemaEntity::Kind::VirtualTable;
        triggers += e.kind == SchemaEntity::Kind::Trigger;
        indexes += e.kind == SchemaEntity::Kind::Index;
    }
    EXPECT_EQ(names, kExpectedOrder);
    EXPECT_EQ(tables, 56);
    EXPECT_EQ(virtualTables, 3);
    EXPECT_EQ(triggers, 3);
    EXPECT_EQ(indexes, 42);
    // The 56 ordinary and the 3 virtual tables together.
    EXPECT_EQ(m_db->allTables().size(), 59u);
    // The result of find() is dereferenced without a check, so a renamed entity has to be renamed
    // here as well.
    EXPECT_EQ(AppSchema::version2().find("idx_chat_events_room_ts")->createSql(),
              "CREATE INDEX idx_chat_events_room_ts ON chat_events (room_id, server_ts)");
    EXPECT_EQ(AppSchema::version2().find("idx_crmi_lookup")->accessor, "idxCrmiLookup");
    // The virtual table's statement is compared character for character, including the doubled
    // spaces and the closing semicolon. UNINDEXED columns are stored and can be read back but are
    // not searched.
    EXPECT_EQ(AppSchema::version2().find("message_search")->createSql(),
              "CREATE VIRTUAL TABLE IF NOT EXISTS message_search USING fts5(event_id  UNINDEXED, room_id   UNINDEXED, "
              "server_ts UNINDEXED, sender    UNINDEXED, content, tokenize='trigram');");
}

TEST_F(AppSchemaTest, NewFileHoldsExactlyTheSchemaAtVersionTwo)
{
    EXPECT_EQ(count("PRAGMA user_version"), 2);
    // SQLite keeps this setting per connection, not in the file. A plain Connection leaves it at
    // 0, as ConnectionTest expects, so here it shows that AppDatabase turned it on.
    EXPECT_EQ(count("PRAGMA foreign_keys"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
                    "AND name NOT LIKE 'sqlite_%'"),
              56);
    EXPECT_EQ(count("SELECT count(*) FROM pragma_table_list WHERE schema = 'main' AND type = 'virtual'"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), 3);
    // Indexes that SQLite makes itself for PRIMARY KEY and UNIQUE constraints have a NULL sql
    // column; without this filter they would raise the count.
    EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"), 42);

    // Creation order, with FTS5's shadow tables, sqlite_sequence and automatic indexes left out.
    auto rows = test::await(db().select(
        "SELECT m.name FROM sqlite_master AS m LEFT JOIN pragma_table_list AS t ON t.schema = 'main' AND t.name = m.name "
        "WHERE m.name NOT LIKE 'sqlite_%' AND (t.type IS NULL OR t.type <> 'shadow') ORDER BY m.rowid"));
    std::vector<std::string> names;
    for (const auto& r : rows)
        names.push_back(r.at(0).toText());
    EXPECT_EQ(names, kExpectedOrder);
}

TEST_F(AppSchemaTest, OnlyTheRoomStatePairIndexIsUnique)
{
    // Automatic indexes cannot match, because their sql is NULL, so this finds the indexes
    // declared with CREATE UNIQUE INDEX.
    auto rows = test::await(db().select("SELECT name FROM sqlite_master WHERE type = 'index' AND sql LIKE 'CREATE UNIQUE%'"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at(0).toText(), "idx_extraction_room_states_pair");

    // The states inserted below refer to these rows, and foreign keys are on, so the organisation
    // has to come first and then its collections.
    test::await(db().batch({
        {"INSERT INTO organisations (id, uid, name, country, superadmin_uid) VALUES (1, 'org', 'Org', 'DE', 'u1')", {}},
        {"INSERT INTO collections (uid, organisation, prefix, name, description) VALUES (?, 'org', 'P', 'C', '')", {"c1"}},
        {"INSERT INTO collections (uid, organisation, prefix, name, description) VALUES (?, 'org', 'P', 'C', '')", {"c2"}},
    }));
    const std::string insert =
        "INSERT INTO extraction_room_states (uid, organisation, room_id, collection) VALUES (?, 'org', ?, ?)";
    test::await(db().execute(insert, {"s1", "!room", "c1"}));
    test::await(db().execute(insert, {"s2", "!room", "c2"})); // same room, other collection
    // A try block instead of EXPECT_THROW, because the code of the error matters: 2067 is 8 * 256
    // + 19, a constraint failure (19) of the unique kind. A foreign key failure would also throw,
    // but with another code.
    try {
        test::await(db().execute(insert, {"s3", "!room", "c1"}));
        FAIL() << "second state for one room and collection accepted";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.extendedCode(), 2067); // SQLITE_CONSTRAINT_UNIQUE
    }
    // Foreign keys are enforced on this file.
    EXPECT_THROW(test::await(db().execute(insert, {"s4", "!room", "no-such-collection"})), DatabaseError);
}

TEST_F(AppSchemaTest, RoomSearchFollowsInsertUpdateAndDeleteWithEitherRecursiveTriggerSetting)
{
    for (int recursive : {0, 1}) {
        SCOPED_TRACE("recursive_triggers = " + std::to_string(recursive));
        // Emptying the table gives both rounds the same start, so the same key can be inserted
        // again.
        test::await(db().execute("DELETE FROM room_search_docs"));
        test::await(db().execute("PRAGMA recursive_triggers = " + std::to_string(recursive)));
        ASSERT_EQ(count("PRAGMA recursive_triggers"), recursive);

        auto id = test::await(db().execute(
                                  "INSERT INTO room_search_docs (room_mxid, source, searchable_content) VALUES (?, ?, ?)",
                                  {"!a:x", "room", "Weekend hiking group"}))
                      .lastInsertRowId;
        // The index entry carries the same rowid as the document, which is what lets a search hit
        // lead back to its row.
        EXPECT_EQ(roomMatches("hiking"), std::vector<std::int64_t>{id});

        test::await(db().execute("UPDATE room_search_docs SET searchable_content = ? WHERE doc_id = ?",
                                 {"Office lunch", id}));
        // An update has to take the old words out of the index as well as add the new ones, so
        // both are checked.
        EXPECT_TRUE(roomMatches("hiking").empty());
        EXPECT_EQ(roomMatches("lunch"), std::vector<std::int64_t>{id});

        // An upsert on the unique key goes through the update trigger.
        test::await(db().execute(
            "INSERT INTO room_search_docs (room_mxid, source, searchable_content) VALUES (?, ?, ?) "
            "ON CONFLICT (room_mxid, member_mxid, source, contact_id) DO UPDATE SET searchable_content = "
            "excluded.searchable_content",
            {"!a:x", "room", "Climbing crew"}));
        // The new text sits under the old id, so the row was updated and not added. The insert
        // leaves out member_mxid and contact_id, yet it conflicts. NULLs count as distinct in a
        // unique key, so these two columns must default to something other than NULL for the
        // upsert to work.
        EXPECT_TRUE(roomMatches("lunch").empty());
        EXPECT_EQ(roomMatches("climbing"), std::vector<std::int64_t>{id});
        EXPECT_TRUE(roomIndexConsistent());

        test::await(db().execute("DELETE FROM room_search_docs WHERE doc_id = ?", {id}));
        EXPECT_TRUE(roomMatches("climbing").empty());
        EXPECT_TRUE(roomIndexConsistent());
    }
}

TEST_F(AppSchemaTest, ReplaceIntoRoomSearchDocsNeedsRecursiveTriggers)
{
    // INSERT OR REPLACE removes the old row without firing the delete trigger unless
    // recursive triggers are on; writers of this table must upsert instead.
    for (int recursive : {1, 0}) {
        // The round with 0 has to stay last: it leaves an entry in the index whose row is gone,
        // and the consistency check at the start of a following round would fail on it.
        SCOPED_TRACE("recursive_triggers = " + std::to_string(recursive));
        test::await(db().execute("PRAGMA recursive_triggers = " + std::to_string(recursive)));
        test::await(db().execute("DELETE FROM room_search_docs"));
        ASSERT_TRUE(roomIndexConsistent());
        const std::string replace =
            "INSERT OR REPLACE INTO room_search_docs (room_mxid, source, searchable_content) VALUES ('!b:x', 'room', ?)";
        test::await(db().execute(replace, {"first text"}));
        // Same room and source as the insert before, so this one replaces that row.
        test::await(db().execute(replace, {"second text"}));
        // With the setting at 0, the words of "first text" stay in the index although their row
        // was removed, so the check must fail; with 1 the delete trigger has cleared them.
        EXPECT_EQ(roomIndexConsistent(), recursive == 1);
    }
}

TEST_F(AppSchemaTest, RecordSearchMatchesContentButNeverTheRecordUid)
{
    test::await(db().execute("INSERT INTO record_search (record_uid, content) VALUES (?, ?)",
                             {"uid-zebra-1234", "REF-7 blue bicycle"}));
    // The inner double quotes are part of the bound value and make it an FTS5 phrase, so
    // characters such as a hyphen would not be read as query syntax.
    EXPECT_EQ(count("SELECT count(*) FROM record_search WHERE record_search MATCH ?", {"\"bicycle\""}), 1);
    // "zebra" occurs in the uid alone, so no hit means that column is not searched.
    EXPECT_EQ(count("SELECT count(*) FROM record_search WHERE record_search MATCH ?", {"\"zebra\""}), 0);
    // "icyc" lies in the middle of "bicycle". The uid cannot be searched for but can be selected,
    // and that is how a hit leads to its record.
    auto rows = test::await(db().select(
        "SELECT record_uid, bm25(record_search) FROM record_search WHERE record_search MATCH ?", {"\"icyc\""}));
    ASSERT_EQ(rows.size(), 1u); // trigram: any run of three or more characters
    EXPECT_EQ(rows[0].at(0).toText(), "uid-zebra-1234");
}

TEST_F(AppSchemaTest, ColumnDefaultsOfTheDescriptionReachTheFile)
{
    // Gives the key alone, so what is read back below comes from the column defaults, or is NULL
    // where there is none.
    test::await(db().execute("INSERT INTO chat_rooms (room_id) VALUES ('!r')"));
    auto room = test::await(db().select("SELECT * FROM chat_rooms"))[0];
    EXPECT_EQ(room.at("membership_state").toText(), "join");
    EXPECT_EQ(room.at("last_activity").toInt(), 0);
    EXPECT_TRUE(room.at("name").isNull());
    // A constraint on the column rejects 2. The room inserted above is needed for this, because an
    // UPDATE that touches no rows would not fail.
    EXPECT_THROW(test::await(db().execute("UPDATE chat_rooms SET is_pinned = 2")), DatabaseError);

    test::await(db().execute("INSERT INTO chat_bridges (id, network) VALUES ('b', 'whatsapp')"));
    auto bridge = test::await(db().select("SELECT state, sync_status, created_at FROM chat_bridges"))[0];
    EXPECT_EQ(bridge.at(0).toText(), "CONNECTED");
    EXPECT_EQ(bridge.at(1).toText(), "SYNCING");
    EXPECT_EQ(bridge.at(2).toInt() % 1000, 0); // whole seconds, in milliseconds

    // Parents come before children: organisation, collection, record and schema field, and last
    // the value that points to both. The column name index is an SQL keyword and so needs its
    // quotes.
    test::await(db().batch({
        {"INSERT INTO organisations (id, uid, name, country, superadmin_uid) VALUES (1, 'org', 'O', 'DE', 'u')", {}},
        {"INSERT INTO collections (uid, organisation, prefix, name, description) VALUES ('c', 'org', 'P', 'C', '')", {}},
        {"INSERT INTO collection_records (uid, organisation, collection) VALUES ('r', 'org', 'c')", {}},
        {"INSERT INTO collection_schema_fields (uid, collection, \"index\", name, type) VALUES ('f', 'c', 0, 'F', 'location')", {}},
        {"INSERT INTO collection_record_field_values (entity, field, json) VALUES ('r', 'f', ?)",
         {R"({"latitude": 52.5, "longitude": 13.4})"}},
    }));
    // The insert named entity, field and json but neither of these columns; their values 52.5 and
    // 13.4 are taken from the JSON text.
    auto value = test::await(db().select("SELECT latitude, longitude FROM collection_record_field_values"))[0];
    EXPECT_DOUBLE_EQ(value.at(0).toReal(), 52.5);
    EXPECT_DOUBLE_EQ(value.at(1).toReal(), 13.4);
    // The record was inserted with its uid, organisation and collection, so these three values are
    // defaults.
    auto record = test::await(db().select("SELECT reviewed, chats, local_rev FROM collection_records"))[0];
    EXPECT_EQ(record.at(0).toInt(), 1);
    EXPECT_EQ(record.at(1).toText(), "[]");
    EXPECT_EQ(record.at(2).toInt(), 0);

    // Deleting the workspace cascades to what hangs off it.
    test::await(db().execute("DELETE FROM organisations"));
    // The value row does not name the organisation itself; it goes because the delete passes down
    // through collection and record. This depends on foreign keys being enforced on the
    // connection.
    EXPECT_EQ(count("SELECT count(*) FROM collection_record_field_values"), 0);
}
