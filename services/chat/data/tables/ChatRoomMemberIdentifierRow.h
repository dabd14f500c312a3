#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One external identifier of a room member ("tel" and a number), written by the native core.
struct ChatRoomMemberIdentifierRow
{
    QString roomId;
    QString userId;
    QString scheme;
    QString value;

    static constexpr const char* kClassName = "ChatRoomMemberIdentifierRow";
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"chat_room_member_identifiers", {"room_id", "user_id", "scheme", "value"}, {}, {"roomId", "userId", "scheme", "value"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Text>(&ChatRoomMemberIdentifierRow::roomId, "room_id", "roomId"),
            database::field<database::codecs::Text>(&ChatRoomMemberIdentifierRow::userId, "user_id", "userId"),
            database::field<database::codecs::Text>(&ChatRoomMemberIdentifierRow::scheme, "scheme", "scheme"),
            database::field<database::codecs::Text>(&ChatRoomMemberIdentifierRow::value, "value", "value"));
        return kFields;
    }

    bool operator==(const ChatRoomMemberIdentifierRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of chat_room_member_identifiers.
class ChatRoomMemberIdentifiersCompanion : public Companion<ChatRoomMemberIdentifierRow>
{
public:
    //! The required columns present, every other column absent.
    static ChatRoomMemberIdentifiersCompanion insert(const QString& roomId, const QString& userId, const QString& scheme, const QString& value)
    {
        ChatRoomMemberIdentifiersCompanion c;
        c.set(&ChatRoomMemberIdentifierRow::roomId, roomId);
        c.set(&ChatRoomMemberIdentifierRow::userId, userId);
        c.set(&ChatRoomMemberIdentifierRow::scheme, scheme);
        c.set(&ChatRoomMemberIdentifierRow::value, value);
        return c;
    }
    QString toString() const { return Companion::toString("ChatRoomMemberIdentifiersCompanion"); }
};

using ChatRoomMemberIdentifiersTable = Table<ChatRoomMemberIdentifierRow>;

inline std::size_t qHash(const ChatRoomMemberIdentifierRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
