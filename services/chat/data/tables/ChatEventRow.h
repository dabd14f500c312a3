/*
 * Maps the chat_events table to a C++ row and to a change set that carries just some of its
 * columns. The tuple in fields() ties each member to its column, its JSON name and the codec
 * between them, while info() names the table and its key. The row passes itself to shared helpers
 * for text, JSON, columns and hash. Writers fill a ChatEventsCompanion by member pointer, so a
 * column they do not set stays out of the change.
 */
#pragma once

#include "services/chat/data/tables/SendStatusCodec.h"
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
    // Stored in milliseconds, unlike receivedTs; queries use it for ranges and for ordering.
    QDateTime serverTs;
    // Stored in whole seconds, so SQL that compares it with a millisecond value has to multiply by
    // 1000 and allow for the 999 milliseconds lost. It is empty when the column is null.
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
    // Stored as JSON text, which the aggregate queries scan for pdf and vcard to tell kinds of
    // files apart; changing its keys or values can shift those counts.
    std::optional<QJsonObject> mediaInfo;
    std::optional<std::vector<QJsonObject>> linkPreviews;
    std::optional<QString> formattedBody;
    // setLocalPath writes the key localPath into this JSON directly in SQL. A change set carries
    // the map as a whole, so setting it there also decides over keys that others have written.
    std::optional<QJsonObject> metadata;
    // Kept as the plain integer of the column; no codec turns it into a date as for the other
    // times.
    std::optional<std::int64_t> expirationTs;

    static constexpr const char* kClassName = "ChatEventRow";
    // The last list uses member names such as roomId, not column names such as room_id, and holds
    // the same seven that ChatEventsCompanion::insert sets; keep the two in step.
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"chat_events", {"id"}, {}, {"id", "roomId", "senderId", "content", "contentType", "serverTs", "sendStatus"}};
        return kInfo;
    }
    // Each entry gives the member, the column and the JSON name in that order, for example
    // receivedTs, received_ts, receivedTs. A member added to the struct but not here would still
    // take part in operator== yet be unknown to this mapping. The codec has to fit the member's
    // type and the unit of the column: serverTs uses Millis, receivedTs Seconds.
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Text>(&ChatEventRow::id, "id", "id"),
            database::field<database::codecs::Text>(&ChatEventRow::roomId, "room_id", "roomId"),
            database::field<database::codecs::Text>(&ChatEventRow::senderId, "sender_id", "senderId"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatEventRow::senderName, "sender_name", "senderName"),
            database::field<database::codecs::Text>(&ChatEventRow::content, "content", "content"),
            database::field<database::codecs::Text>(&ChatEventRow::contentType, "content_type", "contentType"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatEventRow::matrixEventType, "matrix_event_type", "matrixEventType"),
            database::field<database::codecs::Millis>(&ChatEventRow::serverTs, "server_ts", "serverTs"),
            database::field<database::codecs::Opt<database::codecs::Seconds>>(&ChatEventRow::receivedTs, "received_ts", "receivedTs"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatEventRow::transactionId, "transaction_id", "transactionId"),
            database::field<codecs::SendStatus>(&ChatEventRow::sendStatus, "send_status", "sendStatus"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatEventRow::sendError, "send_error", "sendError"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatEventRow::replyToId, "reply_to_id", "replyToId"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatEventRow::reactedToId, "reacted_to_id", "reactedToId"),
            database::field<database::codecs::Bool>(&ChatEventRow::decryptionFailed, "decryption_failed", "decryptionFailed"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatEventRow::encryptedPayload, "encrypted_payload", "encryptedPayload"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatEventRow::sessionId, "session_id", "sessionId"),
            database::field<database::codecs::Bool>(&ChatEventRow::isEdited, "is_edited", "isEdited"),
            database::field<database::codecs::Opt<database::codecs::Millis>>(&ChatEventRow::editedTs, "edited_ts", "editedTs"),
            database::field<database::codecs::Bool>(&ChatEventRow::isForwarded, "is_forwarded", "isForwarded"),
            database::field<database::codecs::Lenient<database::codecs::StringList>>(&ChatEventRow::mentions, "mentions", "mentions"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatEventRow::mediaUrl, "media_url", "mediaUrl"),
            database::field<database::codecs::Lenient<database::codecs::JsonMap>>(&ChatEventRow::mediaInfo, "media_info", "mediaInfo"),
            database::field<database::codecs::Lenient<database::codecs::MapList>>(&ChatEventRow::linkPreviews, "link_previews", "linkPreviews"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatEventRow::formattedBody, "formatted_body", "formattedBody"),
            database::field<database::codecs::Lenient<database::codecs::JsonMap>>(&ChatEventRow::metadata, "metadata", "metadata"),
            database::field<database::codecs::Opt<database::codecs::Integer>>(&ChatEventRow::expirationTs, "expiration_ts", "expirationTs"));
        return kFields;
    }

    // Compares all members, so an empty optional differs from one that holds an empty string.
    bool operator==(const ChatEventRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of chat_events.
class ChatEventsCompanion : public Companion<ChatEventRow>
{
public:
    //! The required columns present, every other column absent.
    static ChatEventsCompanion insert(const QString& id, const QString& roomId, const QString& senderId, const QString& content, const QString& contentType, const QDateTime& serverTs, ChatSendStatus sendStatus)
    {
        // Optional columns can be added afterwards with set(), which takes them as std::optional,
        // as markSendFailed does for sendError.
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
    // The call names the base class because this method hides the one it inherits.
    QString toString() const { return Companion::toString("ChatEventsCompanion"); }
};

using ChatEventsTable = Table<ChatEventRow>;

// Lets rows be keys of QHash and QSet, which find it through the namespace of the row. Rows that
// compare equal must hash equal, so a change to operator== has to be matched here.
inline std::size_t qHash(const ChatEventRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
