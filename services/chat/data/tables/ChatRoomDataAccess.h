#pragma once

#include "core/async/Future.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatReactionDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/chat/models/ChatRoom.h"
#include "services/database/Connection.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief Decides which rooms the user sees and in which order, and assembles rooms with
//! their capabilities, power levels, bridge, latest entry and direct-chat partner.
//!
//! Visible rooms have a type other than "space" and "management_room" and the membership
//! "join". A room under several parent spaces is read once: its bridge is that of the
//! first parent (by space id) that a bridge keeps. UI thread only.
class ChatRoomDataAccess
{
public:
    using BridgeForSpace = std::function<std::shared_ptr<const ChatBridge>(const QString& spaceRoomId)>;
    using CurrentUser = std::function<std::optional<QString>()>;

    struct Siblings
    {
        std::function<ChatRoomMemberDataAccess&()> members;
        std::function<ChatEventDataAccess&()> events;
        std::function<ChatReactionDataAccess&()> reactions;
    };

    ChatRoomDataAccess(database::Connection& app, Siblings siblings, CurrentUser currentUser,
                       BridgeForSpace bridgeForSpace);

    struct VisibleOptions
    {
        //! true: direct rooms only; false: every other kind; none: all.
        std::optional<bool> direct;
        std::optional<QSet<QString>> onlyIds;
        bool pinnedFirst = true;
    };
    Future<std::vector<QString>> getVisibleRoomIds(VisibleOptions options);
    //! The visible rooms among \a roomIds in list order, each with its latest event (or
    //! latest reaction and the message it reacts to) and, for direct rooms, the other member.
    Future<std::vector<ChatRoom>> getRoomsByIds(QSet<QString> roomIds);
    //! The room as getRoomsByIds builds it; none when missing or not visible.
    Future<std::optional<ChatRoom>> getChatRoom(QString roomId);
    Future<std::int64_t> getTotalUnreadCount();
    //! Rows of any visibility whose bridge_account_id is \a accountId.
    Future<std::int64_t> countForBridgeAccount(QString accountId);

    //! The visible-room condition over chat_rooms (unaliased).
    static const char* visibleRoomPredicate();

private:
    struct Latest;
    Future<Latest> loadLatest(const database::Rows& rows);

    database::Connection& m_app;
    Siblings m_siblings;
    CurrentUser m_currentUser;
    BridgeForSpace m_bridgeForSpace;
};

} // namespace pellum::chat
