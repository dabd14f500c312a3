#pragma once

#include "core/async/Future.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/chat/models/ChatReaction.h"
#include "services/database/Connection.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <vector>

namespace pellum::chat {

//! \brief Reads reactions of chat_reactions, oldest first, with their senders resolved in
//! one member query per read. UI thread only.
class ChatReactionDataAccess
{
public:
    using Reactions = std::vector<ChatReaction>;
    using MemberAccess = std::function<ChatRoomMemberDataAccess&()>;

    ChatReactionDataAccess(database::Connection& app, MemberAccess members);

    //! The room's reactions on those messages; one statement per 500 target ids, ordered
    //! by time within each slice and by slice across them.
    Future<Reactions> getForTargets(QString roomId, QStringList targetEventIds);
    //! The reactions with those ids in any room. One statement.
    Future<Reactions> getByIdsAcrossRooms(QSet<QString> reactionIds);

private:
    Future<Reactions> buildReactions(database::Rows rows);

    database::Connection& m_app;
    MemberAccess m_members;
};

} // namespace pellum::chat
