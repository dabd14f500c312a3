#pragma once

#include "services/chat/data/tables/Table.h"
#include "services/chat/models/ChatSendStatus.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One row of chat_events: a message or event of a room, or a local echo of a send.
//!
//! `reactedToId`, `decryptionFailed`, `encryptedPayload` and `sessionId` belong to the native
//! core; the program never puts them into a change set.
struct ChatEventRow
{
    QString id;
    QString roomId;
    QString senderId;
    std::optional<QString> senderName;
    QString content;
    QString contentType;
    std::optional<QString> matrixEventType;
    QDateTime serverTs;
    std::optional<QDateTime> receivedTs;
    std::optional<QString> transactionId;
    ChatSendStatus sendStatus = ChatSendStatus::pending;
    std::optional<QString> sendError;
    std::optional<QString> replyToId;
    std::optional<QString> reactedToId;
    bool decryptionFailed = false;
    std::optional<QString> encryptedPayload;
    std::optional<QString> sessionId;
    bool isEdited = false;
    std::optional<QDateTime> editedTs;
    bool isForwarded = false;
    std::optional<QStringList> mentions;
    std::optional<QString> mediaUrl;
    std::optional<QJsonObject> mediaInfo;
    std::optional<std::vector<QJsonObject>> linkPreviews;
    std::optional<QString> formattedBody;
    std::optional<QJsonObject> metadata;
    std::optional<std::int64_t> expirationTs;

    static constexpr const char* kClassName = "ChatEventRow";
    static const TableInfo& info()
    {
        static const TableInfo kInfo{"chat_events", {"id"}, {}, {"id", "roomId", "senderId", "content", "contentType", "serverTs", "sendStatus"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            field<codecs::Text>(&ChatEventRow::id, "id", "id"),
            field<codecs::Text>(&ChatEventRow::roomId, "room_id", "roomId"),
            field<codecs::Text>(&ChatEventRow::senderId, "sender_id", "senderId"),
            field<codecs::Opt<codecs::Text>>(&ChatEventRow::senderName, "sender_name", "senderName"),
            field<codecs::Text>(&ChatEventRow::content, "content", "content"),
            field<codecs::Text>(&ChatEventRow::contentType, "content_type", "contentType"),
            field<codecs::Opt<codecs::Text>>(&ChatEventRow::matrixEventType, "matrix_event_type", "matrixEventType"),
            field<codecs::Millis>(&ChatEventRow::serverTs, "server_ts", "serverTs"),
            field<codecs::Opt<codecs::Seconds>>(&ChatEventRow::receivedTs, "received_ts", "receivedTs"),
            field<codecs::Opt<codecs::Text>>(&ChatEventRow::transactionId, "transaction_id", "transactionId"),
            field<codecs::SendStatus>(&ChatEventRow::sendStatus, "send_status", "sendStatus"),
            field<codecs::Opt<codecs::Text>>(&ChatEventRow::sendError, "send_error", "sendError"),
            field<codecs::Opt<codecs::Text>>(&ChatEventRow::replyToId, "reply_to_id", "replyToId"),
            field<codecs::Opt<codecs::Text>>(&ChatEventRow::reactedToId, "reacted_to_id", "reactedToId"),
            field<codecs::Bool>(&ChatEventRow::decryptionFailed, "decryption_failed", "decryptionFailed"),
            field<codecs::Opt<codecs::Text>>(&ChatEventRow::encryptedPayload, "encrypted_payload", "encryptedPayload"),
            field<codecs::Opt<codecs::Text>>(&ChatEventRow::sessionId, "session_id", "sessionId"),
            field<codecs::Bool>(&ChatEventRow::isEdited, "is_edited", "isEdited"),
            field<codecs::Opt<codecs::Millis>>(&ChatEventRow::editedTs, "edited_ts", "editedTs"),
            field<codecs::Bool>(&ChatEventRow::isForwarded, "is_forwarded", "isForwarded"),
            field<codecs::Lenient<codecs::StringList>>(&ChatEventRow::mentions, "mentions", "mentions"),
            field<codecs::Opt<codecs::Text>>(&ChatEventRow::mediaUrl, "media_url", "mediaUrl"),
            field<codecs::Lenient<codecs::JsonMap>>(&ChatEventRow::mediaInfo, "media_info", "mediaInfo"),
            field<codecs::Lenient<codecs::MapList>>(&ChatEventRow::linkPreviews, "link_previews", "linkPreviews"),
            field<codecs::Opt<codecs::Text>>(&ChatEventRow::formattedBody, "formatted_body", "formattedBody"),
            field<codecs::Lenient<codecs::JsonMap>>(&ChatEventRow::metadata, "metadata", "metadata"),
            field<codecs::Opt<codecs::Integer>>(&ChatEventRow::expirationTs, "expiration_ts", "expirationTs"));
        return kFields;
    }

    bool operator==(const ChatEventRow&) const = default;
    QString toString() const { return rows::toString(*this); }
    QJsonObject toJson() const { return rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return rows::toColumns(*this); }
};

//! \brief Change set of chat_events.
class ChatEventsCompanion : public Companion<ChatEventRow>
{
public:
    //! The required columns present, every other column absent.
    static ChatEventsCompanion insert(const QString& id, const QString& roomId, const QString& senderId, const QString& content, const QString& contentType, const QDateTime& serverTs, ChatSendStatus sendStatus)
    {
        ChatEventsCompanion c;
        c.set(&ChatEventRow::id, id);
        c.set(&ChatEventRow::roomId, roomId);
        c.set(&ChatEventRow::senderId, senderId);
        c.set(&ChatEventRow::content, content);
        c.set(&ChatEventRow::contentType, contentType);
        c.set(&ChatEventRow::serverTs, serverTs);
        c.set(&ChatEventRow::sendStatus, sendStatus);
        return c;
    }
    QString toString() const { return Companion::toString("ChatEventsCompanion"); }
};

using ChatEventsTable = Table<ChatEventRow>;

inline std::size_t qHash(const ChatEventRow& row, std::size_t seed = 0)
{
    return codecs::combine(seed, rows::hash(row));
}

} // namespace pellum::chat
