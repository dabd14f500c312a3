#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief A room capability document (JSON) that rooms point to.
struct ChatRoomSpecRow
{
    QString id;
    QString content;
    QDateTime createdTime;

    static constexpr const char* kClassName = "ChatRoomSpecRow";
    static const TableInfo& info()
    {
        static const TableInfo kInfo{"chat_room_specs", {"id"}, {}, {"id", "content"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            field<codecs::Text>(&ChatRoomSpecRow::id, "id", "id"),
            field<codecs::Text>(&ChatRoomSpecRow::content, "content", "content"),
            field<codecs::Millis>(&ChatRoomSpecRow::createdTime, "created_time", "createdTime"));
        return kFields;
    }

    bool operator==(const ChatRoomSpecRow&) const = default;
    QString toString() const { return rows::toString(*this); }
    QJsonObject toJson() const { return rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return rows::toColumns(*this); }
};

//! \brief Change set of chat_room_specs.
class ChatRoomSpecsCompanion : public Companion<ChatRoomSpecRow>
{
public:
    //! The required columns present, every other column absent.
    static ChatRoomSpecsCompanion insert(const QString& id, const QString& content)
    {
        ChatRoomSpecsCompanion c;
        c.set(&ChatRoomSpecRow::id, id);
        c.set(&ChatRoomSpecRow::content, content);
        return c;
    }
    QString toString() const { return Companion::toString("ChatRoomSpecsCompanion"); }
};

using ChatRoomSpecsTable = Table<ChatRoomSpecRow>;

inline std::size_t qHash(const ChatRoomSpecRow& row, std::size_t seed = 0)
{
    return codecs::combine(seed, rows::hash(row));
}

} // namespace pellum::chat
