/*
 * Describes chat_invites rows in C++: a struct with its table and column descriptions, and a
 * companion for writes that carry only some columns. Reading and writing both depend on the
 * descriptions, so a new column needs a member and an entry in fields(), and a place in insert()
 * if it is required.
 */
#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief A room invitation received by the user.
struct ChatInviteRow
{
    // Alone forms the key in info(), so the table has one invitation per room; a second one for
    // the same room meets the existing row.
    QString roomId;
    std::optional<QString> roomName;
    std::optional<QString> roomTopic;
    std::optional<QString> roomAvatarUrl;
    QString inviterId;
    std::optional<QString> joinRule;
    // A plain integer passed through the Integer codec, not a QDateTime through Millis as in the
    // other rows; callers convert it themselves.
    std::int64_t inviteTimestamp = 0;

    static constexpr const char* kClassName = "ChatInviteRow";
    static const database::TableInfo& info()
    {
        // The last list matches the arguments of insert(). The four members missing from it are
        // the std::optional ones.
        static const database::TableInfo kInfo{"chat_invites", {"room_id"}, {}, {"roomId", "inviterId", "inviteTimestamp"}};
        return kInfo;
    }
    static const auto& fields()
    {
        // Each entry pairs a member with its column name and its camel-case name. A wrong column
        // string still compiles, so check it against the table.
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Text>(&ChatInviteRow::roomId, "room_id", "roomId"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatInviteRow::roomName, "room_name", "roomName"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatInviteRow::roomTopic, "room_topic", "roomTopic"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatInviteRow::roomAvatarUrl, "room_avatar_url", "roomAvatarUrl"),
            database::field<database::codecs::Text>(&ChatInviteRow::inviterId, "inviter_id", "inviterId"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatInviteRow::joinRule, "join_rule", "joinRule"),
            database::field<database::codecs::Integer>(&ChatInviteRow::inviteTimestamp, "invite_timestamp", "inviteTimestamp"));
        return kFields;
    }

    bool operator==(const ChatInviteRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of chat_invites.
class ChatInvitesCompanion : public Companion<ChatInviteRow>
{
public:
    //! The required columns present, every other column absent.
    static ChatInvitesCompanion insert(const QString& roomId, const QString& inviterId, std::int64_t inviteTimestamp)
    {
        // Name, topic, avatar and join rule stay absent here; a caller that knows them sets them
        // on the returned companion.
        ChatInvitesCompanion c;
        c.set(&ChatInviteRow::roomId, roomId);
        c.set(&ChatInviteRow::inviterId, inviterId);
        c.set(&ChatInviteRow::inviteTimestamp, inviteTimestamp);
        return c;
    }
    QString toString() const { return Companion::toString("ChatInvitesCompanion"); }
};

using ChatInvitesTable = Table<ChatInviteRow>;

// Together with operator== this lets rows serve as QHash or QSet keys; the seed is mixed in so
// that the container's seed counts.
inline std::size_t qHash(const ChatInviteRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
