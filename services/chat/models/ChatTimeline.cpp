/*
 * Builds the list of items the chat window draws from events in any order. toTimeline sorts
 * pointers to the events newest first, then moves a cursor over them, taking one event or one
 * album run per step and adding the divider before it and the date chip after it where they are
 * due. The helpers at the top decide which neighbours may share an album. Each factory fills only
 * the field its kind uses, and the key and comparison rely on that.
 */
#include "services/chat/models/ChatTimeline.h"

#include <algorithm>
#include <cstdlib>

namespace pellum::chat {

namespace {

constexpr std::size_t kAlbumMin = 4;
constexpr std::size_t kAlbumMax = 40;
// The limit applies between neighbours, not to the whole album: 40 pictures sent two minutes apart
// form one album spanning 78 minutes.
constexpr qint64 kAlbumGapMs = 120 * 1000;

bool isAlbumCandidate(const ChatEvent& e)
{
    const bool media = e.contentType() == ChatContentType::image || e.contentType() == ChatContentType::video;
    const bool delivered = e.sendStatus() == ChatSendStatus::bridging || e.sendStatus() == ChatSendStatus::sent
                           || e.sendStatus() == ChatSendStatus::delivered;
    return media && delivered && !e.hasCaption();
}

// Days as the user sees them: the local calendar, whatever zone the time was read in.
bool sameLocalDay(const QDateTime& a, const QDateTime& b)
{
    return a.toLocalTime().date() == b.toLocalTime().date();
}

// Expects the event at start to be a candidate already; it checks only those that follow. The
// result is at least 1 and at most kAlbumMax.
std::size_t runLength(const std::vector<const ChatEvent*>& sorted, std::size_t start)
{
    const ChatEvent& first = *sorted[start];
    std::size_t end = start + 1;
    while (end < sorted.size() && end - start < kAlbumMax) {
        const ChatEvent& next = *sorted[end];
        // The list runs newest first, so msecsTo is zero or negative here; without the absolute
        // value no gap would ever exceed the limit.
        const qint64 gap = std::llabs(sorted[end - 1]->serverTs().msecsTo(next.serverTs()));
        if (!isAlbumCandidate(next) || next.senderId() != first.senderId() || next.isForwarded() != first.isForwarded()
            || gap > kAlbumGapMs)
            break;
        ++end;
    }
    return end - start;
}

} // namespace

ChatTimelineItem ChatTimelineItem::unreadDivider(std::int64_t unreadCount)
{
    ChatTimelineItem item(Kind::UnreadDivider);
    item.m_unreadCount = unreadCount;
    return item;
}

ChatTimelineItem ChatTimelineItem::dateChip(QDateTime date)
{
    ChatTimelineItem item(Kind::DateChip);
    item.m_date = std::move(date);
    return item;
}

ChatTimelineItem ChatTimelineItem::album(std::vector<ChatEvent> events)
{
    ChatTimelineItem item(Kind::Album);
    item.m_events = std::move(events);
    return item;
}

ChatTimelineItem ChatTimelineItem::single(ChatEvent event)
{
    ChatTimelineItem item(Kind::SingleMessage);
    item.m_events.push_back(std::move(event));
    return item;
}

QString ChatTimelineItem::timelineKey() const
{
    switch (m_kind) {
    case Kind::UnreadDivider:
        return QStringLiteral("unread_divider");
    case Kind::DateChip:
        return QStringLiteral("date_") + QString::number(m_date.toMSecsSinceEpoch() * 1000);
    case Kind::Album:
        // The key changes when the album grows, since the count is part of it. The list must not
        // be empty, as front and back are read unchecked.
        return m_events.front().id() + QLatin1Char('_') + QString::number(m_events.size()) + QLatin1Char('_')
               + m_events.back().id();
    case Kind::SingleMessage:
        break;
    }
    const ChatEvent& e = m_events.front();
    // A pending event without a transaction id falls back to its own id.
    if (e.id().startsWith(QLatin1String("pending_")) && e.transactionId())
        return *e.transactionId();
    return e.id();
}

bool ChatTimelineItem::operator==(const ChatTimelineItem& other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::UnreadDivider:
        return m_unreadCount == other.m_unreadCount;
    case Kind::DateChip:
        return m_date == other.m_date;
    default:
        return m_events == other.m_events;
    }
}

ChatTimeline toTimeline(const std::vector<ChatEvent>& events, const std::optional<QString>& lastReadEventId,
                        std::int64_t unreadCount)
{
    // These pointers refer into the caller's vector, which outlives the call; events are copied
    // only once they go into an item.
    std::vector<const ChatEvent*> sorted;
    for (const auto& e : events)
        if (e.contentType() != ChatContentType::reaction)
            sorted.push_back(&e);
    // Events with the same server time keep their input order, so equal input gives an equal
    // timeline.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ChatEvent* a, const ChatEvent* b) { return a->serverTs() > b->serverTs(); });
    std::optional<QDateTime> readTime;
    if (lastReadEventId) {
        // If the last-read event is a reaction or is not among the events, readTime stays empty
        // and no divider is added.
        auto it = std::find_if(sorted.begin(), sorted.end(), [&](const ChatEvent* e) { return e->id() == *lastReadEventId; });
        if (it != sorted.end())
            readTime = (*it)->serverTs();
    }
    ChatTimeline items;
    std::size_t cursor = 0;
    while (cursor < sorted.size()) {
        std::size_t length = 1;
        if (isAlbumCandidate(*sorted[cursor])) {
            length = runLength(sorted, cursor);
            // A run of three yields only its first event as a single item, and the next step tries
            // again from the second. With 43 matching pictures the result is an album of 40 and
            // three single items.
            if (length < kAlbumMin)
                length = 1;
        }
        std::vector<ChatEvent> run;
        for (std::size_t i = cursor; i < cursor + length; ++i)
            run.push_back(*sorted[i]);
        // The item's newest event decides: if the last-read picture lies inside an album with
        // newer ones, the divider waits for the next item. The reset keeps it to one divider.
        if (readTime && *readTime >= run.front().serverTs()) {
            items.push_back(ChatTimelineItem::unreadDivider(unreadCount));
            readTime.reset();
        }
        // Has to be read before the run is moved into the item below.
        const QDateTime oldest = run.back().serverTs();
        items.push_back(length == 1 ? ChatTimelineItem::single(std::move(run.front()))
                                    : ChatTimelineItem::album(std::move(run)));
        cursor += length;
        if (cursor >= sorted.size() || !sameLocalDay(sorted[cursor]->serverTs(), oldest))
            items.push_back(ChatTimelineItem::dateChip(oldest));
    }
    return items;
}

std::optional<int> indexOfEvent(const ChatTimeline& items, const QString& eventId)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        for (const auto& e : items[i].events())
            if (e.id() == eventId)
                return static_cast<int>(i);
    return std::nullopt;
}

std::vector<ChatEvent> flattenEvents(const ChatTimeline& items)
{
    std::vector<ChatEvent> out;
    for (const auto& item : items)
        out.insert(out.end(), item.events().begin(), item.events().end());
    return out;
}

} // namespace pellum::chat
