/*
 * Opens MatrixDatabase on files in a temporary directory and checks both outcomes of an open. A
 * new file must end up with the full set of tables and indexes and one version row. A file whose
 * user_version is 2 must be refused at each statement, and a plain Connection then reads the same
 * file to show that its contents are still there.
 */
#include "services/database/MatrixDatabase.h"
#include "services/database/schema/MatrixSchema.h"

#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pellum;
using namespace pellum::database;

namespace {

// Compared as a whole with the error's text, so a change of wording on either side fails the test.
// "From 2 to 1" is the stored version followed by the supported one.
const char* kRefusal =
    "MatrixDatabase has no migration from 2 to 1. This database holds Olm identity, megolm sessions and "
    "cross-signing keys — dropping tables here destroys key material and makes every historical encrypted "
    "message permanently undecryptable. Add an additive migration instead.";

std::int64_t count(Connection& c, const std::string& sql)
{
    return test::await(c.select(sql))[0].at(0).toInt();
}

// Sets no hooks, so a Connection made from it skips the version check and can read a refused file.
// The name has to stay "matrix" to reach the file MatrixDatabase uses.
ConnectionOptions plainMatrix(const QString& directory)
{
    ConnectionOptions o;
    o.name = "matrix";
    o.directory = directory;
    return o;
}

} // namespace

TEST(MatrixSchemaTest, NewFileHoldsTheCryptoStoreAndItsVersionRow)
{
    QTemporaryDir dir;
    MatrixDatabase db(dir.path());
    Connection& c = db.connection();
    test::await(c.select("SELECT 1"));

    EXPECT_EQ(count(c, "PRAGMA user_version"), 1);
    EXPECT_EQ(count(c, "PRAGMA foreign_keys"), 0);
    // Ordering by rowid gives the tables in the order they were created, so the list below pins
    // that order as well as the names.
    auto tables = test::await(c.select(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid"));
    std::vector<std::string> names;
    for (const auto& r : tables)
        names.push_back(r.at(0).toText());
    EXPECT_EQ(names, (std::vector<std::string>{"matrix_datas", "kv", "session", "inbound_group_session",
                                               "outbound_group_session", "device", "identity", "tracked_user",
                                               "olm_hash", "key_requests", "room_settings", "direct_withheld_info",
                                               "lease_locks", "received_room_key_bundle",
                                               "room_key_backups_fully_downloaded", "rooms_pending_key_bundle",
                                               "secrets_inbox"}));
    // Indexes that SQLite makes itself for PRIMARY KEY and UNIQUE constraints have a NULL sql
    // column, so only those made by a CREATE INDEX statement count here.
    EXPECT_EQ(count(c, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"), 7);
    EXPECT_EQ(count(c, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql LIKE 'CREATE UNIQUE%'"), 2);

    // typeof and hex tell the exact stored form: one byte 0F, which is 15 as a blob, not the
    // integer 15 or the text "15".
    auto kv = test::await(c.select("SELECT key, typeof(value), hex(value) FROM kv"));
    ASSERT_EQ(kv.size(), 1u);
    EXPECT_EQ(kv[0].at(0).toText(), "version");
    EXPECT_EQ(kv[0].at(1).toText(), "blob");
    EXPECT_EQ(kv[0].at(2).toText(), "0F");

    test::await(db.seedCryptoStoreVersion());
    EXPECT_EQ(count(c, "SELECT count(*) FROM kv"), 1); // insert or replace
    EXPECT_EQ(db.allTables().size(), 17u);
    // The 17 tables plus the 7 explicit indexes counted above.
    EXPECT_EQ(db.allSchemaEntities().size(), 24u);
}

TEST(MatrixSchemaTest, AnyOtherStoredVersionIsRefusedAndNothingChanges)
{
    QTemporaryDir dir;
    {
        MatrixDatabase fresh(dir.path());
        // The file is first created at version 1, then gets a session row that a drop and recreate
        // would lose, then is marked as version 2.
        test::await(fresh.connection().batch({
            {"INSERT INTO session (session_id, sender_key, data) VALUES (X'01', X'02', X'03')", {}},
            {"PRAGMA user_version = 2", {}},
        }));
    }
    MatrixDatabase db(dir.path());
    // The second round shows that a refused open is not remembered as a successful one: the next
    // statement is refused too.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            test::await(db.connection().select("SELECT 1"));
            FAIL() << "a version 2 file was opened";
        } catch (const StateError& e) {
            EXPECT_EQ(std::string(e.what()), kRefusal);
        }
    }
    test::await(db.close());

    Connection inspect(plainMatrix(dir.path()));
    EXPECT_EQ(count(inspect, "PRAGMA user_version"), 2);
    EXPECT_EQ(count(inspect, "SELECT count(*) FROM session"), 1);
    EXPECT_EQ(count(inspect, "SELECT count(*) FROM kv"), 1);
    EXPECT_EQ(count(inspect, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"), 17);
}
