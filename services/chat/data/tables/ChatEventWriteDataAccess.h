#pragma once

#include "core/async/Future.h"
#include "services/chat/data/tables/ChatEventRow.h"
#include "services/chat/data/tables/ChatWriteTurn.h"
#include "services/database/Connection.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief The program's own writes into chat_events, and reads of single rows.
//!
//! The native core writes almost every event row. The program writes local echoes of its
//! sends, their failure state and the local path of downloaded files; each write touches
//! only the columns it carries, inside a write turn, so the core's newer values and its
//! own columns (reactions, decryption, sessions) survive, and an update of a received
//! reply whose target is not stored locally does not trip the reply's foreign key.
class ChatEventWriteDataAccess
{
public:
    ChatEventWriteDataAccess(database::Connection& app, ChatWriteTurn& turn) : m_app(app), m_turn(turn) {}

    //! Stores a local echo; an echo written again (a resend) updates the columns it carries.
    Future<void> insertLocalEcho(ChatEventsCompanion echo);
    //! Writes the present columns of \a change to the row of its `id`; answers whether a
    //! row was there.
    Future<bool> update(ChatEventsCompanion change);
    Future<bool> markSendFailed(QString eventId, QString error);
    //! Sets "localPath" in the event's metadata, keeping every other key.
    Future<bool> setLocalPath(QString eventId, QString path);

    Future<std::optional<ChatEventRow>> byId(QString eventId);

private:
    Future<bool> runCounted(database::Statement statement);

    database::Connection& m_app;
    ChatWriteTurn& m_turn;
};

} // namespace pellum::chat
