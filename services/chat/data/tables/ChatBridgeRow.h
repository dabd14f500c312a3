/*
 * Describes chat_bridges once and derives the rest from that description. ChatBridgeRow holds a
 * full row, info names the table and its keys, and fields ties each member to its column and codec
 * for the generic row functions. ChatBridgesCompanion carries a partial write of the same columns,
 * in which a column can be absent. A new column needs both a member and an entry in fields.
 */
#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One account linked at a messaging-network bridge; state and sync status as stored text.
struct ChatBridgeRow
{
    // The primary key, by which a single account is removed.
    QString id;
    QString network;
    // In the optional members nullopt stands for a NULL column, which is different from an empty
    // text.
    std::optional<QString> networkName;
    std::optional<QString> url;
    std::optional<QString> icon;
    std::optional<QString> bridgeBot;
    // Together with network this identifies an account at its bridge. A network sync compares it
    // to decide which rows to delete, and leaves rows where it is NULL.
    std::optional<QString> bridgeId;
    std::optional<QString> commandPrefix;
    // Plain text and not optional, like syncStatus below, so its field entry uses the Text codec
    // without Opt.
    QString state;
    QString syncStatus;
    std::optional<QString> stateInfo;
    std::optional<QString> space;
    std::optional<QString> managementRoom;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> username;
    std::optional<QString> name;
    std::optional<QString> avatar;
    std::optional<QString> errorMessage;
    // The one member that is not text; it goes through the Millis codec. Accounts of a network are
    // listed by it, with id breaking ties.
    QDateTime createdAt;

    static constexpr const char* kClassName = "ChatBridgeRow";
    static const database::TableInfo& info()
    {
        // In order: the table name, the primary key, the further unique key of network and
        // bridge_id, and the columns that insert requires.
        static const database::TableInfo kInfo{"chat_bridges", {"id"}, {{"network", "bridge_id"}}, {"id", "network"}};
        return kInfo;
    }
    static const auto& fields()
    {
        // Each entry pairs a member with its codec, its column name and its camelCase name. The
        // codec must match the member's type, with Opt around it for an optional one. A member
        // left out here would still compile and still count in operator==, yet the generic
        // functions would not see it. The tuple is built once, on first use.
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Text>(&ChatBridgeRow::id, "id", "id"),
            database::field<database::codecs::Text>(&ChatBridgeRow::network, "network", "network"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatBridgeRow::networkName, "network_name", "networkName"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatBridgeRow::url, "url", "url"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatBridgeRow::icon, "icon", "icon"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatBridgeRow::bridgeBot, "bridge_bot", "bridgeBot"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatBridgeRow::bridgeId, "bridge_id", "bridgeId"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatBridgeRow::commandPrefix, "command_prefix", "commandPrefix"),
            database::field<database::codecs::Text>(&ChatBridgeRow::state, "state", "state"),
            database::field<database::codecs::Text>(&ChatBridgeRow::syncStatus, "sync_status", "syncStatus"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatBridgeRow::stateInfo, "state_info", "stateInfo"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatBridgeRow::space, "space", "space"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatBridgeRow::managementRoom, "management_room", "managementRoom"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatBridgeRow::phone, "phone", "phone"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatBridgeRow::email, "email", "email"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatBridgeRow::username, "username", "username"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatBridgeRow::name, "name", "name"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatBridgeRow::avatar, "avatar", "avatar"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatBridgeRow::errorMessage, "error_message", "errorMessage"),
            database::field<database::codecs::Millis>(&ChatBridgeRow::createdAt, "created_at", "createdAt"));
        return kFields;
    }

    // Compares every member, createdAt included, so two reads of an account differ as soon as one
    // column changed.
    bool operator==(const ChatBridgeRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of chat_bridges.
class ChatBridgesCompanion : public Companion<ChatBridgeRow>
{
public:
    //! The required columns present, every other column absent.
    static ChatBridgesCompanion insert(const QString& id, const QString& network)
    {
        // Members not set here stay absent, which is not the same as NULL: an absent column leaves
        // the stored value alone when the account is written again. Callers set further columns on
        // the returned object.
        ChatBridgesCompanion c;
        c.set(&ChatBridgeRow::id, id);
        c.set(&ChatBridgeRow::network, network);
        return c;
    }
    QString toString() const { return Companion::toString("ChatBridgesCompanion"); }
};

using ChatBridgesTable = Table<ChatBridgeRow>;

// Lives in the row's namespace so that Qt's hash containers find it by argument lookup. The
// caller's seed is mixed into the row's hash.
inline std::size_t qHash(const ChatBridgeRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
