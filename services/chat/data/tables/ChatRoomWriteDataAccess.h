#pragma once

#include "core/async/Future.h"
#include "services/chat/data/tables/ChatRoomRow.h"
#include "services/chat/data/tables/ChatWriteTurn.h"
#include "services/database/Connection.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <optional>

namespace pellum::chat {

//! \brief The program's two write-backs into chat_rooms, and reads of single rows.
//!
//! Each is a targeted UPDATE of the columns it means to change: the core may have written
//! newer unread counts, names or tokens since the program read the room, and a room may
//! name a capability document that is not stored, which a whole-row rewrite would trip.
class ChatRoomWriteDataAccess
{
public:
    ChatRoomWriteDataAccess(database::Connection& app, ChatWriteTurn& turn) : m_app(app), m_turn(turn) {}

    //! After a local echo is stored: the chat list shows the room with the new message at
    //! once. Answers whether the room row exists.
    Future<bool> recordOwnMessage(QString roomId, QDateTime at, QString eventId, QString senderUserId);
    //! A bridge's management room leaves the room lists. A room not stored yet gets a row
    //! of its id and that type. Answers whether the room row existed.
    Future<bool> markManagementRoom(QString roomId);

    Future<std::optional<ChatRoomRow>> byId(QString roomId);

private:
    Future<bool> runUpdate(ChatRoomsCompanion change);

    database::Connection& m_app;
    ChatWriteTurn& m_turn;
};

} // namespace pellum::chat
