#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One key of the native core's chat sync state.
struct ChatSyncStateRow
{
    QString key;
    QString value;
    QString valueType;

    static constexpr const char* kClassName = "ChatSyncStateRow";
    static const TableInfo& info()
    {
        static const TableInfo kInfo{"chat_sync_states", {"key"}, {}, {"key", "value", "valueType"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            field<codecs::Text>(&ChatSyncStateRow::key, "key", "key"),
            field<codecs::Text>(&ChatSyncStateRow::value, "value", "value"),
            field<codecs::Text>(&ChatSyncStateRow::valueType, "value_type", "valueType"));
        return kFields;
    }

    bool operator==(const ChatSyncStateRow&) const = default;
    QString toString() const { return rows::toString(*this); }
    QJsonObject toJson() const { return rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return rows::toColumns(*this); }
};

//! \brief Change set of chat_sync_states.
class ChatSyncStatesCompanion : public Companion<ChatSyncStateRow>
{
public:
    //! The required columns present, every other column absent.
    static ChatSyncStatesCompanion insert(const QString& key, const QString& value, const QString& valueType)
    {
        ChatSyncStatesCompanion c;
        c.set(&ChatSyncStateRow::key, key);
        c.set(&ChatSyncStateRow::value, value);
        c.set(&ChatSyncStateRow::valueType, valueType);
        return c;
    }
    QString toString() const { return Companion::toString("ChatSyncStatesCompanion"); }
};

using ChatSyncStatesTable = Table<ChatSyncStateRow>;

inline std::size_t qHash(const ChatSyncStateRow& row, std::size_t seed = 0)
{
    return codecs::combine(seed, rows::hash(row));
}

} // namespace pellum::chat
