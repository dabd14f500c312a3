/*
 * Checks how toTimeline turns a flat list of events into display items: single messages, picture
 * albums, date chips and the unread divider. Small builders make events at fixed times, and
 * shape() reduces the result to a short string such as "A4 C", so each case can state its expected
 * layout in one line. Tests that depend on the calendar day pin the local time zone first, because
 * chips follow local days.
 */
#include "services/chat/models/ChatTimeline.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace pellum::chat;

namespace {

constexpr qint64 kMinute = 60 * 1000;
// The longest run below is 45 pictures a minute apart, which reaches back 44 minutes to 11:16 and
// so stays on one UTC day.
const qint64 kNoon = QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();

ChatEvent picture(const QString& id, qint64 ts, const char* sender = "@ann:x.org")
{
    // Content is left unset on purpose of the album tests: a picture with a caption does not join
    // a run.
    ChatEvent::Fields f;
    f.id = id;
    f.roomId = QStringLiteral("!r");
    f.senderId = QString::fromLatin1(sender);
    f.contentType = ChatContentType::image;
    f.sendStatus = ChatSendStatus::sent;
    f.serverTs = QDateTime::fromMSecsSinceEpoch(ts, Qt::UTC);
    return ChatEvent(std::move(f));
}

ChatEvent text(const QString& id, qint64 ts)
{
    ChatEvent::Fields f = picture(id, ts).fields();
    f.contentType = ChatContentType::text;
    f.content = QStringLiteral("hi");
    return ChatEvent(std::move(f));
}

ChatEvent with(const ChatEvent& e, const std::function<void(ChatEvent::Fields&)>& change)
{
    // Works on a copy of the fields and builds a new event, so the event passed in stays as it
    // was.
    ChatEvent::Fields f = e.fields();
    change(f);
    return ChatEvent(std::move(f));
}

//! "S" single, "A<n>" album, "D" divider, "C" chip, newest first.
QString shape(const ChatTimeline& items)
{
    QStringList out;
    for (const auto& item : items) {
        switch (item.kind()) {
        case ChatTimelineItem::Kind::UnreadDivider: out << QStringLiteral("D"); break;
        case ChatTimelineItem::Kind::DateChip: out << QStringLiteral("C"); break;
        case ChatTimelineItem::Kind::Album: out << QStringLiteral("A%1").arg(item.events().size()); break;
        case ChatTimelineItem::Kind::SingleMessage: out << QStringLiteral("S"); break;
        }
    }
    // No items give an empty string, which the case with 0 pictures relies on.
    return out.join(QLatin1Char(' '));
}

std::vector<ChatEvent> pictures(int n, qint64 step = kMinute)
{
    std::vector<ChatEvent> out;
    // $p0 is the newest and each following picture is one step older, so ids count backwards in
    // time.
    for (int i = 0; i < n; ++i)
        out.push_back(picture(QStringLiteral("$p%1").arg(i), kNoon - i * step));
    return out;
}

// Runs a test body under a fixed local time zone.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* tz) : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        // The C library keeps its zone data from the last read, so it has to be told to read TZ
        // again after the change.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // qgetenv gives an empty array for an unset variable, so an empty saved value means TZ is
        // removed again.
        if (m_old.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};

TEST(ChatTimeline, AlbumsNeedFourAndHoldAtMostForty)
{
    struct Case { int pictures; const char* shape; };
    // 45 splits into 40 and 5, and 5 is enough for a second album. 42 leaves 2 over, below the
    // minimum of four, so they appear as singles.
    for (const Case c : {Case{0, ""}, Case{3, "S S S C"}, Case{4, "A4 C"}, Case{45, "A40 A5 C"}, Case{42, "A40 S S C"}})
        EXPECT_EQ(shape(toTimeline(pictures(c.pictures), std::nullopt, 0)), QString::fromLatin1(c.shape)) << c.pictures;
}

TEST(ChatTimeline, RunsBreakAtEveryNonJoiningPicture)
{
    using Change = std::function<void(ChatEvent::Fields&)>;
    struct Case { const char* what; Change change; };
    const Case cases[] = {
        {"caption", [](auto& f) { f.content = QStringLiteral("look"); }},
        {"sender", [](auto& f) { f.senderId = QStringLiteral("@bob:x.org"); }},
        {"forwarded", [](auto& f) { f.isForwarded = true; }},
        {"pending", [](auto& f) { f.sendStatus = ChatSendStatus::pending; }},
        {"failed", [](auto& f) { f.sendStatus = ChatSendStatus::failed; }},
    };
    for (const auto& c : cases) {
        auto events = pictures(7);
        // The changed picture is the middle one of seven, with three on either side. Neither side
        // reaches four alone, so a correct break yields seven singles, while a missed break would
        // show as an album.
        events[3] = with(events[3], c.change);
        EXPECT_EQ(shape(toTimeline(events, std::nullopt, 0)), QStringLiteral("S S S S S S S C")) << c.what;
    }
    // A gap of exactly 120 s joins, one of 121 s does not; neighbours decide, not the first.
    EXPECT_EQ(shape(toTimeline(pictures(6, 120 * 1000), std::nullopt, 0)), QStringLiteral("A6 C"));
    EXPECT_EQ(shape(toTimeline(pictures(6, 121 * 1000), std::nullopt, 0)), QStringLiteral("S S S S S S C"));
    // Six pictures 100 s apart span 500 s, far more than the 120 s limit, and still form one album
    // because each gap is measured between neighbours.
    EXPECT_EQ(shape(toTimeline(pictures(6, 100 * 1000), std::nullopt, 0)), QStringLiteral("A6 C"));
}

TEST(ChatTimeline, ReactionsAreDroppedAndInputOrderDoesNotMatter)
{
    auto events = pictures(4);
    std::reverse(events.begin(), events.end());
    // The reaction is newer than the pictures, so it would appear as the first item if it were
    // kept.
    events.push_back(with(text(QStringLiteral("$r"), kNoon + kMinute),
                          [](auto& f) { f.contentType = ChatContentType::reaction; }));
    const auto items = toTimeline(events, std::nullopt, 0);
    EXPECT_EQ(shape(items), QStringLiteral("A4 C"));
    EXPECT_EQ(items[0].events().front().id(), QStringLiteral("$p0"));
    // An album's key joins its newest id, its size and its oldest id.
    EXPECT_EQ(items[0].timelineKey(), QStringLiteral("$p0_4_$p3"));
    // With a reaction as the sole input not even a date chip remains.
    EXPECT_TRUE(toTimeline({with(text(QStringLiteral("$r"), 1), [](auto& f) { f.contentType = ChatContentType::reaction; })},
                           std::nullopt, 0)
                    .empty());
}

TEST(ChatTimeline, UnreadDividerPlacement)
{
    const std::vector<ChatEvent> msgs{text(QStringLiteral("$3"), kNoon), text(QStringLiteral("$2"), kNoon - kMinute),
                                      text(QStringLiteral("$1"), kNoon - 2 * kMinute)};
    // The list runs newest first and the divider stands directly before the last read message.
    // With the newest one read it comes at the very top, even for a count of 0.
    EXPECT_EQ(shape(toTimeline(msgs, QStringLiteral("$3"), 0)), QStringLiteral("D S S S C"));
    EXPECT_EQ(shape(toTimeline(msgs, QStringLiteral("$2"), 1)), QStringLiteral("S D S S C"));
    // An id that is not in the list gives no divider, whatever the count says.
    EXPECT_EQ(shape(toTimeline(msgs, QStringLiteral("$unknown"), 1)), QStringLiteral("S S S C"));
    // The 7 is passed through as given: just one message here is newer than $2.
    const auto items = toTimeline(msgs, QStringLiteral("$2"), 7);
    EXPECT_EQ(items[1], ChatTimelineItem::unreadDivider(7));
    EXPECT_EQ(items[1].timelineKey(), QStringLiteral("unread_divider"));
    // Read up to a picture inside an album whose newest picture is newer: the divider
    // goes before the first later item that is not newer than the read time.
    auto withAlbum = pictures(4);
    // $p2 is from 11:58 and the album counts with its newest picture from 12:00, so it is skipped.
    // $old from 11:50 is the first item not newer, and the divider lands before it.
    withAlbum.push_back(text(QStringLiteral("$old"), kNoon - 10 * kMinute));
    EXPECT_EQ(shape(toTimeline(withAlbum, QStringLiteral("$p2"), 2)), QStringLiteral("A4 D S C"));
}

TEST(ChatTimeline, DateChipsFollowTheLocalCalendarDay)
{
    // 23:30 and 00:30 local on either side of midnight in Berlin (UTC+1 in March).
    ScopedTimeZone tz("Europe/Berlin");
    const qint64 beforeMidnight = QDateTime(QDate(2024, 3, 5), QTime(22, 30), Qt::UTC).toMSecsSinceEpoch();
    const qint64 afterMidnight = QDateTime(QDate(2024, 3, 5), QTime(23, 30), Qt::UTC).toMSecsSinceEpoch();
    const qint64 sameUtcDayEarlier = QDateTime(QDate(2024, 3, 5), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch();
    const std::vector<ChatEvent> msgs{text(QStringLiteral("$b"), afterMidnight), text(QStringLiteral("$a"), beforeMidnight),
                                      text(QStringLiteral("$early"), sameUtcDayEarlier)};
    const auto items = toTimeline(msgs, std::nullopt, 0);
    // All three share one UTC day, but $b is already the 6th locally.
    EXPECT_EQ(shape(items), QStringLiteral("S C S S C"));
    EXPECT_EQ(items[1], ChatTimelineItem::dateChip(QDateTime::fromMSecsSinceEpoch(afterMidnight, Qt::UTC)));
    // The factor 1000 turns milliseconds into microseconds, the unit used in the chip's key.
    EXPECT_EQ(items[1].timelineKey(), QStringLiteral("date_%1").arg(afterMidnight * 1000));
    // Exactly at local midnight belongs to the new day; a millisecond before to the old one.
    const qint64 midnight = QDateTime(QDate(2024, 3, 5), QTime(23, 0), Qt::UTC).toMSecsSinceEpoch();
    EXPECT_EQ(shape(toTimeline({text(QStringLiteral("$m"), midnight), text(QStringLiteral("$m1"), midnight - 1)},
                               std::nullopt, 0)),
              QStringLiteral("S C S C"));
    // Across the spring change of the clocks (31 March, 02:00 -> 03:00) the day is still one.
    const qint64 dstMorning = QDateTime(QDate(2024, 3, 31), QTime(0, 30), Qt::UTC).toMSecsSinceEpoch(); // 01:30 CET
    const qint64 dstEvening = QDateTime(QDate(2024, 3, 31), QTime(21, 30), Qt::UTC).toMSecsSinceEpoch(); // 23:30 CEST
    EXPECT_EQ(shape(toTimeline({text(QStringLiteral("$e"), dstEvening), text(QStringLiteral("$m"), dstMorning)},
                               std::nullopt, 0)),
              QStringLiteral("S S C"));
}

TEST(ChatTimeline, AlbumAcrossMidnightGetsNoChipInside)
{
    ScopedTimeZone tz("UTC");
    const qint64 midnight = QDateTime(QDate(2024, 3, 6), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    std::vector<ChatEvent> events;
    // The pictures are from 00:01, 00:00, 23:59 and 23:58, two on each day. The album is kept
    // whole and gets a single chip after it.
    for (int i = 0; i < 4; ++i)
        events.push_back(picture(QStringLiteral("$p%1").arg(i), midnight + kMinute - i * kMinute));
    EXPECT_EQ(shape(toTimeline(events, std::nullopt, 0)), QStringLiteral("A4 C"));
}

TEST(ChatTimeline, KeysLookupsAndFlattening)
{
    auto pending = with(text(QStringLiteral("pending_1"), kNoon), [](auto& f) { f.transactionId = QStringLiteral("txn-1"); });
    auto items = toTimeline({pending}, std::nullopt, 0);
    // A transaction id takes precedence over the event id as the key; the event without one,
    // below, is keyed by its id.
    EXPECT_EQ(items[0].timelineKey(), QStringLiteral("txn-1"));
    EXPECT_EQ(toTimeline({text(QStringLiteral("$x"), kNoon)}, std::nullopt, 0)[0].timelineKey(), QStringLiteral("$x"));
    auto events = pictures(5);
    events.insert(events.begin(), text(QStringLiteral("$t"), kNoon + kMinute));
    items = toTimeline(events, std::nullopt, 0);
    // The items are the text, the album of five and the chip, so an event inside the album is
    // found at the album's index 1.
    EXPECT_EQ(indexOfEvent(items, QStringLiteral("$p3")), 1);
    EXPECT_EQ(indexOfEvent(items, QStringLiteral("$none")), std::nullopt);
    // One text and five album pictures make 6; the date chip adds no event.
    EXPECT_EQ(flattenEvents(items).size(), 6u);
}

} // namespace
