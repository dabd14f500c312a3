#pragma once

#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatModelContext.h"
#include "services/chat/models/ChatReaction.h"
#include "services/chat/models/ChatRoomMember.h"
#include "services/chat/models/RoomPowerLevels.h"
#include "services/chat/models/RoomSpec.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace pellum::chat {

struct ChatRoomRow;
//! The bridge account of a room (defined with the bridge accounts).
class ChatBridge;

//! \brief One room as the chat list, the chat window and the message actions see it.
//! Immutable value; copies share the room spec, power levels, bridge, member and events.
//!
//! Equality runs over 38 properties; the room spec, power levels, bridge and DM member compare
//! as the same objects, events and reactions by value.
class ChatRoom
{
public:
    struct Fields
    {
        std::optional<std::int64_t> version;
        std::optional<QString> name;
        std::optional<QDateTime> nameTs;
        std::optional<QString> topic;
        std::optional<QDateTime> topicTs;
        std::optional<QString> avatar; //!< mxc URI
        std::optional<QDateTime> avatarTs;
        std::optional<QString> lastMessageSender;
        std::optional<QDateTime> lastActivity;
        std::optional<QString> latestEventId;
        std::optional<QString> lastReadEventId;
        std::int64_t unreadCount = 0;
        std::int64_t unreadMentions = 0;
        bool markedUnread = false;
        std::optional<QString> type; //!< "direct", "group", "space", "management_room"
        std::optional<QString> membership;
        std::optional<QString> historyVisibility;
        std::int64_t notificationSetting = 0;
        bool isPinned = false;
        std::int64_t memberCount = 0;
        std::int64_t inviteCount = 0;
        bool isEncrypted = false;
        std::optional<QString> oldestKnownToken;
        std::optional<QString> newestKnownToken;
        std::optional<QString> botId;
        std::optional<QString> bridgeChatId;
        std::optional<QString> bridgeAccountId;
        std::optional<QString> roomSpecId;
        RoomSpecPtr roomSpec;                 //!< null: the fallback spec of the room
        RoomPowerLevelsPtr roomPowerLevels;   //!< null: the default power levels
        std::shared_ptr<const ChatBridge> bridge;
        std::optional<std::int64_t> disappearingTimer;
        ChatRoomMemberPtr dmMember;
        std::optional<QDateTime> readTs;
        ChatEventPtr latestEvent;
        std::optional<ChatReaction> latestReaction;
        ChatEventPtr latestReactionTarget;
    };

    //! What the room query joins to a room row.
    struct Joined
    {
        std::optional<QString> roomSpecContent;   //!< chat_room_specs.content
        std::optional<QString> powerLevelContent; //!< chat_room_power_levels.content
        std::shared_ptr<const ChatBridge> bridge;
        ChatRoomMemberPtr dmMember;
        ChatEventPtr latestEvent;
        std::optional<ChatReaction> latestReaction;
        ChatEventPtr latestReactionTarget;
    };

    explicit ChatRoom(QString id);
    ChatRoom(QString id, Fields fields);

    //! The room of \a row. An unreadable spec gives the fallback spec and unreadable power
    //! levels the defaults, each with a warning line; the room itself always reads.
    static ChatRoom fromRow(const ChatRoomRow& row, Joined joined);
    static ChatRoom fromRow(const ChatRoomRow& row);

    //! A copy with the given values; a value not given keeps the current one, and
    //! `latestEvent` stays as it is even when `latestEventId` changes.
    struct Changes
    {
        std::optional<QDateTime> lastActivity{};
        std::optional<QString> lastMessageSender{};
        std::optional<QString> latestEventId{};
        std::optional<QString> type{};
    };
    ChatRoom copyWith(const Changes& changes) const;
    ChatRoom copyWith() const;

    //! The DM member's display name in a direct room, else `name` (even when empty),
    //! else "Unknown Chat".
    QString displayName() const;
    bool isDm() const;
    std::optional<MediaDownload> avatarUri(const ChatModelContext& context) const;
    //! The DM member's avatar in a direct room when it has one, else avatarUri().
    std::optional<MediaDownload> displayAvatarUri(const ChatModelContext& context) const;
    //! "ChatRoom(id: …, name: …, unread: …)".
    QString toString() const;

    bool operator==(const ChatRoom& other) const;

    const QString& id() const { return m_id; }
    const Fields& fields() const { return m; }
    const std::optional<QString>& name() const { return m.name; }
    const std::optional<QString>& avatar() const { return m.avatar; }
    const std::optional<QString>& type() const { return m.type; }
    const std::optional<QDateTime>& lastActivity() const { return m.lastActivity; }
    const std::optional<QString>& latestEventId() const { return m.latestEventId; }
    const std::optional<QString>& lastMessageSender() const { return m.lastMessageSender; }
    std::int64_t unreadCount() const { return m.unreadCount; }
    const RoomSpec& roomSpec() const { return *m.roomSpec; }
    const RoomSpecPtr& roomSpecPtr() const { return m.roomSpec; }
    const RoomPowerLevels& roomPowerLevels() const { return *m.roomPowerLevels; }
    const RoomPowerLevelsPtr& roomPowerLevelsPtr() const { return m.roomPowerLevels; }
    const ChatRoomMemberPtr& dmMember() const { return m.dmMember; }
    const ChatEventPtr& latestEvent() const { return m.latestEvent; }

private:
    QString m_id;
    Fields m;
};

std::size_t qHash(const ChatRoom& room, std::size_t seed = 0);

} // namespace pellum::chat
