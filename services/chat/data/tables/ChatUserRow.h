/*
 * Maps one chat_users row to a struct and pairs it with a change set for partial writes. A write
 * starts from insert(), gains further columns through set(), and becomes SQL in the builders of
 * pellum::chat::statements, which take the table name and keys from info().
 */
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
    // In a change set, std::nullopt given for this column is a present NULL and gets written,
    // while a column that was not set stays out of the statement.
    std::optional<QString> name;
    std::optional<QString> avatar;
    std::optional<QDateTime> serverTs;
    std::optional<QString> dmRoom;

    static constexpr const char* kClassName = "ChatUserRow";
    static const database::TableInfo& info()
    {
        // Keys are listed by SQL column name but required columns by member name, because
        // validateIntegrity compares the last list with f.name. Writing "user_id" there would
        // match no field and silently drop the check.
        static const database::TableInfo kInfo{"chat_users", {"user_id"}, {}, {"userId"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Text>(&ChatUserRow::userId, "user_id", "userId"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatUserRow::name, "name", "name"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatUserRow::avatar, "avatar", "avatar"),
            database::field<database::codecs::Opt<database::codecs::Millis>>(&ChatUserRow::serverTs, "server_ts", "serverTs"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatUserRow::dmRoom, "dm_room", "dmRoom"));
        return kFields;
    }

    bool operator==(const ChatUserRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of chat_users.
class ChatUsersCompanion : public Companion<ChatUserRow>
{
public:
    //! The required columns present, every other column absent.
    static ChatUsersCompanion insert(const QString& userId)
    {
        // Upserting this set as it is ends in ON CONFLICT ("user_id") DO NOTHING, since no column
        // is left to assign. With name set too, it ends in DO UPDATE SET "name" = excluded."name".
        ChatUsersCompanion c;
        c.set(&ChatUserRow::userId, userId);
        return c;
    }
    QString toString() const { return Companion::toString("ChatUsersCompanion"); }
};

using ChatUsersTable = Table<ChatUserRow>;

inline std::size_t qHash(const ChatUserRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
