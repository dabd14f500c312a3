// Rows the core writes through its own connection, read by the program.
#include "services/chat/data/tables/ChatBridgeRow.h"
#include "services/chat/data/tables/ChatEventRow.h"
#include "services/chat/data/tables/ChatGapInfoRow.h"
#include "services/chat/data/tables/ChatInviteRow.h"
#include "services/chat/data/tables/ChatPendingOperationRow.h"
#include "services/chat/data/tables/ChatReactionRow.h"
#include "services/chat/data/tables/ChatRoomMemberIdentifierRow.h"
#include "services/chat/data/tables/ChatRoomMemberRow.h"
#include "services/chat/data/tables/ChatRoomPowerLevelRow.h"
#include "services/chat/data/tables/ChatRoomRow.h"
#include "services/chat/data/tables/ChatRoomSpecRow.h"
#include "services/chat/data/tables/ChatSpaceRelationRow.h"
#include "services/chat/data/tables/ChatSyncStateRow.h"
#include "services/chat/data/tables/ChatStoreIo.h"
#include "services/chat/data/tables/ChatUserRow.h"
#include "services/chat/data/tables/crypto/CryptoKvRow.h"
#include "services/chat/data/tables/crypto/CryptoInboundGroupSessionRow.h"
#include "services/database/schema/MatrixSchema.h"
#include "services/database/schema/AppSchema.h"
#include "tests/services/chat/ChatStoreFixture.h"

#include "core/errors/Errors.h"

#include <QtCore/QTimeZone>

namespace pellum::test {
namespace {

using namespace chat;

// Builds the select from the table name that the row type declares, so a row type and its table
// are tested together. There is no ORDER BY, so callers with several rows must not rely on their
// positions.
template<class Row>
std::vector<Row> readAll(database::Connection& c)
{
    return await(io::read<Row>(&c, "SELECT * FROM \"" + Row::info().sqlName + "\""));
}

// Milliseconds since the epoch as a UTC time, the form in which most time columns are expected
// below.
QDateTime utc(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

class ChatRowsTest : public ChatStoreTest
{
};

TEST_F(ChatRowsTest, RoomWithOnlyItsIdReadsWithTheDefaults)
{
    // Only the key is given, so every other value read below comes from the schema's defaults or
    // is null.
    coreWrites("INSERT INTO chat_rooms (room_id) VALUES ('!a:hs')");
    const auto rooms = readAll<ChatRoomRow>(app->connection());
    ASSERT_EQ(rooms.size(), 1u);
    const auto& r = rooms[0];
    EXPECT_EQ(r.roomId, "!a:hs");
    EXPECT_EQ(r.lastActivity, utc(0));
    // Comparing two QDateTime values compares instants and ignores the time zone, so the UTC spec
    // needs its own check.
    EXPECT_EQ(r.lastActivity.timeSpec(), Qt::UTC);
    EXPECT_EQ(r.membershipState, "join");
    EXPECT_EQ(r.unreadCount, 0);
    EXPECT_FALSE(r.markedUnread || r.isPinned || r.isEncrypted);
    EXPECT_FALSE(r.name || r.type || r.roomSpecId || r.readTs || r.version);
    // Null fields are left out of the column map, so its size shows how many columns hold a value.
    EXPECT_EQ(r.toColumns().size(), 11u) << "only the NOT NULL columns";
    EXPECT_TRUE(r.toString().startsWith("ChatRoomRow(roomId: !a:hs, version: null, name: null"));
    // The flag columns are guarded by the schema itself: 2 is refused at the write and never
    // reaches a reader.
    EXPECT_EQ(coreWriteError("UPDATE chat_rooms SET is_pinned = 2").find("CHECK constraint failed") != std::string::npos, true);
}

TEST_F(ChatRowsTest, EventColumnsTravelThroughTheirConverters)
{
    // The values are picked at the edges of the converters: a time before the epoch, an empty
    // object, a JSON null and a flag set to false inside the metadata.
    coreWrites("INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, received_ts, send_status,"
               " mentions, media_info, link_previews, metadata, session_id, decryption_failed) VALUES"
               " ('$e', '!a:hs', '@b:hs', 'hi', 'poll', -1, 1700000000, 'delivered', '[\"@a:hs\",\"@c:hs\"]', '{}',"
               " 'null', '{\"utd_pending\":false}', 'S1', 1)");
    const auto events = readAll<ChatEventRow>(app->connection());
    ASSERT_EQ(events.size(), 1u);
    const auto& e = events[0];
    // One millisecond before the epoch has to survive as a negative number and not be clamped or
    // taken for a missing time.
    EXPECT_EQ(e.serverTs, utc(-1));
    // This column counts seconds, not milliseconds, and reads as local time. Taken as
    // milliseconds, 1700000000 would land in January 1970.
    EXPECT_EQ(e.receivedTs->toSecsSinceEpoch(), 1700000000);
    EXPECT_EQ(e.receivedTs->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(e.sendStatus, ChatSendStatus::delivered);
    EXPECT_EQ(e.contentType, "poll") << "the row keeps the text; only the domain mapping turns it into other";
    EXPECT_EQ(*e.mentions, (QStringList{"@a:hs", "@c:hs"}));
    // An empty object is present but empty, which differs from an absent value.
    EXPECT_TRUE(e.mediaInfo && e.mediaInfo->isEmpty());
    // The stored text is a JSON null, not an SQL null, and reads as a present, empty list.
    EXPECT_TRUE(e.linkPreviews && e.linkPreviews->empty());
    // The default passed here is true, so a missing key would fail the check; only a stored false
    // passes it.
    EXPECT_FALSE(e.metadata->value("utd_pending").toBool(true));
    EXPECT_TRUE(e.decryptionFailed);
    EXPECT_FALSE(e.editedTs);
    // JSON output turns the time back into its millisecond number and the status into its name.
    EXPECT_EQ(e.toJson().value("serverTs").toInteger(), -1);
    EXPECT_EQ(e.toJson().value("sendStatus").toString(), "delivered");
}

TEST_F(ChatRowsTest, AnUnknownSendStatusFailsTheReadButBrokenJsonReadsAsAbsent)
{
    struct Case
    {
        const char* sendStatus;
        const char* mediaInfo;
        bool readable;
    };
    // Status names are matched with their case, so "Sent" is unknown and fails the read. "[1]" is
    // valid JSON but not an object, and "{broken" is no JSON at all; both must read as absent.
    for (const auto& c : {Case{"Sent", "{}", false}, Case{"sent", "[1]", true}, Case{"sent", "{broken", true}}) {
        // The cases reuse the same event id, so the row of the previous one has to go first.
        coreWrites("DELETE FROM chat_events");
        coreWrites(std::string("INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, "
                               "send_status, media_info) VALUES ('$e', '!a', '@b', '', 'text', 0, '")
                   + c.sendStatus + "', '" + c.mediaInfo + "')");
        if (!c.readable) {
            EXPECT_ANY_THROW(readAll<ChatEventRow>(app->connection())) << c.sendStatus << " " << c.mediaInfo;
            continue;
        }
        // Media information that another program left unreadable must not hide the message.
        const auto rows = readAll<ChatEventRow>(app->connection());
        ASSERT_EQ(rows.size(), 1u) << c.mediaInfo;
        EXPECT_FALSE(rows[0].mediaInfo) << c.mediaInfo;
    }
}

TEST_F(ChatRowsTest, SideTablesReadWithTheirDefaults)
{
    // The inserts without a column list depend on the order of the columns in the schema; a column
    // added to or moved in those tables breaks them here.
    coreWrites("INSERT INTO chat_room_members (room_id, user_id) VALUES ('!a', '@b');"
               "INSERT INTO chat_room_member_identifiers VALUES ('!a', '@b', 'tel', '+4912');"
               "INSERT INTO chat_reactions (id, room_id, target_event_id, sender_id, key, server_ts) VALUES ('$r', '!a', '$e', '@b', 'x', 0);"
               "INSERT INTO chat_users (user_id) VALUES ('@b');"
               "INSERT INTO chat_gap_infos (room_id, direction, from_token) VALUES ('!a', 'b', 't1');"
               "INSERT INTO chat_invites (room_id, inviter_id, invite_timestamp) VALUES ('!i', '@b', 5);"
               "INSERT INTO chat_pending_operations VALUES ('op', 'send', '$e', '{}', 7, '@me', NULL);"
               "INSERT INTO chat_room_power_levels (id, content) VALUES ('!a', '{}');"
               "INSERT INTO chat_room_specs (id, content) VALUES ('spec', '{}');"
               "INSERT INTO chat_space_relations (space_id, child_room_id) VALUES ('!s', '!a');"
               "INSERT INTO chat_sync_states VALUES ('since', 's1', 'text');");
    auto& c = app->connection();
    const auto member = readAll<ChatRoomMemberRow>(c).at(0);
    // Members start as invited, while rooms start as joined.
    EXPECT_EQ(member.membership, "invite");
    EXPECT_EQ(member.lastUpdated, utc(0));
    EXPECT_FALSE(member.serviceMember || member.lastReadIsPrivate || member.lastReadTs);
    EXPECT_EQ(readAll<ChatRoomMemberIdentifierRow>(c).at(0).value, "+4912");
    EXPECT_EQ(readAll<ChatReactionRow>(c).at(0).sendStatus, "sent");
    const auto user = readAll<ChatUserRow>(c).at(0);
    // Only the user id has a value; the other columns are null and so left out.
    EXPECT_EQ(user.toColumns().size(), 1u);
    const auto gap = readAll<ChatGapInfoRow>(c).at(0);
    // The default time is stored in whole seconds, so no milliseconds may remain.
    EXPECT_EQ(gap.updatedAt.toMSecsSinceEpoch() % 1000, 0);
    // The default is taken when the row is inserted, so it is compared with the clock, allowing
    // five seconds either way.
    EXPECT_LE(std::abs(gap.updatedAt.secsTo(QDateTime::currentDateTimeUtc())), 5);
    EXPECT_FALSE(gap.oldestTimestamp);
    // This timestamp stays a plain number, while the one of a pending operation becomes a time: 7
    // reads as seven milliseconds after the epoch.
    EXPECT_EQ(readAll<ChatInviteRow>(c).at(0).inviteTimestamp, 5);
    EXPECT_EQ(readAll<ChatPendingOperationRow>(c).at(0).timestamp, utc(7));
    EXPECT_EQ(readAll<ChatRoomPowerLevelRow>(c).at(0).createdTime.toMSecsSinceEpoch() % 1000, 0);
    EXPECT_EQ(readAll<ChatRoomSpecRow>(c).at(0).id, "spec");
    EXPECT_FALSE(readAll<ChatSpaceRelationRow>(c).at(0).suggested);
    EXPECT_EQ(readAll<ChatSyncStateRow>(c).at(0).toString(), "ChatSyncStateRow(key: since, value: s1, valueType: text)");
    // A gap with the same room, direction and token is already there, so the second insert must
    // report an error; an empty text would mean it went through.
    EXPECT_NE(coreWriteError("INSERT INTO chat_gap_infos (room_id, direction, from_token) VALUES ('!a', 'b', 't1')"), "");
}

TEST_F(ChatRowsTest, MappingWithAPrefixReadsThePrefixedColumns)
{
    coreWrites("INSERT INTO chat_rooms (room_id, name) VALUES ('!s', 'Space'), ('!a', 'Room');"
               "INSERT INTO chat_space_relations (space_id, child_room_id) VALUES ('!s', '!a')");
    // The rooms table is joined with itself, so both sides have the same column names and only the
    // prefix tells them apart.
    const auto space = ChatRoomsTable().createAlias("space");
    std::string columns;
    // Each column is named after its qualified form, because that is the name the mapping looks up
    // when given the prefix.
    for (const auto& c : ChatRoomsTable::columns())
        columns += ", " + space.qualified(c) + " AS \"" + space.qualified(c) + "\"";
    const auto rows = await(app->connection().select(
        "SELECT r.*" + columns + " FROM chat_rooms r JOIN chat_space_relations rel ON rel.child_room_id = r.room_id "
        "JOIN chat_rooms space ON space.room_id = rel.space_id"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(space.map(rows[0], "space").name, QString("Space"));
    // Without a prefix the same result row gives the child room, from the unprefixed columns.
    EXPECT_EQ(ChatRoomsTable().map(rows[0]).name, QString("Room"));
    const auto plain = await(app->connection().select("SELECT * FROM chat_rooms"));
    // Missing columns must raise an error; quietly returning an empty space would hide a wrong
    // select.
    EXPECT_THROW(space.map(plain[0], "space"), ArgumentError) << "no prefixed columns in a plain select";
}

TEST_F(ChatRowsTest, DeletingASpecClearsTheRoomsReference)
{
    coreWrites("INSERT INTO chat_room_specs (id, content) VALUES ('spec', '{}');"
               "INSERT INTO chat_rooms (room_id, room_spec_id) VALUES ('!a', 'spec'), ('!b', 'spec')");
    // Deletes through the program's connection while both rooms still refer to the spec; the rooms
    // have to stay readable with the reference emptied.
    await(app->connection().execute("DELETE FROM chat_room_specs"));
    for (const auto& r : readAll<ChatRoomRow>(app->connection()))
        EXPECT_FALSE(r.roomSpecId) << r.roomId.toStdString();
}

TEST_F(ChatRowsTest, ChangeSetsCheckTheirRequiredColumns)
{
    ChatEventsCompanion missing;
    missing.set(&ChatEventRow::id, QString("$e"));
    // The argument says whether the change is an insert. An insert needs all required columns,
    // while an update may carry just the changed ones, so the same set passes with false.
    EXPECT_THROW(missing.validateIntegrity(true), ArgumentError);
    EXPECT_NO_THROW(missing.validateIntegrity(false));
    auto full = ChatEventsCompanion::insert("$e", "!a", "@b", "hi", "text", utc(1), ChatSendStatus::pending);
    EXPECT_NO_THROW(full.validateIntegrity(true));
    // Seven values were given, so seven columns are written; fields never set stay absent and
    // leave the defaults to the database.
    EXPECT_EQ(full.toColumns().size(), 7u);
    ChatBridgesCompanion bridge = ChatBridgesCompanion::insert("id", "whatsapp");
    // A field that was never set prints as absent, which is not the same as one set to null.
    EXPECT_TRUE(bridge.toString().startsWith("ChatBridgesCompanion(id: 'id', network: 'whatsapp', networkName: absent"));
    ChatBridgeRow row;
    row.id = "id";
    row.network = "whatsapp";
    row.state = "CONNECTED";
    row.syncStatus = "SYNCING";
    row.createdAt = utc(1000);
    // Five fields were filled in; the optional ones left empty are not written.
    EXPECT_EQ(row.toColumns().size(), 5u);
}

TEST_F(ChatRowsTest, CryptoRowsCompareBlobsByContent)
{
    await(matrix->connection().execute(
        "INSERT INTO inbound_group_session (session_id, room_id, backed_up, data) VALUES (x'01', x'02', 0, x'0304')"));
    // Reads the same row twice, so the two results hold separate byte arrays and can be equal only
    // by content.
    const auto a = await(io::read<CryptoInboundGroupSessionRow>(&matrix->connection(), "SELECT * FROM inbound_group_session"));
    const auto b = await(io::read<CryptoInboundGroupSessionRow>(&matrix->connection(), "SELECT * FROM inbound_group_session"));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0], b[0]);
    // Equal rows must hash alike, or a hashed set would keep both.
    EXPECT_EQ(qHash(a[0]), qHash(b[0]));
    EXPECT_FALSE(a[0].senderKey);
    // The length is given so that the comparison covers exactly the two stored bytes.
    EXPECT_EQ(a[0].data, QByteArray("\x03\x04", 2));
    const auto kv = await(io::read<CryptoKvRow>(&matrix->connection(), "SELECT * FROM kv"));
    // This test writes nothing to the table, so the one row it finds was put there when the store
    // was set up.
    ASSERT_EQ(kv.size(), 1u);
    EXPECT_EQ(kv[0].value, QByteArray(1, '\x0f'));
}

} // namespace
} // namespace pellum::test
