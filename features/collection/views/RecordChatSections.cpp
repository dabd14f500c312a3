/*
 * Turns the chat links of a record into sections, one for each room and local day, and prepares a
 * section's messages for display. `resolveAll` looks up the room and message behind each link,
 * waits for all of them and passes the results to `group`. For one section, `loadConversation`
 * reads the room's whole day and `conversationWindow` trims it to the surroundings of the attached
 * messages. `placeRows` then decides grouping and spacing, while the remaining functions make day
 * labels and joined text. No state is kept between calls; everything comes in as arguments.
 */
#include "features/collection/views/RecordChatSections.h"

#include "core/async/Async.h"
#include "core/logging/LogCategories.h"

#include <QtCore/QHash>
#include <QtCore/QLocale>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace pellum::collection {

namespace record_chat_sections {

// `fromMSecsSinceEpoch` yields local time, which the grouping by day relies on. Fractions of a
// millisecond are cut off.
QDateTime localTimeOf(const utils::Instant& instant)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// Takes copies because the coroutine can outlive the caller's loop variable.
Future<ResolvedRecordChat> resolveOne(RecordChatsReads reads, RecordChat chat)
{
    ResolvedRecordChat resolved{chat, std::nullopt, std::nullopt};
    try {
        Future<std::optional<chat::ChatRoom>> room = reads.fetchRoom(chat.roomId);
        resolved.room = co_await room;
        // Without a room the message is not asked for, and both stay empty.
        if (resolved.room) {
            Future<std::optional<chat::ChatEvent>> event = reads.fetchEventById(chat.roomId, chat.eventId);
            resolved.event = co_await event;
        }
    } catch (...) {
        // A link that cannot be read is shown as unavailable rather than hiding the others.
        qCWarning(lcCollectionScreens).noquote() << "RecordChats: reading " + chat.roomId + " " + chat.eventId +
                                                        " failed";
        // A room read before the failure stays in place, so an entry can have a room but no event;
        // `time` then falls back to the link's creation time.
        resolved.event.reset();
    }
    co_return resolved;
}

} // namespace record_chat_sections

QDateTime ResolvedRecordChat::time() const
{
    if (event)
        return event->serverTs().toLocalTime();
    return record_chat_sections::localTimeOf(chat.createdAt);
}

std::vector<chat::ChatEvent> RecordChatSection::attached() const
{
    std::vector<chat::ChatEvent> events;
    for (const ResolvedRecordChat& entry : entries)
        if (entry.event)
            events.push_back(*entry.event);
    return events;
}

// Does not rely on the order of the entries. A section without entries gives an invalid time;
// `group` creates none like that.
QDateTime RecordChatSection::latest() const
{
    QDateTime newest;
    for (const ResolvedRecordChat& entry : entries) {
        const QDateTime t = entry.time();
        if (!newest.isValid() || t > newest)
            newest = t;
    }
    return newest;
}

namespace RecordChatSections {

bool sameChats(const std::vector<RecordChat>& a, const std::vector<RecordChat>& b)
{
    // Order counts, and lists of different length are unequal. Member and creation time are
    // ignored, so a link that differs just in these is still the same chat.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RecordChat& x, const RecordChat& y) {
        return x.roomId == y.roomId && x.eventId == y.eventId;
    });
}

std::vector<RecordChatSection> group(std::vector<ResolvedRecordChat> resolved)
{
    std::vector<RecordChatSection> sections;
    // Holds indexes, not pointers, because `sections` moves its elements when it grows.
    QHash<QString, std::size_t> byKey;
    for (ResolvedRecordChat& entry : resolved) {
        const QDate day = entry.time().date();
        const bool available = entry.available();
        // Readable messages of one room and day share a key and so a section. An unreadable link
        // has its event id in the key, which keeps it apart from the other links of its room.
        const QString key = available ? entry.chat.roomId + QLatin1Char('|') + day.toString(Qt::ISODate)
                                      : QStringLiteral("unavailable|") + entry.chat.roomId + QLatin1Char('|') +
                                            entry.chat.eventId;
        auto found = byKey.constFind(key);
        if (found == byKey.constEnd()) {
            RecordChatSection section;
            section.key = key;
            if (available)
                section.room = entry.room;
            section.day = day;
            sections.push_back(std::move(section));
            found = byKey.insert(key, sections.size() - 1);
        }
        // The entry is moved away here, so its day, availability and key had to be read before.
        sections[*found].entries.push_back(std::move(entry));
    }
    // Inside a section the oldest message comes first, while the sections themselves run from the
    // newest down. Both sorts are stable, so equal times keep the order of the links.
    for (RecordChatSection& section : sections)
        std::stable_sort(section.entries.begin(), section.entries.end(),
                         [](const ResolvedRecordChat& a, const ResolvedRecordChat& b) { return a.time() < b.time(); });
    std::stable_sort(sections.begin(), sections.end(),
                     [](const RecordChatSection& a, const RecordChatSection& b) { return a.latest() > b.latest(); });
    return sections;
}

Future<std::vector<RecordChatSection>> resolveAll(RecordChatsReads reads, std::vector<RecordChat> chats)
{
    std::vector<Future<ResolvedRecordChat>> lookups;
    lookups.reserve(chats.size());
    // The lookups are all created before the first wait. `resolveOne` catches read errors itself,
    // so one unreadable link does not fail the whole list.
    for (const RecordChat& chat : chats)
        lookups.push_back(record_chat_sections::resolveOne(reads, chat));
    Future<std::vector<ResolvedRecordChat>> all = async::whenAll(std::move(lookups));
    std::vector<ResolvedRecordChat> resolved = co_await all;
    co_return group(std::move(resolved));
}

std::vector<chat::ChatEvent> conversationWindow(std::vector<chat::ChatEvent> day,
                                                const std::vector<chat::ChatEvent>& attached)
{
    QSet<QString> attachedIds;
    for (const chat::ChatEvent& event : attached)
        attachedIds.insert(event.id());
    // Positions of the first and last attached message within the day; both stay empty when none
    // of them is in it.
    std::optional<std::size_t> first;
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < day.size(); ++i)
        if (attachedIds.contains(day[i].id())) {
            if (!first)
                first = i;
            last = i;
        }
    std::vector<chat::ChatEvent> kept;
    if (first) {
        // The comparison comes before the subtraction because the unsigned result would wrap below
        // zero. Were `kContext` 3, attached messages at 1 and 6 in a day of 20 would keep 0 to 9:
        // `from` is 0 and `to`, which is exclusive, is 6 + 3 + 1. Messages between two attached
        // ones are kept, however many.
        const std::size_t from = *first > std::size_t(kContext) ? *first - kContext : 0;
        const std::size_t to = std::min(day.size(), *last + kContext + 1);
        kept.assign(std::make_move_iterator(day.begin() + std::ptrdiff_t(from)),
                    std::make_move_iterator(day.begin() + std::ptrdiff_t(to)));
    } else {
        // With no attached message to centre on, the whole day is kept.
        kept = std::move(day);
    }
    QSet<QString> keptIds;
    for (const chat::ChatEvent& event : kept)
        keptIds.insert(event.id());
    // An attached message that the day's reading did not return is added anyway, so the
    // conversation does not lose it. It lands at the end, which is why the sort below is needed.
    for (const chat::ChatEvent& event : attached)
        if (!keptIds.contains(event.id()))
            kept.push_back(event);
    std::stable_sort(kept.begin(), kept.end(),
                     [](const chat::ChatEvent& a, const chat::ChatEvent& b) { return a.serverTs() < b.serverTs(); });
    return kept;
}

Future<std::vector<chat::ChatEvent>> loadConversation(RecordChatsReads reads, RecordChatSection section)
{
    const std::vector<chat::ChatEvent> attached = section.attached();
    // Without a room there is no conversation to read, so the attached messages stand alone.
    if (!section.room)
        co_return attached;
    const QDateTime from(section.day, QTime(0, 0));
    // The end is taken from the next day's midnight instead of adding 24 hours, so days with a
    // clock change are covered whole. One millisecond less keeps that midnight out.
    const QDateTime to = QDateTime(section.day.addDays(1), QTime(0, 0)).addMSecs(-1);
    Future<std::vector<chat::ChatEvent>> read = reads.fetchRange(section.room->id(), from, to);
    std::vector<chat::ChatEvent> day = co_await read;
    co_return conversationWindow(std::move(day), attached);
}

// Positive for past days, negative for future ones.
qint64 daysAgo(const QDate& today, const QDate& day)
{
    return day.daysTo(today);
}

QString formatDay(const QDate& day, const QDate& today, const QLocale& locale,
                  const std::function<QString(QString key)>& text)
{
    const qint64 days = daysAgo(today, day);
    if (days == 0)
        return text(QStringLiteral("common.today"));
    if (days == 1)
        return text(QStringLiteral("common.yesterday"));
    // Stops at 6 because 7 days ago has the same weekday name as today. Future days have a
    // negative count and fall through to the date.
    if (days >= 2 && days <= 6)
        return locale.toString(day, QStringLiteral("dddd"));
    return locale.toString(day, day.year() == today.year() ? QStringLiteral("MMM d") : QStringLiteral("MMM d, yyyy"));
}

// The order of the two messages does not matter, as the distance is taken without its sign.
bool sameGroup(const chat::ChatEvent& a, const chat::ChatEvent& b)
{
    if (a.senderId() != b.senderId())
        return false;
    // Exactly thirty minutes apart still groups.
    return std::abs(a.serverTs().msecsTo(b.serverTs())) <= qint64(30) * 60 * 1000;
}

std::vector<RowPlacement> placeRows(const std::vector<chat::ChatEvent>& messages, const QSet<QString>& attachedIds,
                                    bool conversation)
{
    const std::size_t n = messages.size();
    std::vector<RowPlacement> rows(n);
    // In a conversation a linked and an unlinked neighbour do not join even with the same sender
    // and time, so a highlighted run starts and ends its own group.
    const auto joins = [&](std::size_t a, std::size_t b) {
        if (!sameGroup(messages[a], messages[b]))
            return false;
        return !conversation || attachedIds.contains(messages[a].id()) == attachedIds.contains(messages[b].id());
    };
    for (std::size_t i = 0; i < n; ++i) {
        RowPlacement& row = rows[i];
        row.linked = attachedIds.contains(messages[i].id());
        // Looks at direct neighbours alone, so `messages` must be in display order. A lone message
        // is both first and last.
        row.first = i == 0 || !joins(i - 1, i);
        row.last = i + 1 == n || !joins(i, i + 1);
        row.highlighted = conversation && row.linked;
        row.attachable = conversation && !row.linked;
        row.receded = conversation && !row.linked;
        // The larger value wins; the two are not added. A row that starts a group gets 12 and one
        // that continues it 4, but a highlighted row gets at least 10, so a highlighted
        // continuation has 10 and a highlighted start 12.
        if (i == 0)
            row.spaceAbove = 0;
        else
            row.spaceAbove = std::max(row.first ? 12 : 4, row.highlighted ? 10 : 0);
    }
    return rows;
}

QString sectionText(const QStringList& rowTexts)
{
    QStringList parts;
    for (const QString& text : rowTexts)
        if (!text.isEmpty())
            parts << text;
    return parts.join(QLatin1Char('\n'));
}

QString joinSections(const QStringList& sectionTexts)
{
    QString out;
    for (qsizetype i = 0; i < sectionTexts.size(); ++i) {
        if (sectionTexts[i].isEmpty())
            continue;
        out += sectionTexts[i];
        // A line break is added just when some later section has text: "A", "", "B" gives A and B
        // on two lines, and "A", "" gives A with no break after it.
        const bool laterText = std::any_of(sectionTexts.begin() + i + 1, sectionTexts.end(),
                                           [](const QString& t) { return !t.isEmpty(); });
        if (laterText)
            out += QLatin1Char('\n');
    }
    return out;
}

} // namespace RecordChatSections

} // namespace pellum::collection
