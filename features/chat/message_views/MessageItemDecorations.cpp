/*
 * Puts the decorations of a message into maps and lists that QML can read by key. The rules come
 * from the free functions in MessageDecorations; the methods here feed them the item's events,
 * flags and actions, and add translated words from m_texts and session data from m_context. Both
 * pointers are set by build() for every item with an event, so each method first makes sure there
 * is one. The key strings are the contract with the views.
 */
#include "core/utils/TextFormat.h"
#include "features/chat/message_views/MessageDecorations.h"
#include "features/chat/message_views/MessageItem.h"
#include "features/chat/presentation/ChatTexts.h"

namespace pellum::chatui {

QVariantMap MessageItem::memberView(const chat::ChatRoomMemberPtr& member, const chat::ChatModelContext& context)
{
    if (!member)
        return {};
    const auto download = member->avatarUri(context);
    QVariantMap headers;
    // Header names and values are raw bytes here, while QML needs string keys and values; without
    // a download the map stays empty.
    if (download)
        for (const auto& [name, value] : download->headers)
            headers.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return {{QStringLiteral("userId"), member->userId()},
            {QStringLiteral("name"), member->displayName().value_or(QString())},
            {QStringLiteral("avatarUrl"), download ? download->url.toString() : QString()},
            {QStringLiteral("avatarHeaders"), headers}};
}

QVariantMap MessageItem::replySnippet() const
{
    if (!hasReply())
        return {};
    const auto& replied = *first().replyToEvent();
    const ReplyPreview p = replyPreviewOf(replied, *m_context);
    // The preview only marks the user's own message and leaves the word to this method, as the
    // translations are at hand here.
    const QString sender = p.fromUser ? utils::TextFormat::toCapitalized(m_texts->t(QStringLiteral("chat.you")))
                                      : p.sender;
    QVariantMap snippet{{QStringLiteral("eventId"), replied.id()},
            {QStringLiteral("sender"), sender},
            {QStringLiteral("kind"), p.kind},
            {QStringLiteral("icon"), p.icon},
            {QStringLiteral("text"), p.textKey.isEmpty() ? p.text : m_texts->t(p.textKey)},
            {QStringLiteral("thumbnail"), p.thumbnail},
            {QStringLiteral("thumbnailUri"), p.thumbnailUri},
            {QStringLiteral("thumbnailLocalPath"), p.thumbnailLocalPath}};
    // A video's thumbnail is the chat video view of the replied event, which needs its media.
    if (p.thumbnail == QLatin1String("video"))
        snippet.insert(QStringLiteral("media"), mediaOf(replied, *m_context));
    return snippet;
}

QVariantList MessageItem::linkPreviews() const
{
    QVariantList cards;
    // m_shown is set together with m_item, so one check covers both.
    if (!m_item || !m_shown->linkPreviews())
        return cards;
    for (const auto& preview : *m_shown->linkPreviews()) {
        // The list may hold null entries, and a card without a URL would have nothing to open.
        if (!preview || preview->url().isEmpty())
            continue;
        const LinkCard card = linkCardOf(preview->url(), preview->title(), preview->description());
        cards << QVariantMap{{QStringLiteral("url"), card.url},
                             {QStringLiteral("domain"), card.domain},
                             {QStringLiteral("displayUrl"), card.displayUrl},
                             {QStringLiteral("title"), card.title},
                             {QStringLiteral("description"), card.description},
                             {QStringLiteral("showUrlLine"), card.showUrlLine},
                             {QStringLiteral("imageUri"), preview->imageUrl().value_or(QString())}};
    }
    return cards;
}

QVariantList MessageItem::reactionList() const
{
    QVariantList list;
    if (!m_item || !first().reactions())
        return list;
    // Taken once, so that all rows measure their age from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& r : *first().reactions()) {
        // Only the user's own reaction can be taken back, and not while it is still being sent.
        // Without a known user no row is removable.
        const bool removable = m_userId && r.senderId == *m_userId && r.sendStatus != chat::ChatSendStatus::pending;
        QVariantMap entry = memberView(r.senderMember, *m_context);
        // A null member gives an empty map, so the missing name reads as an empty string and ends
        // up here too, like a member without a display name. Such a row has no avatar keys at all.
        if (entry.value(QStringLiteral("name")).toString().isEmpty())
            entry.insert(QStringLiteral("name"), QStringLiteral("Unknown"));
        entry.insert(QStringLiteral("id"), r.id);
        entry.insert(QStringLiteral("key"), r.key.trimmed());
        entry.insert(QStringLiteral("removable"), removable);
        // A removable row shows the hint in place of the time of the reaction.
        entry.insert(QStringLiteral("detail"), removable
                                                   ? m_texts->t(QStringLiteral("chat.reaction_tap_to_remove"))
                                                   : utils::TextFormat::toHumanString(r.serverTs.toLocalTime(), now, true));
        list << entry;
    }
    return list;
}

QString MessageItem::reactionChipText() const
{
    return m_item && first().reactions() ? chat::summaryText(*first().reactions()) : QString();
}

QStringList MessageItem::ownReactionKeys() const
{
    // The qualifier reaches the free function, which this method's own name would otherwise hide.
    return m_item ? chatui::ownReactionKeys(first(), m_userId) : QStringList();
}

QString MessageItem::sendStatus() const
{
    return m_item ? chat::storageString(first().sendStatus()) : QString();
}

QString MessageItem::footlineEntry(bool isNewestOwn, bool hasSeenAt, int seenByCount) const
{
    if (!m_item)
        return toString(FootlineEntry::none);
    // An album is media by its flag but counts as non-media for the footline; a lone picture with
    // the flag set passes true.
    const bool singleMedia = m_flags.isMedia && m_kind != MessageViewKind::album;
    // The values fill FootlineInput by position, so their order must follow its fields. Swapping
    // two of the neighbouring flags, such as singleMedia and isNewestOwn, would still compile and
    // pick the wrong line.
    return toString(chatui::footlineEntry(
        {m_flags.isOwn, first().sendStatus(), singleMedia, isNewestOwn, hasSeenAt, seenByCount}));
}

QStringList MessageItem::hoverButtons() const
{
    // In selection mode the list is empty, without even "more", in step with hasHoverActions().
    return m_flags.selectionMode ? QStringList() : chatui::hoverButtons(m_actions);
}

} // namespace pellum::chatui
