/*
 * Maps chat_sync_states, a key-value table whose rows carry their value as text beside the name of
 * its type. The row and its companion follow the pattern of the other chat tables: fields() feeds
 * the shared helpers, and the companion holds the columns to write.
 */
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
    // Text whatever the type is; nothing here converts it or checks that it fits valueType.
    QString value;
    QString valueType;

    static constexpr const char* kClassName = "ChatSyncStateRow";
    static const database::TableInfo& info()
    {
        // All three members are required, so insert takes the complete row.
        static const database::TableInfo kInfo{"chat_sync_states", {"key"}, {}, {"key", "value", "valueType"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Text>(&ChatSyncStateRow::key, "key", "key"),
            database::field<database::codecs::Text>(&ChatSyncStateRow::value, "value", "value"),
            database::field<database::codecs::Text>(&ChatSyncStateRow::valueType, "value_type", "valueType"));
        return kFields;
    }

    // The type counts too: the same key and value under another valueType make an unequal row.
    bool operator==(const ChatSyncStateRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of chat_sync_states.
class ChatSyncStatesCompanion : public Companion<ChatSyncStateRow>
{
public:
    //! The required columns present, every other column absent.
    static ChatSyncStatesCompanion insert(const QString& key, const QString& value, const QString& valueType)
    {
        // Three QString arguments in a row: swapping value and valueType would compile, so keep to
        // the order key, value, type.
        ChatSyncStatesCompanion c;
        c.set(&ChatSyncStateRow::key, key);
        c.set(&ChatSyncStateRow::value, value);
        c.set(&ChatSyncStateRow::valueType, valueType);
        return c;
    }
    QString toString() const { return Companion::toString("ChatSyncStatesCompanion"); }
};

using ChatSyncStatesTable = Table<ChatSyncStateRow>;

// Hashes the whole row; to look up state by name, use the key string as the hash key instead.
inline std::size_t qHash(const ChatSyncStateRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
