/*
 * Holds the C++ shape of a chat_reactions row along with the table and column descriptions the row
 * helpers work from. Reads fill the struct through fromRow, as ChatReactionDataAccess does, and
 * writes start from the companion's insert().
 */
#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One reaction event; `sendStatus` is kept as stored text.
struct ChatReactionRow
{
    QString id;
    QString roomId;
    // The event the reaction belongs to. ChatRoomDataAccess loads it when a room's latest event
    // turns out to be a reaction.
    QString targetEventId;
    QString senderId;
    QString key;
    QDateTime serverTs;
    // Neither required in info() nor set by insert(), though it is no std::optional; a caller who
    // wants a status written sets it on the companion.
    QString sendStatus;

    static constexpr const char* kClassName = "ChatReactionRow";
    static const database::TableInfo& info()
    {
        // Only the id is the key, so this description does not keep one sender from having two
        // rows with the same key text on one message.
        static const database::TableInfo kInfo{"chat_reactions", {"id"}, {}, {"id", "roomId", "targetEventId", "senderId", "key", "serverTs"}};
        return kInfo;
    }
    static const auto& fields()
    {
        // server_ts goes through Millis, so the QDateTime is stored as a number and ORDER BY
        // server_ts sorts by time.
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Text>(&ChatReactionRow::id, "id", "id"),
            database::field<database::codecs::Text>(&ChatReactionRow::roomId, "room_id", "roomId"),
            database::field<database::codecs::Text>(&ChatReactionRow::targetEventId, "target_event_id", "targetEventId"),
            database::field<database::codecs::Text>(&ChatReactionRow::senderId, "sender_id", "senderId"),
            database::field<database::codecs::Text>(&ChatReactionRow::key, "key", "key"),
            database::field<database::codecs::Millis>(&ChatReactionRow::serverTs, "server_ts", "serverTs"),
            database::field<database::codecs::Text>(&ChatReactionRow::sendStatus, "send_status", "sendStatus"));
        return kFields;
    }

    // Includes sendStatus, so a reaction whose status changed is unequal to its earlier read.
    bool operator==(const ChatReactionRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of chat_reactions.
class ChatReactionsCompanion : public Companion<ChatReactionRow>
{
public:
    //! The required columns present, every other column absent.
    static ChatReactionsCompanion insert(const QString& id, const QString& roomId, const QString& targetEventId, const QString& senderId, const QString& key, const QDateTime& serverTs)
    {
        // Five neighbouring arguments are QString; a swapped target and sender would compile and
        // store the ids in the wrong columns.
        ChatReactionsCompanion c;
        c.set(&ChatReactionRow::id, id);
        c.set(&ChatReactionRow::roomId, roomId);
        c.set(&ChatReactionRow::targetEventId, targetEventId);
        c.set(&ChatReactionRow::senderId, senderId);
        c.set(&ChatReactionRow::key, key);
        c.set(&ChatReactionRow::serverTs, serverTs);
        return c;
    }
    QString toString() const { return Companion::toString("ChatReactionsCompanion"); }
};

using ChatReactionsTable = Table<ChatReactionRow>;

// Lets reactions be hashed by Qt containers; the hash is over the row, not just its id, in line
// with operator==.
inline std::size_t qHash(const ChatReactionRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
