/*
 * Maps the chat_rooms table to a plain value type that the shared row code can read, print and
 * hash. The row lists its table in info() and ties each member to a column name and a codec in
 * fields(); the conversions then pass the row to the database::rows helpers instead of naming
 * columns themselves. A whole room travels as a ChatRoomRow, while a partial write travels as a
 * ChatRoomsCompanion, which holds just the columns that were set. A new column therefore needs a
 * member here and a matching entry in fields().
 */
#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One row of chat_rooms: a room the native core knows for the signed-in user.
struct ChatRoomRow
{
    QString roomId;
    // An absent value differs from zero: std::nullopt and 0 compare unequal, so code that fills in
    // 0 for a missing version changes the row.
    std::optional<std::int64_t> version;
    // Absent and empty are two states here too: a room without a name holds std::nullopt, which is
    // not equal to an optional holding an empty string.
    std::optional<QString> name;
    std::optional<QDateTime> nameTs;
    std::optional<QString> topic;
    std::optional<QDateTime> topicTs;
    std::optional<QString> avatar;
    std::optional<QDateTime> avatarTs;
    std::optional<QDateTime> readTs;
    // Not optional, unlike the other times in this row. A default-built row holds an invalid
    // QDateTime here, so set it before the row is used as a whole.
    QDateTime lastActivity;
    std::optional<QString> latestEventId;
    std::optional<QString> lastReadEventId;
    std::optional<QString> lastMessageSender;
    // The counters and flags carry initialisers because a plain integer or bool member would
    // otherwise hold an indeterminate value in a default-built row.
    std::int64_t unreadCount = 0;
    std::int64_t unreadMentions = 0;
    // Kept apart from unreadCount, so a room can be marked unread while its count is 0.
    bool markedUnread = false;
    std::optional<QString> type;
    QString membershipState;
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
    // Refers to the id of a chat_room_specs row that may not be stored, so a lookup has to allow
    // for no result.
    std::optional<QString> roomSpecId;
    std::optional<std::int64_t> disappearingTimer;

    static constexpr const char* kClassName = "ChatRoomRow";
    static const database::TableInfo& info()
    {
        // The first list holds column names (room_id), the last one member names (roomId). The
        // last list matches the parameters of ChatRoomsCompanion::insert; keep the two in step.
        static const database::TableInfo kInfo{"chat_rooms", {"room_id"}, {}, {"roomId"}};
        return kInfo;
    }
    static const auto& fields()
    {
        // Built once, on first use. The codec has to fit the member's type: an optional member
        // needs the Opt form, as with version, while unreadCount takes Integer directly. The
        // return type is deduced from this body, so it has to stay visible in the header.
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Text>(&ChatRoomRow::roomId, "room_id", "roomId"),
            database::field<database::codecs::Opt<database::codecs::Integer>>(&ChatRoomRow::version, "version", "version"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatRoomRow::name, "name", "name"),
            database::field<database::codecs::Opt<database::codecs::Millis>>(&ChatRoomRow::nameTs, "name_ts", "nameTs"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatRoomRow::topic, "topic", "topic"),
            database::field<database::codecs::Opt<database::codecs::Millis>>(&ChatRoomRow::topicTs, "topic_ts", "topicTs"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatRoomRow::avatar, "avatar", "avatar"),
            database::field<database::codecs::Opt<database::codecs::Millis>>(&ChatRoomRow::avatarTs, "avatar_ts", "avatarTs"),
            database::field<database::codecs::Opt<database::codecs::Millis>>(&ChatRoomRow::readTs, "read_ts", "readTs"),
            database::field<database::codecs::Millis>(&ChatRoomRow::lastActivity, "last_activity", "lastActivity"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatRoomRow::latestEventId, "latest_event_id", "latestEventId"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatRoomRow::lastReadEventId, "last_read_event_id", "lastReadEventId"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatRoomRow::lastMessageSender, "last_message_sender", "lastMessageSender"),
            database::field<database::codecs::Integer>(&ChatRoomRow::unreadCount, "unread_count", "unreadCount"),
            database::field<database::codecs::Integer>(&ChatRoomRow::unreadMentions, "unread_mentions", "unreadMentions"),
            database::field<database::codecs::Bool>(&ChatRoomRow::markedUnread, "marked_unread", "markedUnread"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatRoomRow::type, "type", "type"),
            database::field<database::codecs::Text>(&ChatRoomRow::membershipState, "membership_state", "membershipState"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatRoomRow::historyVisibility, "history_visibility", "historyVisibility"),
            database::field<database::codecs::Integer>(&ChatRoomRow::notificationSetting, "notification_setting", "notificationSetting"),
            database::field<database::codecs::Bool>(&ChatRoomRow::isPinned, "is_pinned", "isPinned"),
            database::field<database::codecs::Integer>(&ChatRoomRow::memberCount, "member_count", "memberCount"),
            database::field<database::codecs::Integer>(&ChatRoomRow::inviteCount, "invite_count", "inviteCount"),
            database::field<database::codecs::Bool>(&ChatRoomRow::isEncrypted, "is_encrypted", "isEncrypted"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatRoomRow::oldestKnownToken, "oldest_known_token", "oldestKnownToken"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatRoomRow::newestKnownToken, "newest_known_token", "newestKnownToken"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatRoomRow::botId, "bot_id", "botId"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatRoomRow::bridgeChatId, "bridge_chat_id", "bridgeChatId"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatRoomRow::bridgeAccountId, "bridge_account_id", "bridgeAccountId"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatRoomRow::roomSpecId, "room_spec_id", "roomSpecId"),
            database::field<database::codecs::Opt<database::codecs::Integer>>(&ChatRoomRow::disappearingTimer, "disappearing_timer", "disappearingTimer"));
        return kFields;
    }

    // Compares all members, so two snapshots of one room differ as soon as, say, unreadCount goes
    // from 2 to 3. Compare roomId to ask whether they are the same room.
    bool operator==(const ChatRoomRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of chat_rooms.
class ChatRoomsCompanion : public Companion<ChatRoomRow>
{
public:
    //! The required columns present, every other column absent.
    static ChatRoomsCompanion insert(const QString& roomId)
    {
        // Despite its name this runs no statement. The result also serves as the start of an
        // UPDATE, where roomId says which room is meant.
        ChatRoomsCompanion c;
        c.set(&ChatRoomRow::roomId, roomId);
        return c;
    }
    // The Companion:: prefix is needed: this overload hides the base class one that takes a name.
    QString toString() const { return Companion::toString("ChatRoomsCompanion"); }
};

using ChatRoomsTable = Table<ChatRoomRow>;

// Lives in the row's namespace so that QHash and QSet find it by argument-dependent lookup. Rows
// that compare equal have to hash equal.
inline std::size_t qHash(const ChatRoomRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
