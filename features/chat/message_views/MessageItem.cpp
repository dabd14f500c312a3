/*
 * Turns a timeline item into a self-contained value and answers the views' questions from it.
 * build() copies the item and stores the builder's choices next to it; the getters then read from
 * two events: m_shown, the first event as displayed, for the content and formatted body, and the
 * item's own first event for the rest. An item that was never filled has a null m_item, and the
 * getters here check for that before they touch an event.
 */
#include "features/chat/message_views/MessageItem.h"

#include "services/chat/models/ChatMediaInfo.h"

#include <QtCore/QMap>

namespace pellum::chatui {

MessageItem MessageItem::build(const chat::ChatTimelineItem& item, const std::optional<chat::ChatRoom>& room,
                               std::shared_ptr<const chat::ChatModelContext> context, const chat::ChatTexts& texts,
                               const std::optional<QString>& userId, bool isFirstInGroup, bool isLastInGroup,
                               const QSet<QString>& selection, bool withActions)
{
    MessageItem m;
    // Without events the default item goes back, with isValid() false. A set m_item therefore has
    // at least one event, which first() relies on when it takes the front one.
    if (item.events().empty())
        return m;
    m.m_item = std::make_shared<const chat::ChatTimelineItem>(item);
    m.m_shown = std::make_shared<const chat::ChatEvent>(MessageBuilder::displayedEvent(item.events().front()));
    m.m_kind = MessageBuilder::viewKind(item);
    // While the room is still loading this is false, so the item is laid out as in a direct chat
    // until it is built again with the room.
    const bool group = room && room->type() != QLatin1String("direct");
    m.m_flags = MessageBuilder::flags(item, group, userId, isLastInGroup, selection);
    if (room && withActions)
        m.m_actions = MessageBuilder::actions(item, *room, userId);
    m.m_first = isFirstInGroup;
    m.m_last = isLastInGroup;
    for (const auto& e : item.events())
        if (selection.contains(e.id()))
            m.m_selectedIds << e.id();
    m.m_userId = userId;
    // With a null context replaced by an empty one, every item that has an event also has a
    // context, and the getters dereference m_context after checking m_item alone.
    m.m_context = context ? std::move(context) : std::make_shared<const chat::ChatModelContext>();
    m.m_texts = &texts;
    return m;
}

QString MessageItem::key() const { return m_item ? m_item->timelineKey() : QString(); }
QString MessageItem::eventId() const { return m_item ? first().id() : QString(); }

QStringList MessageItem::eventIds() const
{
    QStringList ids;
    if (m_item)
        for (const auto& e : m_item->events())
            ids << e.id();
    return ids;
}

int MessageItem::eventCount() const { return m_item ? int(m_item->events().size()) : 0; }
QString MessageItem::senderId() const { return m_item ? first().senderId() : QString(); }

QString MessageItem::reactionSummary() const
{
    if (!m_item || !first().reactions())
        return {};
    // Keys in order of first use, with their counts.
    QStringList keys;
    // The map sorts by key, so it only counts; the list beside it keeps the order of first use.
    // Reactions "b", "a" and " b " are trimmed to two keys and give "b 2  a": a single use shows
    // no number.
    QMap<QString, int> counts;
    for (const auto& r : *first().reactions()) {
        const QString k = r.key.trimmed();
        if (k.isEmpty())
            continue;
        if (!counts.contains(k))
            keys << k;
        ++counts[k];
    }
    QStringList parts;
    for (const auto& k : keys)
        parts << (counts[k] > 1 ? k + u' ' + QString::number(counts[k]) : k);
    return parts.join(QStringLiteral("  "));
}

bool MessageItem::hasHoverActions() const
{
    // The "more" button alone does not bring up the strip, although hoverButtons() lists it
    // whatever the actions allow.
    return !m_flags.selectionMode && (m_actions.canAskAi || m_actions.canReact || m_actions.canReply);
}

QString MessageItem::content() const { return m_shown ? m_shown->content() : QString(); }
QString MessageItem::plainText() const { return m_item ? first().plainText() : QString(); }
QString MessageItem::formattedBody() const { return m_shown ? m_shown->formattedBody().value_or(QString()) : QString(); }
bool MessageItem::hasFormattedBody() const { return m_shown && m_shown->formattedBody().has_value(); }
QDateTime MessageItem::time() const { return m_item ? first().serverTs() : QDateTime(); }
bool MessageItem::edited() const { return m_item && first().isEdited(); }
bool MessageItem::forwarded() const { return m_item && first().isForwarded(); }
bool MessageItem::hasReply() const { return m_item && first().replyToEvent() != nullptr; }

QString MessageItem::replySender() const
{
    if (!hasReply())
        return {};
    const auto& reply = *first().replyToEvent();
    if (reply.senderMember() && reply.senderMember()->displayName())
        return *reply.senderMember()->displayName();
    // Reached when the member is not known or has no display name: the name carried by the event
    // comes next, then the bare user id.
    return reply.senderName().value_or(reply.senderId());
}

QString MessageItem::replyText() const { return hasReply() ? first().replyToEvent()->plainText() : QString(); }

bool MessageItem::replyEncrypted() const
{
    return hasReply() && first().replyToEvent()->contentType() == chat::ChatContentType::encrypted;
}

QString MessageItem::encryptedState() const
{
    if (!m_item || first().contentType() != chat::ChatContentType::encrypted)
        return {};
    switch (first().encryptedState(*m_context)) {
    case chat::EncryptedState::encrypted: return QStringLiteral("encrypted");
    case chat::EncryptedState::decrypting: return QStringLiteral("decrypting");
    case chat::EncryptedState::unavailable: return QStringLiteral("unavailable");
    }
    return {};
}

bool MessageItem::pending() const { return m_item && first().sendStatus() == chat::ChatSendStatus::pending; }

QString MessageItem::progressKey() const
{
    return m_item ? first().transactionId().value_or(first().id()) : QString();
}

QString MessageItem::mediaLabel() const
{
    if (!m_item)
        return {};
    const auto& e = first();
    // A file name stands in only when there is no caption. "a.jpg" with the caption "Beach" skips
    // this branch and shows the event's content.
    if (e.mediaInfo() && e.mediaInfo()->fileName() && !e.hasCaption())
        return *e.mediaInfo()->fileName();
    return e.content();
}

bool MessageItem::operator==(const MessageItem& other) const
{
    // Two items sharing one pointer, or both empty, match without the deep comparison. m_kind and
    // m_shown are left out because build() derives both from the item alone.
    const bool sameItem = m_item == other.m_item || (m_item && other.m_item && *m_item == *other.m_item);
    return sameItem && m_flags == other.m_flags && m_actions == other.m_actions && m_first == other.m_first
           && m_last == other.m_last && m_selectedIds == other.m_selectedIds;
}

} // namespace pellum::chatui
