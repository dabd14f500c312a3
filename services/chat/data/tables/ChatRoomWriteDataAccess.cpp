/*
 * Writes single columns of chat_rooms back and reads one room by id. A write builds a
 * ChatRoomsCompanion, turns it into a statement and hands it to the write turn; the number of
 * changed rows comes back through a shared integer, which is read after the turn has finished.
 * Reads go straight to the connection without a turn.
 */
#include "services/chat/data/tables/ChatRoomWriteDataAccess.h"

#include "services/chat/data/tables/ChatStoreIo.h"
#include "services/chat/data/tables/TableStatements.h"

#include <memory>

namespace pellum::chat {

namespace {

// The UPDATE runs first because its count tells whether the room was there. A stored room gives 1
// and ends here; an unknown one gives 0 and goes on to the insert.
Future<void> markInto(database::Connection* connection, database::Statement update, database::Statement bare,
                      std::shared_ptr<int> changes)
{
    Future<int> updated = io::executeCounted(connection, std::move(update));
    *changes = co_await updated;
    if (*changes > 0)
        co_return;
    // The insert's own count is not recorded, so changes stays 0 and markManagementRoom answers
    // false for a row it has just created.
    Future<void> inserted = io::execute(connection, std::move(bare));
    co_await inserted;
}

} // namespace

Future<bool> ChatRoomWriteDataAccess::runUpdate(ChatRoomsCompanion change)
{
    auto statement = statements::update(change);
    // Shared, because the turn's body writes the count and this coroutine reads it later.
    auto changes = std::make_shared<int>(0);
    database::Connection* app = &m_app;
    Future<void> done = m_turn.run([app, statement, changes]() { return io::countInto(app, statement, changes); });
    co_await done;
    co_return *changes > 0;
}

// Uses an update alone: for a room that is not stored it changes 0 rows, creates nothing and
// answers false.
Future<bool> ChatRoomWriteDataAccess::recordOwnMessage(QString roomId, QDateTime at, QString eventId, QString senderUserId)
{
    ChatRoomsCompanion change = ChatRoomsCompanion::insert(roomId);
    change.set(&ChatRoomRow::lastActivity, at);
    change.set(&ChatRoomRow::latestEventId, std::optional<QString>(eventId));
    change.set(&ChatRoomRow::lastMessageSender, std::optional<QString>(senderUserId));
    Future<bool> done = runUpdate(std::move(change));
    co_return co_await done;
}

Future<bool> ChatRoomWriteDataAccess::markManagementRoom(QString roomId)
{
    ChatRoomsCompanion change = ChatRoomsCompanion::insert(roomId);
    change.set(&ChatRoomRow::type, std::optional<QString>(QStringLiteral("management_room")));
    const auto update = statements::update(change);
    // A room the core has not stored yet becomes a row of its id and type only; the core
    // fills in the rest when the room arrives.
    const auto bare = statements::upsert(change);
    auto changes = std::make_shared<int>(0);
    database::Connection* app = &m_app;
    Future<void> done = m_turn.run([app, update, bare, changes]() { return markInto(app, update, bare, changes); });
    co_await done;
    co_return *changes > 0;
}

Future<std::optional<ChatRoomRow>> ChatRoomWriteDataAccess::byId(QString roomId)
{
    Future<std::vector<ChatRoomRow>> pending =
        io::read<ChatRoomRow>(&m_app, "SELECT * FROM chat_rooms WHERE room_id = ?", {database::Value(roomId)});
    // room_id identifies a room, so the result holds one row or none.
    auto rows = co_await pending;
    if (rows.empty())
        co_return std::nullopt;
    co_return rows.front();
}

} // namespace pellum::chat
