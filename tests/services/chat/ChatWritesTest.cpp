// The program's own writes into rows the core wrote: only the columns it owns change.
#include "services/chat/data/tables/ChatEventWriteDataAccess.h"
#include "services/chat/data/tables/ChatRoomWriteDataAccess.h"
#include "services/database/DatabaseError.h"
#include "tests/services/chat/ChatStoreFixture.h"

#include "corelink/NativeCoreApi.h"
#include "core/async/Async.h"
#include "native/varnel_core/VarnelCoreTestControl.h"

#include <QtCore/QTimeZone>

namespace pellum::test {
namespace {

using namespace chat;

QDateTime utc(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Runs detached, after the listener that started it has returned, so everything behind the
// pointers must outlive it. The event count is stored last: a caller that sees it set can rely on
// the name being set too. A missing room gives an empty name, not nullopt.
Future<void> readBack(ChatRoomWriteDataAccess* rooms, database::Connection* app, std::optional<QString>* name,
                      std::optional<std::int64_t>* events)
{
    Future<std::optional<ChatRoomRow>> room = rooms->byId("!a");
    const auto row = co_await room;
    *name = row ? row->name.value_or(QString()) : QString();
    Future<database::Rows> n = app->select("SELECT COUNT(*) FROM chat_events");
    *events = (co_await n)[0].at(0).toInt();
}

class ChatWritesTest : public ChatStoreTest
{
protected:
    void SetUp() override
    {
        ChatStoreTest::SetUp();
        // Both accessors share the program's connection and the one write turn, which exist once
        // the base SetUp has run.
        events = std::make_unique<ChatEventWriteDataAccess>(app->connection(), *turn);
        rooms = std::make_unique<ChatRoomWriteDataAccess>(app->connection(), *turn);
    }
    std::unique_ptr<ChatEventWriteDataAccess> events;
    std::unique_ptr<ChatRoomWriteDataAccess> rooms;
};

// The reply target does not exist, and the row also fills columns such as session_id and
// encrypted_payload that an update by the program must leave alone.
const char* kReplyToUnknown =
    "INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status, reply_to_id,"
    " session_id, encrypted_payload, metadata, received_ts) VALUES ('$reply', '!a', '@b', 'see above', 'file', 10,"
    " 'sent', '$not-here', 'S1', 'cipher', '{\"utd_pending\":true}', 99)";

TEST_F(ChatWritesTest, AReplyToAnUnknownEventCanBeUpdated)
{
    coreWrites(kReplyToUnknown);
    // The premise: a whole-row rewrite of this row is refused under foreign keys.
    EXPECT_THROW(await(app->connection().execute("INSERT OR REPLACE INTO chat_events SELECT * FROM chat_events")),
                 database::DatabaseError);

    // Has to add its key to the stored JSON object and touch no other column, since rewriting the
    // whole row would fail as shown above.
    EXPECT_TRUE(await(events->setLocalPath("$reply", "/downloads/a.pdf")));
    const auto row = await(events->byId("$reply"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->metadata->value("localPath").toString(), "/downloads/a.pdf");
    EXPECT_TRUE(row->metadata->value("utd_pending").toBool()) << "the core's key stays";
    EXPECT_EQ(row->replyToId, QString("$not-here"));
    EXPECT_EQ(row->sessionId, QString("S1"));
    EXPECT_EQ(row->encryptedPayload, QString("cipher"));
    // received_ts holds seconds: the stored 99 comes back as 99 seconds after the epoch.
    EXPECT_EQ(row->receivedTs->toSecsSinceEpoch(), 99);

    // The companion carries just the columns that were set. The id picks the row; content and
    // isEdited are the values to change.
    ChatEventsCompanion edit;
    edit.set(&ChatEventRow::id, QString("$reply"));
    edit.set(&ChatEventRow::content, QString("edited"));
    edit.set(&ChatEventRow::isEdited, true);
    EXPECT_TRUE(await(events->update(edit)));
    EXPECT_EQ(await(events->byId("$reply"))->content, "edited");
    EXPECT_GT(turn->turnsTaken, 0);
}

TEST_F(ChatWritesTest, SetLocalPathStartsFromAnEmptyObjectWhenMetadataIsNotOne)
{
    // SQL NULL, JSON null, an empty string and an array: none of them is an object the path could
    // be added to, so each has to be replaced by a fresh one.
    for (const char* stored : {"NULL", "'null'", "''", "'[1]'"}) {
        // Each pass inserts the same id again, so the row of the previous pass must go first.
        coreWrites("DELETE FROM chat_events");
        coreWrites(std::string("INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, "
                               "send_status, metadata) VALUES ('$e', '!a', '@b', '', 'file', 0, 'sent', ")
                   + stored + ")");
        EXPECT_TRUE(await(events->setLocalPath("$e", "/d/x")));
        EXPECT_EQ(await(events->byId("$e"))->metadata->value("localPath").toString(), "/d/x") << stored;
    }
    // With no row to update the result is false, not an error.
    EXPECT_FALSE(await(events->setLocalPath("$missing", "/d/x")));
}

TEST_F(ChatWritesTest, LocalEchoFailureAndResendLeaveTheCoresColumns)
{
    auto echo = ChatEventsCompanion::insert("txn1", "!a", "@me:hs", "hello", "text", utc(1500), ChatSendStatus::pending);
    echo.set(&ChatEventRow::transactionId, std::optional<QString>("txn1"));
    echo.set(&ChatEventRow::sessionId, std::optional<QString>("mine")); // never the program's to write
    await(events->insertLocalEcho(echo));
    auto row = await(events->byId("txn1"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->sendStatus, ChatSendStatus::pending);
    // The companion did carry a session id, so the empty column shows that the insert leaves it
    // out.
    EXPECT_FALSE(row->sessionId);
    EXPECT_FALSE(row->decryptionFailed);

    // Stands for the core filling in its columns after the echo was stored; the steps below must
    // keep S9 and p.
    coreWrites("UPDATE chat_events SET session_id = 'S9', reacted_to_id = NULL, encrypted_payload = 'p' WHERE id = 'txn1'");
    EXPECT_TRUE(await(events->markSendFailed("txn1", "timeout")));
    row = await(events->byId("txn1"));
    EXPECT_EQ(row->sendStatus, ChatSendStatus::failed);
    EXPECT_EQ(row->sendError, QString("timeout"));
    EXPECT_EQ(row->sessionId, QString("S9"));

    echo.set(&ChatEventRow::sendStatus, ChatSendStatus::pending);
    // The echo still holds "mine" as its session id. The existing row goes back to pending, but S9
    // must be neither overwritten nor cleared.
    await(events->insertLocalEcho(echo)); // a resend of the same echo
    row = await(events->byId("txn1"));
    EXPECT_EQ(row->sendStatus, ChatSendStatus::pending);
    EXPECT_EQ(row->sessionId, QString("S9"));
    EXPECT_EQ(row->encryptedPayload, QString("p"));
    // The resend meets the same id and updates that row instead of adding a second one.
    EXPECT_EQ(count(app->connection(), "SELECT COUNT(*) FROM chat_events"), 1);
}

TEST_F(ChatWritesTest, RoomWriteBacksKeepTheCoresNewerValues)
{
    // A room that names a capability document the core has not stored yet.
    coreWrites("INSERT INTO chat_rooms (room_id, name, unread_count, room_spec_id, type, newest_known_token)"
               " VALUES ('!a', 'Team', 4, 'spec-later', 'group', 'tok9')");
    // Sets the last activity, the latest event and its sender. The unread count of 4, the name and
    // the token were written by the core and must come through unchanged.
    EXPECT_TRUE(await(rooms->recordOwnMessage("!a", utc(5000), "txn1", "@me:hs")));
    auto room = await(rooms->byId("!a"));
    ASSERT_TRUE(room);
    EXPECT_EQ(room->lastActivity, utc(5000));
    EXPECT_EQ(room->latestEventId, QString("txn1"));
    EXPECT_EQ(room->lastMessageSender, QString("@me:hs"));
    EXPECT_EQ(room->unreadCount, 4);
    EXPECT_EQ(room->name, QString("Team"));
    EXPECT_EQ(room->roomSpecId, QString("spec-later"));
    EXPECT_EQ(room->newestKnownToken, QString("tok9"));

    EXPECT_TRUE(await(rooms->markManagementRoom("!a")));
    room = await(rooms->byId("!a"));
    EXPECT_EQ(room->type, QString("management_room"));
    // Changing the type leaves the result of the earlier recordOwnMessage in place.
    EXPECT_EQ(room->latestEventId, QString("txn1"));
    // For a room without a row the result is false, yet a row is created with the type set and no
    // name, so the mark is there before the core knows the room.
    EXPECT_FALSE(await(rooms->markManagementRoom("!unknown")));
    const auto bare = await(rooms->byId("!unknown"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->type, QString("management_room"));
    EXPECT_FALSE(bare->name);
}

TEST_F(ChatWritesTest, AScriptedSyncItemWritesItsRowsBeforeItIsAnnounced)
{
    const std::vector<uint8_t> roomUpdate{1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, '!', 'a'};
    // Queues one sync item together with the SQL the core has to run for it, so the order of
    // writing and announcing can be observed.
    auto pushRows = reinterpret_cast<decltype(&vc_test_sync_push_rows)>(control.symbol("vc_test_sync_push_rows"));
    pushRows(roomUpdate.data(), static_cast<int32_t>(roomUpdate.size()),
             "INSERT INTO chat_rooms (room_id, name) VALUES ('!a', 'Synced');"
             "INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status)"
             " VALUES ('$1', '!a', '@b', 'hello', 'text', 1, 'sent')");
    auto stream = core->api().startSync("@me:hs", "DEV", "http://hs", "tok");
    // Stays empty until the read is done, which lets the wait below tell "not read yet" from a
    // count of 0.
    std::optional<std::int64_t> eventsSeen;
    std::optional<QString> nameSeen;
    bool announced = false;
    auto sub = stream.listen([&](const corelink::chat::SyncUpdate& update) {
        if (!std::holds_alternative<corelink::chat::SyncUpdate_Room>(update))
            return;
        announced = true;
        // The listener reads at once, as the chat service does.
        async::detach(readBack(rooms.get(), &app->connection(), &nameSeen, &eventsSeen));
    });
    // The read and the listener need this thread's event loop, so the test spins instead of
    // blocking.
    ASSERT_TRUE(spinUntil([&] { return eventsSeen.has_value(); }));
    EXPECT_TRUE(announced);
    EXPECT_EQ(nameSeen, QString("Synced"));
    // The listener reads straight after the announcement and does not try again. Had the item been
    // announced before its rows were written, the read could have found 0 events and an empty
    // name.
    EXPECT_EQ(*eventsSeen, 1);
    // The sync is stopped before TearDown closes the databases that the core writes to.
    await(core->api().stopSync());
}

} // namespace
} // namespace pellum::test
