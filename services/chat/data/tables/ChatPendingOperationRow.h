/*
 * Carries chat_pending_operations rows between the database and C++. The struct holds one row, its
 * static descriptions tell the shared helpers how the table and columns look, and the companion
 * gathers values for a write. Nothing here interprets an operation; type and data pass through as
 * text.
 */
#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief An operation the native core holds as pending.
struct ChatPendingOperationRow
{
    // The sole key column in info(), so an operation is identified by this text and not by its
    // entity or time.
    QString operationId;
    QString operationType;
    QString entityId;
    // Kept as the stored text; neither the struct nor its codec parses it.
    QString data;
    QDateTime timestamp;
    QString userId;
    // The only optional member, so code reading it must handle an operation without a room.
    std::optional<QString> roomId;

    static constexpr const char* kClassName = "ChatPendingOperationRow";
    static const database::TableInfo& info()
    {
        // The last list holds the six members insert() takes; roomId is missing from both. A
        // member made required has to be added in both places.
        static const database::TableInfo kInfo{"chat_pending_operations", {"operation_id"}, {}, {"operationId", "operationType", "entityId", "data", "timestamp", "userId"}};
        return kInfo;
    }
    static const auto& fields()
    {
        // Millis converts between the stored number and QDateTime; the Text columns need no Opt
        // except room_id, whose member is a std::optional.
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Text>(&ChatPendingOperationRow::operationId, "operation_id", "operationId"),
            database::field<database::codecs::Text>(&ChatPendingOperationRow::operationType, "operation_type", "operationType"),
            database::field<database::codecs::Text>(&ChatPendingOperationRow::entityId, "entity_id", "entityId"),
            database::field<database::codecs::Text>(&ChatPendingOperationRow::data, "data", "data"),
            database::field<database::codecs::Millis>(&ChatPendingOperationRow::timestamp, "timestamp", "timestamp"),
            database::field<database::codecs::Text>(&ChatPendingOperationRow::userId, "user_id", "userId"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatPendingOperationRow::roomId, "room_id", "roomId"));
        return kFields;
    }

    // Equality covers data and timestamp too, so comparing operations by identity alone means
    // comparing operationId.
    bool operator==(const ChatPendingOperationRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of chat_pending_operations.
class ChatPendingOperationsCompanion : public Companion<ChatPendingOperationRow>
{
public:
    //! The required columns present, every other column absent.
    static ChatPendingOperationsCompanion insert(const QString& operationId, const QString& operationType, const QString& entityId, const QString& data, const QDateTime& timestamp, const QString& userId)
    {
        // The first four arguments are all QString, so the compiler does not notice two swapped
        // ones; check the order at the call.
        ChatPendingOperationsCompanion c;
        c.set(&ChatPendingOperationRow::operationId, operationId);
        c.set(&ChatPendingOperationRow::operationType, operationType);
        c.set(&ChatPendingOperationRow::entityId, entityId);
        c.set(&ChatPendingOperationRow::data, data);
        c.set(&ChatPendingOperationRow::timestamp, timestamp);
        c.set(&ChatPendingOperationRow::userId, userId);
        return c;
    }
    QString toString() const { return Companion::toString("ChatPendingOperationsCompanion"); }
};

using ChatPendingOperationsTable = Table<ChatPendingOperationRow>;

// Hashes the row's contents, so a row used as a QHash or QSet key must not be changed while it is
// in there.
inline std::size_t qHash(const ChatPendingOperationRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
