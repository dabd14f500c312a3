#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief The power-level document (JSON) of a room, keyed by the room id.
struct ChatRoomPowerLevelRow
{
    QString id;
    QString content;
    QDateTime createdTime;

    static constexpr const char* kClassName = "ChatRoomPowerLevelRow";
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"chat_room_power_levels", {"id"}, {}, {"id", "content"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Text>(&ChatRoomPowerLevelRow::id, "id", "id"),
            database::field<database::codecs::Text>(&ChatRoomPowerLevelRow::content, "content", "content"),
            database::field<database::codecs::Millis>(&ChatRoomPowerLevelRow::createdTime, "created_time", "createdTime"));
        return kFields;
    }

    bool operator==(const ChatRoomPowerLevelRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of chat_room_power_levels.
class ChatRoomPowerLevelsCompanion : public Companion<ChatRoomPowerLevelRow>
{
public:
    //! The required columns present, every other column absent.
    static ChatRoomPowerLevelsCompanion insert(const QString& id, const QString& content)
    {
        ChatRoomPowerLevelsCompanion c;
        c.set(&ChatRoomPowerLevelRow::id, id);
        c.set(&ChatRoomPowerLevelRow::content, content);
        return c;
    }
    QString toString() const { return Companion::toString("ChatRoomPowerLevelsCompanion"); }
};

using ChatRoomPowerLevelsTable = Table<ChatRoomPowerLevelRow>;

inline std::size_t qHash(const ChatRoomPowerLevelRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
