#pragma once

#include "services/chat/models/ChatEvent.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One item the chat window draws: the unread divider, a date chip, an album of
//! 4 to 40 pictures and videos (newest first) or a single message. Compared by kind and
//! value.
class ChatTimelineItem
{
public:
    enum class Kind { UnreadDivider, DateChip, Album, SingleMessage };

    static ChatTimelineItem unreadDivider(std::int64_t unreadCount);
    //! A chip after the last item of a day; \a date is that item's oldest event's time.
    static ChatTimelineItem dateChip(QDateTime date);
    static ChatTimelineItem album(std::vector<ChatEvent> events);
    static ChatTimelineItem single(ChatEvent event);

    Kind kind() const { return m_kind; }
    std::int64_t unreadCount() const { return m_unreadCount; }
    const QDateTime& date() const { return m_date; }
    //! The item's events: the album's, the single message, none for divider and chip.
    const std::vector<ChatEvent>& events() const { return m_events; }
    //! A key that stays the same while the item shows the same thing; a pending echo
    //! keeps its key through its transaction id.
    QString timelineKey() const;

    bool operator==(const ChatTimelineItem& other) const;

private:
    explicit ChatTimelineItem(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    std::int64_t m_unreadCount = 0;
    QDateTime m_date;
    std::vector<ChatEvent> m_events;
};

using ChatTimeline = std::vector<ChatTimelineItem>;

//! The timeline of \a events, newest first: reactions dropped, runs of pictures folded
//! into albums, one unread divider in front of the first item not newer than the
//! last-read event, and a date chip after the last item of each local calendar day.
ChatTimeline toTimeline(const std::vector<ChatEvent>& events, const std::optional<QString>& lastReadEventId,
                        std::int64_t unreadCount);
//! The index of the first item holding the event \a eventId.
std::optional<int> indexOfEvent(const ChatTimeline& items, const QString& eventId);
//! Every item's events, in item order.
std::vector<ChatEvent> flattenEvents(const ChatTimeline& items);

} // namespace pellum::chat
