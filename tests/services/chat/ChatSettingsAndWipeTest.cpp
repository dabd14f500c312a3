/*
 * Exercises settings storage, the move of secrets out of the database, the full wipe and the
 * crypto reset against real SQLite files. Rows are planted with raw SQL, through the core for the
 * chat tables and through the program's own connection for the matrix tables, then one operation
 * runs and the result is read back by counting rows. Secrets end up in the fixture's in-memory
 * map, which the settings object and the assertions share, so a test can see both sides of a move.
 */
#include "services/chat/data/tables/ChatSettingsDataAccess.h"
#include "services/chat/data/tables/ChatStoreWipe.h"
#include "tests/services/chat/ChatStoreFixture.h"

#include "core/errors/Errors.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace pellum::test {
namespace {

using namespace chat;

class ChatSettingsAndWipeTest : public ChatStoreTest
{
protected:
    void SetUp() override
    {
        // The base call has to come first, because it creates the matrix database and the write
        // turn that the next line dereferences.
        ChatStoreTest::SetUp();
        settings = std::make_unique<ChatSettingsDataAccess>(matrix->connection(), *turn, secrets);
    }

    //! Every byte of matrix.sqlite and its log.
    QByteArray matrixFileBytes() const
    {
        // A committed row may sit in the write-ahead log alone until a checkpoint, so the main
        // file by itself proves nothing. A file that can't be opened adds no bytes.
        QByteArray all;
        for (const auto& name : {QStringLiteral("matrix.sqlite"), QStringLiteral("matrix.sqlite-wal")}) {
            QFile f(QDir(dir.path()).filePath(name));
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }

    // As a derived member it is destroyed before the base fixture's databases, turn and secret
    // map.
    std::unique_ptr<ChatSettingsDataAccess> settings;
};

TEST_F(ChatSettingsAndWipeTest, SettingsAreTypedRowsAndSecretsStayOutOfTheTable)
{
    await(settings->setText("user_id", QString("@me:hs")));
    // The second write to the same key has to replace the first, which the row count of 1 below
    // confirms.
    await(settings->setText("user_id", QString("@me2:hs")));
    await(settings->setFlag("recovery_key_needs_confirmation", true));
    EXPECT_EQ(await(settings->text("user_id")), QString("@me2:hs"));
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM matrix_datas WHERE key = 'user_id'"), 1);
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM matrix_datas WHERE value_type = 'bool'"), 1);
    // Changes the stored spelling behind the accessor's back, to show that reading a flag does not
    // depend on lower case.
    await(matrix->connection().execute("UPDATE matrix_datas SET value = 'TRUE' WHERE value_type = 'bool'"));
    EXPECT_EQ(await(settings->flag("recovery_key_needs_confirmation")), true);
    await(settings->setText("user_id", std::nullopt));
    EXPECT_FALSE(await(settings->text("user_id")));

    // Secret keys are refused by the plain setter, so a token can't slip into the table by that
    // way.
    EXPECT_THROW(await(settings->setText("access_token", QString("t"))), ArgumentError);
    await(settings->setSecret("access_token", QString("tok")));
    EXPECT_EQ(secrets.values.at("access_token"), "tok");
    // The one row left is the bool flag: user_id was cleared with nullopt, and access_token went
    // to the secret map.
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM matrix_datas"), 1);
    await(settings->setSecret("access_token", std::nullopt));
    EXPECT_EQ(secrets.values.count("access_token"), 0u);
}

TEST_F(ChatSettingsAndWipeTest, OldSecretRowsMoveToTheSecretStoreAndLeaveNoTrace)
{
    // Plain ASCII, so its bytes are the same in the database file and a raw byte search finds it.
    const QByteArray token = "syt_SECRET_TOKEN_4711_abcdefghijkl";
    await(matrix->connection().execute("INSERT INTO matrix_datas VALUES ('access_token', ?, 'text'), ('recovery_key', 'EsTk rec', 'text'),"
                                       " ('device_id', 'DEV', 'text')",
                                       {database::Value(QString::fromLatin1(token))}));
    // Without this check the search after the migration could pass just because the token had not
    // reached the disk.
    ASSERT_TRUE(matrixFileBytes().contains(token)) << "the premise: the token is in the files";
    // The result counts the moved rows: access_token and recovery_key make 2, while device_id is
    // no secret and stays as the single row counted below.
    EXPECT_EQ(await(settings->migrateSecrets()), 2);
    EXPECT_EQ(secrets.values.at("access_token"), QString::fromLatin1(token));
    EXPECT_EQ(secrets.values.at("recovery_key"), "EsTk rec");
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM matrix_datas"), 1);
    // A plain DELETE in SQLite can leave old content in free space, and the log can hold earlier
    // page images, so both places have to be cleared.
    EXPECT_FALSE(matrixFileBytes().contains(token)) << "secure_delete and the checkpoint leave no copy";
    // A second run finds nothing to move, so migrating again does no harm to the values already
    // stored.
    EXPECT_EQ(await(settings->migrateSecrets()), 0);
}

TEST_F(ChatSettingsAndWipeTest, ASecretStoreThatFailsKeepsTheRow)
{
    await(matrix->connection().execute("INSERT INTO matrix_datas VALUES ('recovery_key', 'rk', 'text')"));
    secrets.failWrites = true;
    // The store's error reaches the caller, and the row survives it. The secret must be stored
    // before its row is deleted, or a locked store would lose the recovery key.
    EXPECT_THROW(await(settings->migrateSecrets()), BackendError);
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM matrix_datas"), 1);
}

TEST_F(ChatSettingsAndWipeTest, AWipeEmptiesEveryChatTableIncludingOrphanIdentifiers)
{
    // The core's handle does not enforce foreign keys: it can leave identifiers behind.
    coreWrites("INSERT INTO chat_rooms (room_id) VALUES ('!a');"
               "INSERT INTO chat_room_members (room_id, user_id) VALUES ('!a', '@b');"
               "INSERT INTO chat_room_member_identifiers VALUES ('!a', '@b', 'tel', '+1'), ('!gone', '@x', 'tel', '+2');"
               "INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status, reply_to_id)"
               " VALUES ('$1', '!a', '@b', '', 'text', 0, 'sent', '$0');"
               "INSERT INTO chat_bridges (id, network) VALUES ('L', 'whatsapp');"
               "INSERT INTO chat_sync_states VALUES ('since', 's', 'text');"
               "INSERT INTO message_search VALUES ('$1', '!a', '0', '@b', 'hello');"
               "INSERT INTO room_search_docs (room_mxid, source, searchable_content) VALUES ('!a', 'room', 'Alpha');"
               "INSERT INTO chat_gap_infos (room_id, direction, from_token) VALUES ('!a', 'b', 't')");
    await(matrix->connection().execute("INSERT INTO matrix_datas VALUES ('user_id', '@me', 'text')"));
    await(matrix->connection().execute("INSERT INTO session VALUES (x'01', x'02', x'03')"));
    secrets.values["access_token"] = "tok";
    secrets.values["recovery_key"] = "rk";

    await(ChatStoreWipe::wipe(app->connection(), matrix->connection(), *turn, *settings));

    // The names come from the wipe's own list, so this loop checks the tables that the list
    // contains.
    for (const auto& table : ChatStoreWipe::appTables())
        EXPECT_EQ(count(app->connection(), "SELECT COUNT(*) FROM \"" + table + "\""), 0) << table;
    // MATCH goes through the full-text index itself, so an entry left behind for Alpha would show
    // up even with the documents table empty.
    EXPECT_EQ(count(app->connection(), "SELECT COUNT(*) FROM room_search_fts WHERE room_search_fts MATCH '\"Alpha\"'"), 0);
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM matrix_datas"), 0);
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM session"), 0);
    // The version row has to be present after the wipe, although the other matrix tables checked
    // here end up empty.
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM kv WHERE key = 'version' AND value = x'0F'"), 1);
    EXPECT_TRUE(secrets.values.empty());
    // Nested runs pass through without raising the counter, and the planted rows did not go
    // through this turn object, so 1 means the wipe took a single outer turn.
    EXPECT_EQ(turn->turnsTaken, 1) << "one write turn for the whole wipe";
    // The tables stay, and the gap sequence goes on.
    coreWrites("INSERT INTO chat_gap_infos (room_id, direction, from_token) VALUES ('!a', 'b', 't')");
    // Here count() reads an id, not a number of rows. The first gap got id 1 before the wipe; a
    // restarted sequence would hand out 1 again instead of 2.
    EXPECT_EQ(count(app->connection(), "SELECT id FROM chat_gap_infos"), 2);
}

TEST_F(ChatSettingsAndWipeTest, ACryptoResetKeepsTheSettingsAndRestoresTheLayout)
{
    await(matrix->connection().execute("INSERT INTO matrix_datas VALUES ('user_id', '@me', 'text')"));
    await(matrix->connection().execute("INSERT INTO lease_locks (key, holder, expiration) VALUES ('k', 'h', 1.5)"));
    await(matrix->connection().execute("INSERT INTO kv VALUES ('other', x'01')"));
    await(ChatStoreWipe::resetCryptoStore(matrix->connection(), *turn));
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM matrix_datas"), 1);
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM lease_locks"), 0);
    // The row 'other' was added above, yet a single kv row may remain after the reset.
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM kv"), 1);
    // Indexes that SQLite makes by itself for UNIQUE and PRIMARY KEY have a NULL sql column, so
    // the 7 are those made by CREATE INDEX.
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"), 7);
    await(matrix->connection().execute("INSERT INTO lease_locks (key, holder, expiration) VALUES ('k', 'h', 1.5)"));
    // The insert leaves generation out, so the 1 must come from the table's definition, which
    // shows that the layout works again and not just that the table exists.
    EXPECT_EQ(count(matrix->connection(), "SELECT generation FROM lease_locks"), 1);
}

} // namespace
} // namespace pellum::test
