#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One row of chat_room_members: a Matrix user in a room, written by the native core.
struct ChatRoomMemberRow
{
    QString roomId;
    QString userId;
    QString membership;
    std::optional<QString> name;
    std::optional<QDateTime> nameTs;
    std::optional<QString> avatar;
    std::optional<QDateTime> avatarTs;
    std::int64_t power = 0;
    bool serviceMember = false;
    QDateTime lastUpdated;
    std::optional<QString> lastReadEventId;
    std::optional<QDateTime> lastReadTs;
    bool lastReadIsPrivate = false;

    static constexpr const char* kClassName = "ChatRoomMemberRow";
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"chat_room_members", {"room_id", "user_id"}, {}, {"roomId", "userId"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Text>(&ChatRoomMemberRow::roomId, "room_id", "roomId"),
            database::field<database::codecs::Text>(&ChatRoomMemberRow::userId, "user_id", "userId"),
            database::field<database::codecs::Text>(&ChatRoomMemberRow::membership, "membership", "membership"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatRoomMemberRow::name, "name", "name"),
            database::field<database::codecs::Opt<database::codecs::Millis>>(&ChatRoomMemberRow::nameTs, "name_ts", "nameTs"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatRoomMemberRow::avatar, "avatar", "avatar"),
            database::field<database::codecs::Opt<database::codecs::Millis>>(&ChatRoomMemberRow::avatarTs, "avatar_ts", "avatarTs"),
            database::field<database::codecs::Integer>(&ChatRoomMemberRow::power, "power", "power"),
            database::field<database::codecs::Bool>(&ChatRoomMemberRow::serviceMember, "service_member", "serviceMember"),
            database::field<database::codecs::Millis>(&ChatRoomMemberRow::lastUpdated, "last_updated", "lastUpdated"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatRoomMemberRow::lastReadEventId, "last_read_event_id", "lastReadEventId"),
            database::field<database::codecs::Opt<database::codecs::Millis>>(&ChatRoomMemberRow::lastReadTs, "last_read_ts", "lastReadTs"),
            database::field<database::codecs::Bool>(&ChatRoomMemberRow::lastReadIsPrivate, "last_read_is_private", "lastReadIsPrivate"));
        return kFields;
    }

    bool operator==(const ChatRoomMemberRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of chat_room_members.
class ChatRoomMembersCompanion : public Companion<ChatRoomMemberRow>
{
public:
    //! The required columns present, every other column absent.
    static ChatRoomMembersCompanion insert(const QString& roomId, const QString& userId)
    {
        ChatRoomMembersCompanion c;
        c.set(&ChatRoomMemberRow::roomId, roomId);
        c.set(&ChatRoomMemberRow::userId, userId);
        return c;
    }
    QString toString() const { return Companion::toString("ChatRoomMembersCompanion"); }
};

using ChatRoomMembersTable = Table<ChatRoomMemberRow>;

inline std::size_t qHash(const ChatRoomMemberRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
