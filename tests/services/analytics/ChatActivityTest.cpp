// The daily activity of the bridged chats over the chat tables of a temporary app.sqlite:
// the day's counts per network, the replies in direct chats across midnight, the share of
// sends from this application, the history's completeness, phone sends while the window
// was in front, the day windows of a zone with daylight saving, and the walk over the past
// days that sends one summary per network and day.
#include "services/analytics/activity/ChatActivityQuery.h"
#include "services/analytics/activity/ChatActivityWalk.h"

#include "services/database/AppDatabase.h"
#include "services/database/Connection.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDateTime>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using analytics::ActivityDay;
using analytics::AnalyticsProperties;
using analytics::AnalyticsValue;
using analytics::ChatActivityQuery;
using analytics::ChatActivityWalk;
using database::Value;

// Own and received events are told apart by this id: event() writes it as the sender of own rows,
// and makeQuery() hands the same string to the query.
const QString kMe = QStringLiteral("@me:example.org");
// A winter day of 24 hours, away from both clock changes, so tests may add plain milliseconds to
// one of its times.
const QDate kDay(2026, 12, 14);
constexpr std::int64_t kMinute = 60'000;

// Gives a test its own database in a temporary directory and a query over it. Tests insert rows
// with the helpers below, then await the query, which reads the same connection through a
// callback.
class ChatActivityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no test goes on with a null
        // connection.
        ASSERT_TRUE(dir.isValid());
        // No test creates a table, so the schema that the helpers insert into has to come with
        // these options.
        app = std::make_shared<database::Connection>(database::AppDatabase::options(dir.path()));
        query = makeQuery();
    }

    std::shared_ptr<ChatActivityQuery> makeQuery()
    {
        // The callback holds its own shared pointer to the connection, so a query handed to a walk
        // keeps the database open by itself.
        return std::make_shared<ChatActivityQuery>(
            kMe, [db = app](std::string sql, std::vector<Value> args) { return db->select(std::move(sql), std::move(args)); },
            zone);
    }

    // Waits for the statement to finish, so a query started afterwards sees the row.
    void exec(const std::string& sql, std::vector<Value> args = {}) { await(app->execute(sql, std::move(args))); }

    // Converts a Berlin wall time to UTC milliseconds: 12:00 on kDay is 11:00 UTC. Going through
    // the zone keeps the result right on the days when the clock moves.
    std::int64_t at(QDate date, int hour, int minute) const
    {
        return QDateTime(date, QTime(hour, minute), zone).toMSecsSinceEpoch();
    }

    // The bot ties the tables together: a room belongs to the network whose bridge has the same
    // bot string. The creation time is what connectedSince() reports, and it limits how far back a
    // walk goes.
    void bridge(const QString& id, const QString& network, const QString& bot, std::int64_t createdAt)
    {
        exec("INSERT INTO chat_bridges (id, network, bridge_bot, bridge_id, created_at) VALUES (?, ?, ?, ?, ?)",
             {Value(id), Value(network), Value(bot), Value(id), Value(createdAt)});
    }
    void room(const QString& id, const QString& type, const QString& bot, int unread = 0, const QString& membership = "join")
    {
        exec("INSERT INTO chat_rooms (room_id, type, bot_id, unread_count, membership_state) VALUES (?, ?, ?, ?, ?)",
             {Value(id), Value(type), Value(bot), Value(unread), Value(membership)});
    }
    // Without a transaction id the column is stored as null, which the query treats as a send from
    // this application. The running number keeps the ids unique across rooms.
    void event(const QString& room, bool own, std::int64_t ts, const QString& type = "text",
               const QString& content = "hello", std::optional<QString> txn = std::nullopt, bool unreadable = false)
    {
        exec("INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, transaction_id, "
             "send_status, decryption_failed) VALUES (?, ?, ?, ?, ?, ?, ?, 'sent', ?)",
             {Value(QStringLiteral("$e%1").arg(++events)), Value(room), Value(own ? kMe : QStringLiteral("@anna:example.org")),
              Value(content), Value(type), Value(ts), txn ? Value(*txn) : Value(), Value(unreadable)});
    }
    // Direction "b" is a backward gap and "f" a forward one. An empty oldest time is stored as
    // null and stands for a gap whose end is not known.
    void gap(const QString& room, const QString& direction, std::optional<std::int64_t> oldest)
    {
        exec("INSERT INTO chat_gap_infos (room_id, direction, from_token, oldest_timestamp) VALUES (?, ?, ?, ?)",
             {Value(room), Value(direction), Value(QStringLiteral("t%1").arg(++events)), oldest ? Value(*oldest) : Value()});
    }

    //! One network: a direct and a group chat, and a left direct chat whose events count nowhere.
    void oneNetwork()
    {
        bridge("wa-1", "whatsapp", "@wabot:example.org", at(QDate(2026, 11, 1), 9, 0));
        room("!dm", "direct", "@wabot:example.org", 3);
        room("!group", "group", "@wabot:example.org", 0);
        // Its five unread messages would turn the expected unread total of 3 into 8 if left chats
        // were counted.
        room("!left", "direct", "@wabot:example.org", 5, "leave");
    }

    // Gives -1 for an absent key and for a value of another type, so neither can pass for a count
    // of zero.
    static std::int64_t integer(const AnalyticsProperties& map, const char* key)
    {
        const AnalyticsValue value = map.value(QString::fromLatin1(key));
        const auto* number = std::get_if<std::int64_t>(&value.variant());
        return number ? *number : -1;
    }

    // Declared first and so destroyed last: the query and the connection are released before the
    // directory with the database file is removed.
    QTemporaryDir dir;
    QTimeZone zone{"Europe/Berlin"};
    std::shared_ptr<database::Connection> app;
    std::shared_ptr<ChatActivityQuery> query;
    // Shared by event() and gap() and not reset within a test, which keeps event ids and gap
    // tokens distinct.
    int events = 0;
};

// The nearest rank is p percent of the number of values, rounded up, so the result is a member of
// the list and not an average. For ten values p95 gives rank 9.5, taken as the tenth; p0 is raised
// to the first.
TEST(ChatActivityPercentile, TakesTheNearestRank)
{
    // Left unsorted on purpose of the check: percentile() has to order the values itself to find 5
    // as the fifth smallest.
    const std::vector<std::int64_t> ten = {10, 1, 9, 2, 8, 3, 7, 4, 6, 5};
    const struct
    {
        std::vector<std::int64_t> values;
        double p;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {{}, 50, std::nullopt}, {{42}, 50, 42}, {{42}, 95, 42}, {ten, 50, 5}, {ten, 95, 10}, {ten, 0, 1}, {ten, 100, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatActivityQuery::percentile(c.values, c.p), c.expected) << c.values.size() << " values, p" << c.p;
}

TEST_F(ChatActivityTest, ADayWindowRunsFromLocalMidnightToTheNextEvenWhenTheClockMoves)
{
    // On 29 March the clock skips an hour and on 25 October it repeats one, hence 23 and 25 hours.
    const struct
    {
        QDate date;
        std::int64_t hours;
    } days[] = {{QDate(2026, 3, 29), 23}, {QDate(2026, 10, 25), 25}, {kDay, 24}};
    for (const auto& d : days) {
        const ActivityDay day = ActivityDay::of(d.date, zone);
        // Adding a fixed 86,400,000 ms to the start would end the March day at 01:00 of the next
        // and the October day at 23:00.
        EXPECT_EQ(day.end - day.start, d.hours * 3'600'000) << d.date.toString().toStdString();
        EXPECT_EQ(day.start, at(d.date, 0, 0));
        EXPECT_EQ(day.key(), d.date.toString(Qt::ISODate));
    }

    // On the long day an event at 23:30 belongs to it and not to the next one.
    oneNetwork();
    // This is 24.5 hours after the day's start, so a window of 24 hours would hand the event to 26
    // October.
    event("!dm", false, at(QDate(2026, 10, 25), 23, 30));
    const auto longDay = await(query->summarize(QDate(2026, 10, 25)));
    const auto nextDay = await(query->summarize(QDate(2026, 10, 26)));
    ASSERT_EQ(longDay.size(), 1u);
    EXPECT_EQ(integer(longDay[0], "received_count"), 1);
    // The network is still listed for a day with no events, with a zero count.
    EXPECT_EQ(integer(nextDay[0], "received_count"), 0);
}

// Own events are split by transaction id: the prefix "mautrix-go_" marks a send from the phone,
// and another id or none a send from this application. Received events are split into messages and
// notices, which are counted apart.
TEST_F(ChatActivityTest, TheCountsOfADayFollowWhoSentWhatAndFromWhere)
{
    oneNetwork();
    // The offsets of a few milliseconds give the rows different times and keep them far from both
    // ends of the day.
    const std::int64_t noon = at(kDay, 12, 0);
    event("!dm", true, noon, "text", "from here", "txn-1");
    event("!dm", true, noon + 1, "text", "from here, no id");
    event("!group", true, noon + 2, "text", "phone", "mautrix-go_abc");
    event("!group", true, noon + 3, "audio", "voice", "mautrix-go_v");
    // Image and video share one counter, so this row and the next give a media count of 2.
    event("!dm", true, noon + 4, "image", "photo", "mautrix-go_i");
    event("!dm", true, noon + 5, "video", "clip", "mautrix-go_w");
    event("!dm", true, noon + 6, "file", "doc", "mautrix-go_f");
    event("!dm", true, noon + 7, "sticker", "sticker", "mautrix-go_s");
    event("!dm", true, noon + 8, "location", "here", "mautrix-go_l");
    // The underscore is a wildcard in an SQL LIKE pattern. Unescaped, the prefix would match this
    // id too, and the split would be 1 and 8 in place of 2 and 7.
    event("!dm", true, noon + 9, "text", "not the bridge's", "mautrix-goXabc");
    event("!group", false, noon + 10, "text", "hi");
    // Notices raise the hidden count and not the received one. A notice about a call is counted a
    // second time as a call, so the three notices of the day give 3 hidden and 1 call.
    event("!group", false, noon + 11, "notice", "Incoming call from Anna");
    event("!group", false, noon + 12, "notice", "Anna changed the subject");
    // An event that could not be decrypted still counts as received, as does the "other" one
    // below. With the plain "hi" they make the received count of 3.
    event("!group", false, noon + 13, "text", "??", std::nullopt, true);
    event("!group", false, noon + 14, "other", "poll");
    event("!dm", false, noon + 15, "notice", "Old photo was not bridged, requested from your phone");
    // Three days old, so it stays out of the day's hidden notices, yet it raises
    // old_media_missing_total to 2: that total also reaches back before the day.
    event("!dm", false, at(kDay.addDays(-3), 9, 0), "notice", "Failed to bridge media: too large");
    event("!left", false, noon, "text", "in a left chat");
    // Exactly the end of the window, which is exclusive. Counted in, it would raise the received
    // count to 4.
    event("!dm", false, at(kDay.addDays(1), 0, 0), "text", "tomorrow");

    const auto summaries = await(query->summarize(kDay));
    ASSERT_EQ(summaries.size(), 1u);
    const AnalyticsProperties& map = summaries[0];
    const std::vector<QString> keys = map.keys();
    // The list holds no reply times, because no direct chat got an answer on this day; the reply
    // counts are present all the same.
    const std::vector<QString> expectedKeys = {
        "network", "is_complete", "pellum_sent_count", "whatsapp_sent_count", "whatsapp_sent_voice_count",
        "whatsapp_sent_media_count", "whatsapp_sent_file_count", "whatsapp_sent_sticker_count",
        "whatsapp_sent_location_count", "received_count", "dm_active_count", "group_active_count",
        "hidden_notice_count", "call_notice_count", "unreadable_count", "unsupported_count", "pellum_send_share",
        "dm_replied_pellum_count", "dm_replied_whatsapp_count", "unanswered_dm_count", "chat_count",
        "unread_chat_count", "unread_message_count", "old_media_missing_total"};
    // Comparing whole vectors checks the order of the keys as well as their presence.
    EXPECT_EQ(keys, expectedKeys);
    EXPECT_EQ(map.value("network"), AnalyticsValue("whatsapp"));
    EXPECT_EQ(map.value("is_complete"), AnalyticsValue(true));
    const struct
    {
        const char* key;
        std::int64_t expected;
    } counts[] = {
        {"pellum_sent_count", 2}, // txn-1 and the id with another character after the prefix
        {"whatsapp_sent_count", 7},
        {"whatsapp_sent_voice_count", 1},
        {"whatsapp_sent_media_count", 2},
        {"whatsapp_sent_file_count", 1},
        {"whatsapp_sent_sticker_count", 1},
        {"whatsapp_sent_location_count", 1},
        {"received_count", 3},
        {"dm_active_count", 1},
        {"group_active_count", 1},
        {"hidden_notice_count", 3},
        {"call_notice_count", 1},
        {"unreadable_count", 1},
        {"unsupported_count", 1},
        {"chat_count", 2},
        {"unread_chat_count", 1},
        {"unread_message_count", 3},
        {"old_media_missing_total", 2},
    };
    for (const auto& c : counts)
        EXPECT_EQ(integer(map, c.key), c.expected) << c.key;
    // The share is 2 / (2 + 7) = 0.222..., rounded to two decimals.
    EXPECT_EQ(map.value("pellum_send_share"), AnalyticsValue(0.22)); // 2 of 9
}

// The list of networks comes from the bridges and not from the events, so a silent network still
// gets its summary.
TEST_F(ChatActivityTest, ANetworkWithChatsButNoEventsReportsZerosAndItsChats)
{
    oneNetwork();
    bridge("tg-1", "telegram", "@tgbot:example.org", at(QDate(2026, 12, 1), 9, 0));
    room("!tg", "direct", "@tgbot:example.org", 2);
    event("!dm", false, at(kDay, 9, 0));

    const auto summaries = await(query->summarize(kDay));
    ASSERT_EQ(summaries.size(), 2u);
    // Looks the network up by name, so the test does not depend on the order of the summaries.
    const auto telegram = std::find_if(summaries.begin(), summaries.end(),
                                       [](const AnalyticsProperties& map) { return map.value("network") == AnalyticsValue("telegram"); });
    ASSERT_NE(telegram, summaries.end());
    for (const char* key : {"pellum_sent_count", "whatsapp_sent_count", "received_count", "dm_active_count",
                            "hidden_notice_count", "unsupported_count", "dm_replied_pellum_count", "unanswered_dm_count"})
        EXPECT_EQ(integer(*telegram, key), 0) << key;
    // With no sends of either kind the share would be 0 / 0, so the key is left out instead of
    // being set to zero.
    EXPECT_FALSE(telegram->contains("pellum_send_share")) << "no own sends, no share";
    EXPECT_EQ(integer(*telegram, "chat_count"), 1);
    EXPECT_EQ(integer(*telegram, "unread_message_count"), 2);
}

// Each added chat plays one case. A reply belongs to the day on which the answer was sent, and its
// time runs from the first message still waiting for an answer.
TEST_F(ChatActivityTest, RepliesInDirectChatsAreTimedFromTheOldestWaitingMessage)
{
    oneNetwork();
    for (const char* id : {"!late", "!twice", "!evening", "!lastHour", "!phone"})
        room(id, "direct", "@wabot:example.org");
    const QDate before = kDay.addDays(-1);
    // Lies before the day's start, so the query has to look back past midnight to pair it with the
    // answer at 00:10.
    event("!late", false, at(before, 23, 50));
    event("!late", true, at(kDay, 0, 10), "text", "answer", "txn-a");
    event("!twice", false, at(kDay, 10, 0));
    // A second message does not restart the wait: the answer at 10:30 gives 30 minutes from 10:00,
    // not 25 from 10:05.
    event("!twice", false, at(kDay, 10, 5));
    event("!twice", true, at(kDay, 10, 30), "text", "answer", "txn-b");
    // Has waited two hours when the day ends and counts as unanswered. The 23:30 message below has
    // waited half an hour and does not.
    event("!evening", false, at(kDay, 22, 0));
    event("!lastHour", false, at(kDay, 23, 30));
    event("!phone", false, at(kDay, 8, 0));
    event("!phone", true, at(kDay, 8, 5), "text", "answer", "mautrix-go_p");
    // An answer in a group chat is no reply of a direct chat.
    event("!group", false, at(kDay, 9, 0));
    event("!group", true, at(kDay, 9, 1), "text", "answer", "txn-g");

    const auto summaries = await(query->summarize(kDay));
    ASSERT_EQ(summaries.size(), 1u);
    const AnalyticsProperties& map = summaries[0];
    // The two are !late and !twice; !phone was answered from the phone and goes to the other
    // counter.
    EXPECT_EQ(integer(map, "dm_replied_pellum_count"), 2);
    EXPECT_EQ(integer(map, "dm_replied_whatsapp_count"), 1);
    // Reply times of 20 (across midnight) and 30 minutes (from the first of two messages).
    EXPECT_EQ(integer(map, "reply_time_pellum_p50_ms"), 20 * kMinute);
    EXPECT_EQ(integer(map, "reply_time_whatsapp_p50_ms"), 5 * kMinute);
    EXPECT_EQ(integer(map, "unanswered_dm_count"), 1) << "22:00 waits, 23:30 came in the day's last hour";
    const std::vector<QString> keys = map.keys();
    // Index of a key in the summary, or the number of keys when it is absent.
    const auto position = [&keys](const char* key) { return std::find(keys.begin(), keys.end(), QString(key)) - keys.begin(); };
    EXPECT_LT(position("unanswered_dm_count"), position("reply_time_pellum_p50_ms"));
    EXPECT_LT(position("reply_time_whatsapp_p50_ms"), position("chat_count"));

    // The day before sees the 23:50 message come in within its last hour: not unanswered.
    const auto previous = await(query->summarize(before));
    EXPECT_EQ(integer(previous[0], "unanswered_dm_count"), 0);
    // The answer to !late came at 00:10 and counts for the next day, so this day has no reply and
    // no reply time.
    EXPECT_FALSE(previous[0].contains("reply_time_pellum_p50_ms"));
}

// A day is complete when no backward gap of a joined bridged chat still reaches into it. The gaps
// are added step by step, from those that do not matter to those that do.
TEST_F(ChatActivityTest, AnOpenBackwardGapOfABridgedChatMakesTheDayIncomplete)
{
    oneNetwork();
    EXPECT_TRUE(await(query->isComplete(kDay)));
    // History was fetched to one millisecond before the day's start, so nothing of the day is left
    // to load.
    gap("!dm", "b", at(kDay, 0, 0) - 1);
    gap("!dm", "f", std::nullopt);
    gap("!left", "b", std::nullopt);
    EXPECT_TRUE(await(query->isComplete(kDay))) << "reached before the start, forward, or in a left chat";
    // History reaches back to 06:00 only, which leaves the first six hours of kDay open but covers
    // the whole next day.
    gap("!group", "b", at(kDay, 6, 0));
    EXPECT_FALSE(await(query->isComplete(kDay)));
    EXPECT_TRUE(await(query->isComplete(kDay.addDays(1))));
    gap("!dm", "b", std::nullopt);
    EXPECT_FALSE(await(query->isComplete(kDay.addDays(1)))) << "a gap with no known end reaches every day";
    // The summary carries the same verdict as isComplete() and is still produced for an incomplete
    // day.
    EXPECT_EQ(await(query->summarize(kDay))[0].value("is_complete"), AnalyticsValue(false));
}

// A send counts when it is an own one, carries the phone's prefix and lies inside one of the given
// periods.
TEST_F(ChatActivityTest, PhoneSendsWhileInFrontCountThoseInsideAPeriod)
{
    oneNetwork();
    event("!dm", true, at(kDay, 9, 0), "text", "a", "mautrix-go_1");
    event("!dm", true, at(kDay, 9, 30), "text", "b", "mautrix-go_2");
    event("!dm", true, at(kDay, 10, 0), "text", "c", "mautrix-go_3");
    event("!dm", true, at(kDay, 9, 10), "text", "from here", "txn-1");
    // Has the phone's prefix but another sender, so it must stay out.
    event("!dm", false, at(kDay, 9, 20), "text", "incoming", "mautrix-go_4");
    EXPECT_EQ(await(query->whatsAppSentDuring(kDay, {})), 0);
    // The send at 9:00 is inside the first period, 9:30 falls on its exclusive end, and 10:00 on
    // the inclusive start of the second: 2 of 3.
    EXPECT_EQ(await(query->whatsAppSentDuring(kDay, {{at(kDay, 8, 0), at(kDay, 9, 30)}, {at(kDay, 10, 0), at(kDay, 11, 0)}})), 2)
        << "start inclusive, end exclusive";
    EXPECT_EQ(await(query->connectedSince()), at(QDate(2026, 11, 1), 9, 0));
}

// No bridge gives an empty list and no connection time, not a summary full of zeros.
TEST_F(ChatActivityTest, WithoutABridgeThereIsNothingToSummarise)
{
    EXPECT_TRUE(await(query->summarize(kDay)).empty());
    EXPECT_EQ(await(query->connectedSince()), std::nullopt);
}

// Runs a walk whose ports read and write the fields below, so a test sets the time, the stored day
// and the failures, and reads back what was sent.
class ChatActivityWalkTest : public ChatActivityTest
{
protected:
    ChatActivityWalk walk()
    {
        analytics::ChatActivityWalkPorts p;
        p.nowMillis = [this] { return now; };
        p.wiped = [this] { return wiped; };
        p.reportedDay = [this] { return reported; };
        // The day is kept in the fixture and not in the walk, so a second walk goes on from where
        // the first one stopped.
        p.setReportedDay = [this](QString day) { reported = day; };
        p.track = [this](AnalyticsProperties properties) {
            // Recorded before the answer is worked out: with failAfter at 3 the fourth send is
            // answered with false but still stands in the list.
            sent.push_back(properties);
            return Future<bool>::ready(sent.size() <= failAfter);
        };
        return ChatActivityWalk(std::move(p));
    }
    // Holds one entry per send, so a day with two networks appears twice.
    std::vector<QString> sentDays() const
    {
        std::vector<QString> days;
        for (const AnalyticsProperties& properties : sent)
            days.push_back(properties.value("day").text().value_or(QString()));
        return days;
    }
    // Both ends are included; a last day before the first gives an empty list.
    static std::vector<QString> days(QDate first, QDate last)
    {
        std::vector<QString> keys;
        for (QDate d = first; d <= last; d = d.addDays(1))
            keys.push_back(d.toString(Qt::ISODate));
        return keys;
    }

    // With noon on 20 December as now, the last finished day is the 19th and the week-old one the
    // 13th.
    std::int64_t now = at(QDate(2026, 12, 20), 12, 0);
    bool wiped = false;
    std::optional<QString> reported;
    std::vector<AnalyticsProperties> sent;
    std::size_t failAfter = 1000;
};

// A walk covers at most the seven days before today, beginning after the last reported day and not
// before the day of connection. Today is left out because it is not over.
TEST_F(ChatActivityWalkTest, WhereTheWalkStartsAndThatItSendsOneEventPerNetworkAndDay)
{
    const struct
    {
        const char* name;
        std::int64_t connected;
        std::optional<QString> reported;
        std::vector<QString> expected;
    } cases[] = {
        {"none stored", at(QDate(2026, 11, 1), 9, 0), std::nullopt, days(QDate(2026, 12, 13), QDate(2026, 12, 19))},
        {"reported a month ago", at(QDate(2026, 11, 1), 9, 0), QString("2026-11-20"), days(QDate(2026, 12, 13), QDate(2026, 12, 19))},
        {"reported three days ago", at(QDate(2026, 11, 1), 9, 0), QString("2026-12-17"), days(QDate(2026, 12, 18), QDate(2026, 12, 19))},
        {"connected later", at(QDate(2026, 12, 17), 23, 0), std::nullopt, days(QDate(2026, 12, 17), QDate(2026, 12, 19))},
        {"reported yesterday", at(QDate(2026, 11, 1), 9, 0), QString("2026-12-19"), {}},
        {"connected today", at(QDate(2026, 12, 20), 8, 0), std::nullopt, {}},
    };
    for (const auto& c : cases) {
        exec("DELETE FROM chat_bridges");
        // No room is added: a bridge by itself is enough for one summary per day. Connected at
        // 23:00, it still gets that day reported.
        bridge("wa-1", "whatsapp", "@wabot:example.org", c.connected);
        reported = c.reported;
        sent.clear();
        ChatActivityWalk w = walk();
        await(w.summarizeAccount(makeQuery()));
        EXPECT_EQ(sentDays(), c.expected) << c.name;
        // Calling back() on an empty vector is undefined, and a walk with no day to send has no
        // new day to store.
        if (!c.expected.empty()) {
            EXPECT_EQ(reported, c.expected.back()) << c.name;
        }
        for (const AnalyticsProperties& properties : sent) {
            ASSERT_GE(properties.size(), 2u);
            EXPECT_EQ(properties.keys().front(), QString("day")) << "the day goes first";
            EXPECT_EQ(properties.keys()[1], QString("network"));
        }
    }
}

// Days go out in order, and an incomplete one holds back those after it. The day a week back is
// sent even when incomplete.
TEST_F(ChatActivityWalkTest, AnIncompleteDayWaitsAnHourButTheWeekOldDayGoesOut)
{
    oneNetwork();
    bridge("tg-1", "telegram", "@tgbot:example.org", at(QDate(2026, 11, 1), 9, 0));
    // The gap leaves the 13th, 14th and 15th incomplete. The 13th goes out for its age; the 14th
    // stops the walk, so the complete days from the 16th on wait as well.
    gap("!dm", "b", at(QDate(2026, 12, 15), 10, 0)); // history before 12-15 10:00 is still missing

    ChatActivityWalk w = walk();
    await(w.summarizeAccount(makeQuery()));
    EXPECT_EQ(sentDays(), (std::vector<QString>{"2026-12-13", "2026-12-13"})) << "both networks of the week-old day";
    EXPECT_EQ(reported, QString("2026-12-13"));
    ASSERT_TRUE(w.retryAt().has_value());
    EXPECT_EQ(*w.retryAt(), now + 3'600'000);

    // Within the hour nothing is looked at, even with the history complete.
    exec("DELETE FROM chat_gap_infos");
    now += 30 * kMinute;
    await(w.summarizeAccount(makeQuery()));
    EXPECT_EQ(sent.size(), 2u);
    // Now 61 minutes after the first walk, just past the time given by retryAt().
    now += 31 * kMinute;
    await(w.summarizeAccount(makeQuery()));
    EXPECT_EQ(reported, QString("2026-12-19"));
    // Two sends from the first walk, then the six days from the 14th to the 19th for two networks:
    // 14 in all.
    EXPECT_EQ(sent.size(), 2u + 6u * 2u);
}

TEST_F(ChatActivityWalkTest, AFailedSendOrAWipeLeavesTheDayUnreported)
{
    oneNetwork();
    bridge("tg-1", "telegram", "@tgbot:example.org", at(QDate(2026, 11, 1), 9, 0));
    failAfter = 3; // the first day's two networks go out, the second day's second one fails
    ChatActivityWalk failing = walk();
    await(failing.summarizeAccount(makeQuery()));
    EXPECT_EQ(sent.size(), 4u) << "the walk stops at the failed send";
    // One network of the 14th did go out, but a day is stored as reported after all its networks
    // succeeded. The next walk would begin with the 14th again.
    EXPECT_EQ(reported, QString("2026-12-13"));

    sent.clear();
    failAfter = 1000;
    // With the wipe flag set the walk neither sends nor moves the reported day.
    wiped = true;
    ChatActivityWalk afterWipe = walk();
    await(afterWipe.summarizeAccount(makeQuery()));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(reported, QString("2026-12-13"));
}

} // namespace
} // namespace pellum::test
