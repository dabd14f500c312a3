#pragma once

#include "features/chat/message_views/MessageBuilder.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace pellum::chat {
class ChatTexts;
}

namespace pellum::chatui {

//! \brief One timeline item as its message view reads it: the builder's choice of view,
//! flags and actions, and the few event fields the views show. A value: the list hands a
//! fresh one whenever the item, its grouping or the selection changes.
class MessageItem
{
    Q_GADGET
    QML_VALUE_TYPE(messageItem)
    Q_PROPERTY(QString viewKind READ viewKind CONSTANT)
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(QString eventId READ eventId CONSTANT)
    Q_PROPERTY(QStringList eventIds READ eventIds CONSTANT)
    Q_PROPERTY(int eventCount READ eventCount CONSTANT)
    Q_PROPERTY(bool isOwn READ isOwn CONSTANT)
    Q_PROPERTY(bool groupChat READ groupChat CONSTANT)
    Q_PROPERTY(QString senderName READ senderName CONSTANT)
    Q_PROPERTY(QString avatarName READ avatarName CONSTANT)
    Q_PROPERTY(QString senderId READ senderId CONSTANT)
    Q_PROPERTY(bool isFirstInGroup READ isFirstInGroup CONSTANT)
    Q_PROPERTY(bool isLastInGroup READ isLastInGroup CONSTANT)
    Q_PROPERTY(bool selectionMode READ selectionMode CONSTANT)
    Q_PROPERTY(bool isSelected READ isSelected CONSTANT)
    Q_PROPERTY(bool reactionsPresent READ reactionsPresent CONSTANT)
    Q_PROPERTY(QString reactionSummary READ reactionSummary CONSTANT)
    Q_PROPERTY(bool showAvatar READ showAvatar CONSTANT)
    Q_PROPERTY(bool reserveAvatarSlot READ reserveAvatarSlot CONSTANT)
    Q_PROPERTY(bool canSwipeToReply READ canSwipeToReply CONSTANT)
    Q_PROPERTY(bool isMedia READ isMedia CONSTANT)
    Q_PROPERTY(bool canReply READ canReply CONSTANT)
    Q_PROPERTY(bool hasHoverActions READ hasHoverActions CONSTANT)
    Q_PROPERTY(QString content READ content CONSTANT)
    Q_PROPERTY(QString plainText READ plainText CONSTANT)
    Q_PROPERTY(QString formattedBody READ formattedBody CONSTANT)
    Q_PROPERTY(bool hasFormattedBody READ hasFormattedBody CONSTANT)
    Q_PROPERTY(QDateTime time READ time CONSTANT)
    Q_PROPERTY(bool edited READ edited CONSTANT)
    Q_PROPERTY(bool forwarded READ forwarded CONSTANT)
    Q_PROPERTY(bool hasReply READ hasReply CONSTANT)
    Q_PROPERTY(QString replySender READ replySender CONSTANT)
    Q_PROPERTY(QString replyText READ replyText CONSTANT)
    Q_PROPERTY(bool replyEncrypted READ replyEncrypted CONSTANT)
    Q_PROPERTY(QString encryptedState READ encryptedState CONSTANT)
    Q_PROPERTY(bool pending READ pending CONSTANT)
    Q_PROPERTY(QString progressKey READ progressKey CONSTANT)
    Q_PROPERTY(QString mediaLabel READ mediaLabel CONSTANT)
    //! The media bubbles' view of each event (see mediaOf).
    Q_PROPERTY(QVariantList media READ media CONSTANT)
    //! The item's events that are in the chat window's selection, in timeline order.
    Q_PROPERTY(QStringList selectedIds READ selectedIds CONSTANT)
    // The decorations: reply snippet, link cards, reactions, footline and hover strip.
    Q_PROPERTY(QVariantMap replySnippet READ replySnippet CONSTANT)
    Q_PROPERTY(QVariantList linkPreviews READ linkPreviews CONSTANT)
    Q_PROPERTY(QVariantList reactionList READ reactionList CONSTANT)
    Q_PROPERTY(QString reactionChipText READ reactionChipText CONSTANT)
    Q_PROPERTY(QStringList ownReactionKeys READ ownReactionKeys CONSTANT)
    Q_PROPERTY(QString sendStatus READ sendStatus CONSTANT)
    Q_PROPERTY(QDateTime serverTime READ time CONSTANT)
    Q_PROPERTY(QStringList hoverButtons READ hoverButtons CONSTANT)

public:
    MessageItem() = default;
    //! The view of \a item as the builder makes it; \a room is none while it loads.
    //! Without \a withActions the item offers no reply, reaction or question (a message
    //! shown outside its chat). The item keeps \a context (the empty one when null) for
    //! what it reads of the session later: own replies, local files, avatars, decryption;
    //! and \a texts, which must outlive it, for the words of its decorations.
    static MessageItem build(const chat::ChatTimelineItem& item, const std::optional<chat::ChatRoom>& room,
                             std::shared_ptr<const chat::ChatModelContext> context, const chat::ChatTexts& texts,
                             const std::optional<QString>& userId, bool isFirstInGroup, bool isLastInGroup,
                             const QSet<QString>& selection, bool withActions = true);

    bool isValid() const { return m_item != nullptr; }
    const chat::ChatTimelineItem& item() const { return *m_item; }
    const MessageFlags& flags() const { return m_flags; }
    const chat::MessageActions& actions() const { return m_actions; }
    MessageViewKind kind() const { return m_kind; }

    QString viewKind() const { return toString(m_kind); }
    QString key() const;
    QString eventId() const;
    QStringList eventIds() const;
    int eventCount() const;
    bool isOwn() const { return m_flags.isOwn; }
    bool groupChat() const { return m_flags.groupChat; }
    QString senderName() const { return m_flags.senderName.value_or(QString()); }
    QString avatarName() const { return m_flags.avatarName; }
    QString senderId() const;
    bool isFirstInGroup() const { return m_first; }
    bool isLastInGroup() const { return m_last; }
    bool selectionMode() const { return m_flags.selectionMode; }
    bool isSelected() const { return m_flags.isSelected; }
    bool reactionsPresent() const { return m_flags.reactionsPresent; }
    //! The reaction keys with their counts ("👍 2  ❤ 1") until the reaction snippet arrives.
    QString reactionSummary() const;
    bool showAvatar() const { return m_flags.showAvatar; }
    bool reserveAvatarSlot() const { return m_flags.reserveAvatarSlot; }
    bool canSwipeToReply() const { return m_flags.canSwipeToReply; }
    bool isMedia() const { return m_flags.isMedia; }
    bool canReply() const { return m_actions.canReply; }
    //! The row has a hover strip: outside selection mode, when asking, reacting or
    //! replying is allowed.
    bool hasHoverActions() const;
    QString content() const;
    //! The first event's text without markdown, as a reply snippet shows it.
    QString plainText() const;
    QString formattedBody() const;
    bool hasFormattedBody() const;
    QDateTime time() const;
    bool edited() const;
    bool forwarded() const;
    bool hasReply() const;
    QString replySender() const;
    QString replyText() const;
    bool replyEncrypted() const;
    QString encryptedState() const;
    bool pending() const;
    //! The key of the composer's upload progress: the transaction id, else the event id.
    QString progressKey() const;
    //! What a view not yet built shows of a media event: its caption or file name.
    QString mediaLabel() const;

    QVariantList media() const;
    QStringList selectedIds() const { return m_selectedIds; }
    //! What a media bubble reads of \a event: the file ("contentUri", "fileName",
    //! "fileSize" (-1 unknown), "mimeType", "encrypted", "thumbnailUri", "thumbnailName",
    //! "localPath" of a file being sent), the picture's "width" and "height" (0 unknown),
    //! "durationMs", "waveform", the location's "hasCoordinates", "latitude" and
    //! "longitude", and the event's "eventId", "time", "hasCaption", "caption",
    //! "plainText", "pending", "uploading" (a "pending://" address), "isVideo",
    //! "forwarded" and "reactions".
    static QVariantMap mediaOf(const chat::ChatEvent& event, const chat::ChatModelContext& context);

    bool operator==(const MessageItem& other) const;

    // The decorations (MessageItemDecorations.cpp).
    //! What the reply snippet shows of the replied message: {eventId, sender, kind, icon,
    //! text, thumbnail, thumbnailUri, thumbnailLocalPath}, with the replied event's media
    //! (mediaOf) for a video; empty without a reply.
    QVariantMap replySnippet() const;
    //! {url, domain, displayUrl, title, description, showUrlLine, imageUri} each.
    QVariantList linkPreviews() const;
    //! The who-reacted list in list order: {id, key, name, avatarUrl, avatarHeaders, removable, detail}.
    QVariantList reactionList() const;
    QString reactionChipText() const;
    QStringList ownReactionKeys() const;
    //! "pending", "bridging", "sent", "delivered" or "failed".
    QString sendStatus() const;
    QStringList hoverButtons() const;
    //! What the footline under this item shows ("none", "sending", "bridging", "failed",
    //! "seenAt", "seenBy", "delivered", "sent"), given the window's newest own message and
    //! its seen state.
    Q_INVOKABLE QString footlineEntry(bool isNewestOwn, bool hasSeenAt, int seenByCount) const;
    //! A member as the decorations draw it: {userId, name (or empty), avatarUrl,
    //! avatarHeaders} with the authenticated download of the avatar.
    static QVariantMap memberView(const chat::ChatRoomMemberPtr& member, const chat::ChatModelContext& context);

private:
    const chat::ChatEvent& first() const { return m_item->events().front(); }

    std::shared_ptr<const chat::ChatTimelineItem> m_item;
    std::shared_ptr<const chat::ChatEvent> m_shown; //!< the first event as its view shows it
    MessageFlags m_flags;
    chat::MessageActions m_actions;
    MessageViewKind m_kind = MessageViewKind::text;
    bool m_first = false;
    bool m_last = false;
    QStringList m_selectedIds;
    std::optional<QString> m_userId;
    std::shared_ptr<const chat::ChatModelContext> m_context;
    const chat::ChatTexts* m_texts = nullptr; //!< set on every item that has an event
};

} // namespace pellum::chatui
