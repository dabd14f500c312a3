#pragma once

#include "services/chat/models/ChatContentType.h"
#include "services/chat/models/ChatLinkPreview.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/chat/models/ChatModelContext.h"
#include "services/chat/models/ChatReaction.h"
#include "services/chat/models/ChatRoomMember.h"
#include "services/chat/models/ChatSendStatus.h"
#include "services/chat/models/EncryptedState.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace pellum::chat {

struct ChatEventRow;
class ChatEvent;
using ChatEventPtr = std::shared_ptr<const ChatEvent>;

//! \brief One message or event of a room as the chat screens see it. Immutable value:
//! changes go through copyWith() and a write of the copy.
//!
//! Equality runs over the 25 fields in declaration order. The sender member, the media
//! information and the link previews compare as the same objects; the reply target,
//! reactions, lists and metadata compare by value.
class ChatEvent
{
public:
    struct Fields
    {
        QString id;
        QString senderId;
        std::optional<QString> senderName;
        QString roomId;
        QString content;
        ChatContentType contentType = ChatContentType::text;
        std::optional<QString> matrixEventType;
        QDateTime serverTs;
        std::optional<QString> transactionId;
        ChatSendStatus sendStatus = ChatSendStatus::pending;
        std::optional<QString> sendError;
        std::optional<QString> replyToEventId;
        bool isEdited = false;
        std::optional<QDateTime> editedTs;
        bool isForwarded = false;
        QStringList mentions;
        std::optional<QList<ChatReaction>> reactions;
        ChatEventPtr replyToEvent;
        std::optional<QString> mediaUrl;
        ChatMediaInfoPtr mediaInfo;
        std::optional<QList<ChatLinkPreviewPtr>> linkPreviews;
        std::optional<QString> formattedBody;
        QJsonObject metadata;
        ChatRoomMemberPtr senderMember; //!< never null once built: a placeholder stands in
        std::optional<std::int64_t> expirationTs;
    };

    //! A null \a Fields::senderMember is replaced by the placeholder of the sender.
    explicit ChatEvent(Fields fields);

    //! The event of \a row sent by \a member; without a member the placeholder is used and
    //! a warning line written. Malformed media information or previews lose only the
    //! fields that do not read.
    static ChatEvent fromRow(const ChatEventRow& row, ChatRoomMemberPtr member);
    //! The media information of an event of \a type.
    static ChatMediaInfoPtr deserializeMediaInfo(ChatContentType type, const QJsonObject& json,
                                                 const QString& what = {});

    //! What copyWith() may change. `sendError` and `replyToEvent` are holders: an inner
    //! none clears the field, no holder keeps it.
    struct Changes
    {
        std::optional<ChatContentType> contentType{};
        std::optional<bool> isForwarded{};
        std::optional<QJsonObject> metadata{};
        std::optional<QList<ChatReaction>> reactions{};
        std::optional<ChatEventPtr> replyToEvent{};
        std::optional<std::optional<QString>> sendError{};
        std::optional<ChatSendStatus> sendStatus{};
        ChatRoomMemberPtr senderMember{};
    };
    ChatEvent copyWith(const Changes& changes) const;

    //! The content with markdown removed (see ChatEvent.cpp for the exact steps).
    QString plainText() const;
    //! The text put on the clipboard: HTML breaks undone, a label for media kinds.
    QString clipboardText() const;
    bool hasCaption() const;
    bool isFromCurrentUser(const ChatModelContext& context) const;
    //! The attachment's local file, only when it lies inside the program's own folders.
    std::optional<QString> localPath(const ChatModelContext& context) const;
    //! The download of the attachment; none without one or for a malformed URI.
    std::optional<MediaDownload> mediaUri(const ChatModelContext& context) const;
    EncryptedState encryptedState(const ChatModelContext& context) const;
    //! "ChatEvent(id: …, sender: …, content: …)".
    QString toString() const;

    bool operator==(const ChatEvent& other) const;

    const Fields& fields() const { return m; }
    const QString& id() const { return m.id; }
    const QString& senderId() const { return m.senderId; }
    const std::optional<QString>& senderName() const { return m.senderName; }
    const QString& roomId() const { return m.roomId; }
    const QString& content() const { return m.content; }
    ChatContentType contentType() const { return m.contentType; }
    const std::optional<QString>& matrixEventType() const { return m.matrixEventType; }
    const QDateTime& serverTs() const { return m.serverTs; }
    const std::optional<QString>& transactionId() const { return m.transactionId; }
    ChatSendStatus sendStatus() const { return m.sendStatus; }
    const std::optional<QString>& sendError() const { return m.sendError; }
    const std::optional<QString>& replyToEventId() const { return m.replyToEventId; }
    bool isEdited() const { return m.isEdited; }
    const std::optional<QDateTime>& editedTs() const { return m.editedTs; }
    bool isForwarded() const { return m.isForwarded; }
    const QStringList& mentions() const { return m.mentions; }
    const std::optional<QList<ChatReaction>>& reactions() const { return m.reactions; }
    const ChatEventPtr& replyToEvent() const { return m.replyToEvent; }
    const std::optional<QString>& mediaUrl() const { return m.mediaUrl; }
    const ChatMediaInfoPtr& mediaInfo() const { return m.mediaInfo; }
    const std::optional<QList<ChatLinkPreviewPtr>>& linkPreviews() const { return m.linkPreviews; }
    const std::optional<QString>& formattedBody() const { return m.formattedBody; }
    const QJsonObject& metadata() const { return m.metadata; }
    const ChatRoomMemberPtr& senderMember() const { return m.senderMember; }
    const std::optional<std::int64_t>& expirationTs() const { return m.expirationTs; }

private:
    Fields m;
};

std::size_t qHash(const ChatEvent& event, std::size_t seed = 0);

//! True when \a a and \a b are the same event value: both empty, the same object, or equal events.
bool sameEvent(const ChatEventPtr& a, const ChatEventPtr& b);

} // namespace pellum::chat
