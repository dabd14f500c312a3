#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One Matrix user known to the chat store.
struct ChatUserRow
{
    QString userId;
    std::optional<QString> name;
    std::optional<QString> avatar;
    std::optional<QDateTime> serverTs;
    std::optional<QString> dmRoom;

    static constexpr const char* kClassName = "ChatUserRow";
    static const TableInfo& info()
    {
        static const TableInfo kInfo{"chat_users", {"user_id"}, {}, {"userId"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            field<codecs::Text>(&ChatUserRow::userId, "user_id", "userId"),
            field<codecs::Opt<codecs::Text>>(&ChatUserRow::name, "name", "name"),
            field<codecs::Opt<codecs::Text>>(&ChatUserRow::avatar, "avatar", "avatar"),
            field<codecs::Opt<codecs::Millis>>(&ChatUserRow::serverTs, "server_ts", "serverTs"),
            field<codecs::Opt<codecs::Text>>(&ChatUserRow::dmRoom, "dm_room", "dmRoom"));
        return kFields;
    }

    bool operator==(const ChatUserRow&) const = default;
    QString toString() const { return rows::toString(*this); }
    QJsonObject toJson() const { return rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return rows::toColumns(*this); }
};

//! \brief Change set of chat_users.
class ChatUsersCompanion : public Companion<ChatUserRow>
{
public:
    //! The required columns present, every other column absent.
    static ChatUsersCompanion insert(const QString& userId)
    {
        ChatUsersCompanion c;
        c.set(&ChatUserRow::userId, userId);
        return c;
    }
    QString toString() const { return Companion::toString("ChatUsersCompanion"); }
};

using ChatUsersTable = Table<ChatUserRow>;

inline std::size_t qHash(const ChatUserRow& row, std::size_t seed = 0)
{
    return codecs::combine(seed, rows::hash(row));
}

} // namespace pellum::chat
