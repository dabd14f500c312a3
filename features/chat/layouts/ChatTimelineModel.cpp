/*
 * Serves the timeline to QML as flat rows, with m_items holding the content and m_rows the derived
 * layout and selection at the same indexes. setItems() compares the old and new timelines from
 * both ends, replaces the run between them and then refreshes the grouping of the rows that
 * stayed. data() builds message items on demand, so a change of room or selection only has to
 * report the roles it touches.
 */
#include "features/chat/layouts/ChatTimelineModel.h"

#include "core/utils/TextFormat.h"
#include "features/chat/message_views/MessageItem.h"

namespace pellum::chatui {

using Kind = chat::ChatTimelineItem::Kind;

namespace {

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::UnreadDivider: return QStringLiteral("unread");
    case Kind::DateChip: return QStringLiteral("date");
    case Kind::Album: return QStringLiteral("album");
    case Kind::SingleMessage: break;
    }
    return QStringLiteral("message");
}

} // namespace

int ChatTimelineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ChatTimelineModel::data(const QModelIndex& index, int role) const
{
    // isValid() already rules out negative rows, so only the upper end is checked here.
    if (!index.isValid() || index.row() >= int(m_items.size()))
        return {};
    const auto& item = m_items[std::size_t(index.row())];
    const auto& row = m_rows[std::size_t(index.row())];
    // Items without events, such as dividers, leave this null, and the roles that describe a
    // message then give empty values.
    const chat::ChatEvent* first = item.events().empty() ? nullptr : &item.events().front();
    switch (role) {
    case KindRole: return kindName(item.kind());
    case KeyRole: return item.timelineKey();
    case EventIdRole: return first ? first->id() : QString();
    case SenderNameRole:
        // The name falls back in steps: the member's display name, the event's own sender name,
        // then the sender id.
        if (!first)
            return QString();
        if (first->senderMember() && first->senderMember()->displayName())
            return *first->senderMember()->displayName();
        return first->senderName().value_or(first->senderId());
    case BodyRole: return first ? first->plainText() : QString();
    case TimeRole:
        return first ? utils::TextFormat::timeOfDay(first->serverTs().toLocalTime().time()) : QString();
    case DateRole:
        return item.kind() == Kind::DateChip
                   ? utils::TextFormat::toHumanString(item.date().toLocalTime(), QDateTime::currentDateTime())
                   : QString();
    case UnreadCountRole: return qlonglong(item.unreadCount());
    case GroupStartRole: return row.grouping.groupStart;
    case GroupEndRole: return row.grouping.groupEnd;
    case SpaceAboveRole: return row.spaceAbove;
    case OwnRole: return first && m_userId && first->senderId() == *m_userId;
    case SelectedRole: return row.selected;
    case EventCountRole: return int(item.events().size());
    case MessageRole:
        // Built anew on each read from the current room, texts and selection, so whatever changes
        // one of these has to report MessageRole.
        return QVariant::fromValue(MessageItem::build(item, m_room, m_context, *m_texts, m_userId, row.grouping.groupStart,
                                                      row.grouping.groupEnd, m_selected));
    default: return {};
    }
}

QHash<int, QByteArray> ChatTimelineModel::roleNames() const
{
    return {{KindRole, "kind"},           {KeyRole, "key"},
            {EventIdRole, "eventId"},     {SenderNameRole, "senderName"},
            {BodyRole, "body"},           {TimeRole, "time"},
            {DateRole, "date"},           {UnreadCountRole, "unreadCount"},
            {GroupStartRole, "groupStart"}, {GroupEndRole, "groupEnd"},
            {SpaceAboveRole, "spaceAbove"}, {OwnRole, "own"},
            {SelectedRole, "selected"},   {EventCountRole, "eventCount"},
            {MessageRole, "message"}};
}

bool ChatTimelineModel::selectedAt(int index) const
{
    // An album counts as selected as soon as one of its events is.
    for (const auto& e : m_items[std::size_t(index)].events())
        if (m_selected.contains(e.id()))
            return true;
    return false;
}

ChatTimelineModel::Row ChatTimelineModel::rowFor(int index) const
{
    return {ChatTimelineLayout::grouping(m_items, index), ChatTimelineLayout::spaceAbove(m_items, index),
            selectedAt(index)};
}

void ChatTimelineModel::setItems(chat::ChatTimeline items, const std::optional<QString>& userId,
                                 std::shared_ptr<const chat::ChatModelContext> context, const chat::ChatTexts& texts)
{
    // Set before rows change, because views may call data() while the inserts are announced, and
    // that dereferences m_texts.
    m_userId = userId;
    m_context = std::move(context);
    m_texts = &texts;
    const int oldCount = int(m_items.size());
    const int newCount = int(items.size());
    int head = 0;
    // Counts the equal run at the newest end. With old [A, B, C] and new [N, A, B, C] it stops at
    // 0, the loop below finds a tail of 3, and one row is inserted at 0 with none removed.
    while (head < oldCount && head < newCount && m_items[std::size_t(head)] == items[std::size_t(head)])
        ++head;
    int tail = 0;
    // The tail may use only what the head left, so the runs can't overlap. With old [A, A] and new
    // [A, A, A] the head takes 2, the tail stays 0 and one row is inserted, with no negative
    // counts.
    while (tail < oldCount - head && tail < newCount - head
           && m_items[std::size_t(oldCount - 1 - tail)] == items[std::size_t(newCount - 1 - tail)])
        ++tail;
    const int removed = oldCount - head - tail;
    const int inserted = newCount - head - tail;
    if (removed > 0) {
        beginRemoveRows({}, head, head + removed - 1);
        m_items.erase(m_items.begin() + head, m_items.begin() + head + removed);
        m_rows.erase(m_rows.begin() + head, m_rows.begin() + head + removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, head, head + inserted - 1);
        m_items.insert(m_items.begin() + head, items.begin() + head, items.begin() + head + inserted);
        m_rows.insert(m_rows.begin() + head, std::size_t(inserted), Row{});
        // Filled only after the whole run is in m_items, since the layout of a row is worked out
        // from the list around it.
        for (int i = head; i < head + inserted; ++i)
            m_rows[std::size_t(i)] = rowFor(i);
        endInsertRows();
    }
    // Neighbours of the changed run may group differently now.
    for (int i = 0; i < newCount; ++i) {
        const Row next = rowFor(i);
        Row& held = m_rows[std::size_t(i)];
        if (next.grouping != held.grouping || next.spaceAbove != held.spaceAbove) {
            held = next;
            emit dataChanged(index(i), index(i), {GroupStartRole, GroupEndRole, SpaceAboveRole, MessageRole});
        }
    }
}

void ChatTimelineModel::setSelected(const QSet<QString>& ids)
{
    // Entering or leaving selection mode changes every message view (checkbox, avatar).
    const bool modeChanged = ids.isEmpty() != m_selected.isEmpty();
    // The mode was compared first because this overwrites the old set; selectedAt() below reads
    // the new one. Going from no ids to one reports both roles for its row and MessageRole alone
    // for the others.
    m_selected = ids;
    for (int i = 0; i < int(m_items.size()); ++i) {
        const bool now = selectedAt(i);
        if (now != m_rows[std::size_t(i)].selected) {
            m_rows[std::size_t(i)].selected = now;
            emit dataChanged(index(i), index(i), {SelectedRole, MessageRole});
        } else if (modeChanged) {
            emit dataChanged(index(i), index(i), {MessageRole});
        }
    }
}

void ChatTimelineModel::setRoom(const std::optional<chat::ChatRoom>& room)
{
    // The contents are compared only when both rooms exist: a difference in presence ends the
    // expression before either is dereferenced.
    const bool changed = room.has_value() != m_room.has_value() || (room && !(*room == *m_room));
    m_room = room;
    // An empty list has no last row, so index(-1) would make an invalid range.
    if (changed && !m_items.empty())
        emit dataChanged(index(0), index(int(m_items.size()) - 1), {MessageRole});
}

} // namespace pellum::chatui
