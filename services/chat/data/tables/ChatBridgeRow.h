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
    QString id;
    QString network;
    std::optional<QString> networkName;
    std::optional<QString> url;
    std::optional<QString> icon;
    std::optional<QString> bridgeBot;
    std::optional<QString> bridgeId;
    std::optional<QString> commandPrefix;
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
    QDateTime createdAt;

    static constexpr const char* kClassName = "ChatBridgeRow";
    static const TableInfo& info()
    {
        static const TableInfo kInfo{"chat_bridges", {"id"}, {{"network", "bridge_id"}}, {"id", "network"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            field<codecs::Text>(&ChatBridgeRow::id, "id", "id"),
            field<codecs::Text>(&ChatBridgeRow::network, "network", "network"),
            field<codecs::Opt<codecs::Text>>(&ChatBridgeRow::networkName, "network_name", "networkName"),
            field<codecs::Opt<codecs::Text>>(&ChatBridgeRow::url, "url", "url"),
            field<codecs::Opt<codecs::Text>>(&ChatBridgeRow::icon, "icon", "icon"),
            field<codecs::Opt<codecs::Text>>(&ChatBridgeRow::bridgeBot, "bridge_bot", "bridgeBot"),
            field<codecs::Opt<codecs::Text>>(&ChatBridgeRow::bridgeId, "bridge_id", "bridgeId"),
            field<codecs::Opt<codecs::Text>>(&ChatBridgeRow::commandPrefix, "command_prefix", "commandPrefix"),
            field<codecs::Text>(&ChatBridgeRow::state, "state", "state"),
            field<codecs::Text>(&ChatBridgeRow::syncStatus, "sync_status", "syncStatus"),
            field<codecs::Opt<codecs::Text>>(&ChatBridgeRow::stateInfo, "state_info", "stateInfo"),
            field<codecs::Opt<codecs::Text>>(&ChatBridgeRow::space, "space", "space"),
            field<codecs::Opt<codecs::Text>>(&ChatBridgeRow::managementRoom, "management_room", "managementRoom"),
            field<codecs::Opt<codecs::Text>>(&ChatBridgeRow::phone, "phone", "phone"),
            field<codecs::Opt<codecs::Text>>(&ChatBridgeRow::email, "email", "email"),
            field<codecs::Opt<codecs::Text>>(&ChatBridgeRow::username, "username", "username"),
            field<codecs::Opt<codecs::Text>>(&ChatBridgeRow::name, "name", "name"),
            field<codecs::Opt<codecs::Text>>(&ChatBridgeRow::avatar, "avatar", "avatar"),
            field<codecs::Opt<codecs::Text>>(&ChatBridgeRow::errorMessage, "error_message", "errorMessage"),
            field<codecs::Millis>(&ChatBridgeRow::createdAt, "created_at", "createdAt"));
        return kFields;
    }

    bool operator==(const ChatBridgeRow&) const = default;
    QString toString() const { return rows::toString(*this); }
    QJsonObject toJson() const { return rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return rows::toColumns(*this); }
};

//! \brief Change set of chat_bridges.
class ChatBridgesCompanion : public Companion<ChatBridgeRow>
{
public:
    //! The required columns present, every other column absent.
    static ChatBridgesCompanion insert(const QString& id, const QString& network)
    {
        ChatBridgesCompanion c;
        c.set(&ChatBridgeRow::id, id);
        c.set(&ChatBridgeRow::network, network);
        return c;
    }
    QString toString() const { return Companion::toString("ChatBridgesCompanion"); }
};

using ChatBridgesTable = Table<ChatBridgeRow>;

inline std::size_t qHash(const ChatBridgeRow& row, std::size_t seed = 0)
{
    return codecs::combine(seed, rows::hash(row));
}

} // namespace pellum::chat
