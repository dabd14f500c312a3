/*
 * Describes a message_search entry as five text columns and builds the change set that adds one.
 * Unlike the tables with a key, it gives the statement builders no column to find an existing
 * entry by, so its metadata serves inserts rather than updates in place.
 */
#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One message in the message search index.
struct MessageSearchRow
{
    QString eventId;
    QString roomId;
    // Held as text here, whereas ChatUserRow keeps its serverTs as an optional QDateTime through
    // the Millis codec; the two cannot be compared or assigned without a conversion.
    QString serverTs;
    QString sender;
    QString content;

    static constexpr const char* kClassName = "MessageSearchRow";
    static const database::TableInfo& info()
    {
        // Both key lists are empty. The update and upsert builders form WHERE and ON CONFLICT from
        // key columns, so plain insert is the builder that fits this table. validateIntegrity
        // checks for missing and NULL columns only, so it does not notice an event that is already
        // indexed.
        static const database::TableInfo kInfo{"message_search", {}, {}, {"eventId", "roomId", "serverTs", "sender", "content"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Text>(&MessageSearchRow::eventId, "event_id", "eventId"),
            database::field<database::codecs::Text>(&MessageSearchRow::roomId, "room_id", "roomId"),
            database::field<database::codecs::Text>(&MessageSearchRow::serverTs, "server_ts", "serverTs"),
            database::field<database::codecs::Text>(&MessageSearchRow::sender, "sender", "sender"),
            database::field<database::codecs::Text>(&MessageSearchRow::content, "content", "content"));
        return kFields;
    }

    bool operator==(const MessageSearchRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of message_search.
class MessageSearchCompanion : public Companion<MessageSearchRow>
{
public:
    //! The required columns present, every other column absent.
    static MessageSearchCompanion insert(const QString& eventId, const QString& roomId, const QString& serverTs, const QString& sender, const QString& content)
    {
        // All five arguments have the same type, so the compiler accepts them in a wrong order;
        // each must match its parameter position.
        MessageSearchCompanion c;
        c.set(&MessageSearchRow::eventId, eventId);
        c.set(&MessageSearchRow::roomId, roomId);
        c.set(&MessageSearchRow::serverTs, serverTs);
        c.set(&MessageSearchRow::sender, sender);
        c.set(&MessageSearchRow::content, content);
        return c;
    }
    QString toString() const { return Companion::toString("MessageSearchCompanion"); }
};

using MessageSearchTable = Table<MessageSearchRow>;

inline std::size_t qHash(const MessageSearchRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
