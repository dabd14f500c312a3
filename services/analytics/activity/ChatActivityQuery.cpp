/*
 * Summarises a past day of bridged chat use per network, with SQL aggregates where a count is
 * enough and a walk over ordered rows where replies must be paired. summarize() lists the networks
 * first, then awaits its reads one after another and joins their results by network name, so a
 * network missing from a result counts as zero there. The statements about a day share one
 * FROM/WHERE text and one parameter numbering, so their arguments must keep the order user id,
 * phone pattern, start, end. The count of old media is the one result kept between calls.
 */
#include "services/analytics/activity/ChatActivityQuery.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace pellum::analytics {
namespace {

using database::Row;
using database::Rows;
using database::Value;

// A fixed 24 hours, used only for how far replies() looks back. The length of a calendar day comes
// from ActivityDay, since it may differ by a clock change.
constexpr std::int64_t kDayMs = 86'400'000;
// The last stretch of a day in which an incoming message is too recent to be called unanswered.
constexpr std::int64_t kHourMs = 3'600'000;

// The transaction id the bridge gives the messages it relays from the phone: its prefix
// and an underscore ("\" escapes the underscore, which LIKE would take as any character).
constexpr const char* kPhoneSendPattern = "mautrix-go\\_%";

// A room of the chat list joined to a bridge of a network: the chats the summary is about.
constexpr const char* kBridgedWhere = " WHERE r.type IN ('direct', 'group') AND r.membership_state = 'join'"
                                      " AND b.network IS NOT NULL";
// Starts with a JOIN and ends inside the WHERE clause: the text before it must already name
// chat_rooms as r, and further conditions are added with " AND ".
const std::string kBridgedChats = std::string(" JOIN chat_bridges b ON b.bridge_bot = r.bot_id") + kBridgedWhere;
// The events of the bridged chats in a window of time. The joins are in a fixed order, the
// chats first and then their events through the (room, time) index: left to itself the
// planner walks the whole index to spare a sort of the few rows in the window.
const std::string kBridgedEventsInWindow = std::string("chat_bridges b CROSS JOIN chat_rooms r ON b.bridge_bot = r.bot_id"
                                                       " CROSS JOIN chat_events e ON e.room_id = r.room_id")
                                           + kBridgedWhere + " AND e.server_ts >= ?3 AND e.server_ts < ?4";

// ?1 is the user id and ?2 the phone send pattern in every statement that uses these.
constexpr const char* kOwn = "(e.sender_id = ?1)";
// IS NOT treats NULL as a plain value, so an event without a content type counts as a message;
// with <> the comparison would be NULL and the event would fall out of both this condition and its
// negation.
constexpr const char* kMessage = "(e.content_type IS NOT 'notice')";
// LIKE on a NULL transaction id gives NULL; COALESCE makes it 0, so that the condition can be
// negated.
constexpr const char* kPhoneSend = "COALESCE(e.transaction_id LIKE ?2 ESCAPE '\\', 0)";

// Counts the rows of a group that meet the condition. A NULL condition falls to ELSE like a false
// one. The text goes into the statement as it is, so it must be fixed SQL, with values left to the
// bound parameters.
std::string sum(const std::string& condition, const char* key)
{
    return "SUM(CASE WHEN " + condition + " THEN 1 ELSE 0 END) AS " + key;
}

// Joins conditions without adding parentheses: {"a", "b"} becomes "a AND b". A part that holds an
// OR must therefore bring its own.
std::string all(std::initializer_list<std::string> parts)
{
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : " AND ") + part;
    return joined;
}

// The 14 counts of a day, in the order the summary lists them.
std::string countsSql()
{
    // Strings rather than the bare constants, so that "NOT " + own concatenates. The parentheses
    // inside kOwn and kMessage make the NOT cover the whole comparison.
    const std::string own = kOwn, message = kMessage, phone = kPhoneSend;
    const std::string type = "e.content_type = ";
    std::string sql = "SELECT b.network AS network, ";
    // The NOT NULL test is needed beside NOT phone: for a missing transaction id phone is 0 and
    // its negation true, which would count the event as sent from here.
    sql += sum(all({own, message, "e.transaction_id IS NOT NULL", "NOT " + phone}), "pellum_sent_count") + ", ";
    sql += sum(all({own, message, phone}), "whatsapp_sent_count") + ", ";
    // The counts by kind are parts of whatsapp_sent_count, not additions to it. They need no
    // message condition, because naming the content type already rules out notices.
    sql += sum(all({own, phone, type + "'audio'"}), "whatsapp_sent_voice_count") + ", ";
    sql += sum(all({own, phone, "e.content_type IN ('image', 'video')"}), "whatsapp_sent_media_count") + ", ";
    sql += sum(all({own, phone, type + "'file'"}), "whatsapp_sent_file_count") + ", ";
    sql += sum(all({own, phone, type + "'sticker'"}), "whatsapp_sent_sticker_count") + ", ";
    sql += sum(all({own, phone, type + "'location'"}), "whatsapp_sent_location_count") + ", ";
    sql += sum(all({"NOT " + own, message}), "received_count") + ", ";
    // The CASE has no ELSE, so rows that do not match give NULL, which COUNT(DISTINCT) skips. A
    // direct chat with ten messages in the window counts once.
    sql += "COUNT(DISTINCT CASE WHEN r.type = 'direct' AND " + message + " THEN r.room_id END) AS dm_active_count, ";
    sql += "COUNT(DISTINCT CASE WHEN r.type = 'group' AND " + message + " THEN r.room_id END) AS group_active_count, ";
    sql += sum(all({"NOT " + own, "NOT " + message}), "hidden_notice_count") + ", ";
    // A subset of hidden_notice_count, so the two must not be added up. The 13 is the length of
    // 'Incoming call' and has to change with that text.
    sql += sum(all({"NOT " + own, "NOT " + message, "substr(e.content, 1, 13) = 'Incoming call'"}), "call_notice_count")
           + ", ";
    // Unlike the counts above, this one and the next do not ask who sent the event.
    sql += sum("e.decryption_failed", "unreadable_count") + ", ";
    sql += sum(type + "'other'", "unsupported_count");
    // A network with no events in the window gets no row at all, rather than a row of zeros;
    // column() fills that in.
    sql += " FROM " + kBridgedEventsInWindow + " GROUP BY b.network";
    return sql;
}

// Each key is both the column alias looked up in the result of countsSql() and the property name
// sent, so a rename has to be made in both places.
const std::vector<const char*> kCountKeys = {
    "pellum_sent_count",         "whatsapp_sent_count",         "whatsapp_sent_voice_count",
    "whatsapp_sent_media_count", "whatsapp_sent_file_count",    "whatsapp_sent_sticker_count",
    "whatsapp_sent_location_count", "received_count",           "dm_active_count",
    "group_active_count",        "hidden_notice_count",         "call_notice_count",
    "unreadable_count",          "unsupported_count",
};

// Rows whose first column is the network, by network.
std::map<QString, Row> byNetwork(const Rows& rows)
{
    // emplace keeps the first row of a network and ignores later ones. The statements whose
    // results come here group by network, so there is one row for each.
    std::map<QString, Row> found;
    for (const Row& row : rows)
        found.emplace(row.at(0).toQString(), row);
    return found;
}

// Reads one figure of a network, with 0 for a network that has no row. The key must be an alias of
// the statement the rows came from.
std::int64_t column(const std::map<QString, Row>& rows, const QString& network, const char* key)
{
    const auto it = rows.find(network);
    return it == rows.end() ? 0 : it->second.at(std::string_view(key)).toInt();
}

} // namespace

// The end is computed as the next day's start, not as start plus 24 hours, so neighbouring days
// meet without a gap or an overlap. On a day that loses an hour the window is 82'800'000 ms long.
ActivityDay ActivityDay::of(QDate date, const QTimeZone& zone)
{
    // startOfDay gives the first moment of the day even where a zone skips midnight.
    return ActivityDay{date, date.startOfDay(zone).toMSecsSinceEpoch(), date.addDays(1).startOfDay(zone).toMSecsSinceEpoch()};
}

ChatActivityQuery::ChatActivityQuery(QString userId, Select select, QTimeZone zone)
    : m_userId(std::move(userId)), m_select(std::move(select)), m_zone(std::move(zone))
{
}

// Takes the values by copy because sorting reorders them. The result is always one of the values,
// never an average: for {40, 10, 30, 20} and p = 50 the rank is ceil(0.5 * 4) = 2, which gives 20.
std::optional<std::int64_t> ChatActivityQuery::percentile(std::vector<std::int64_t> values, double p)
{
    // Has to come before the clamp, whose bounds would be 1 and 0 for an empty list, which
    // std::clamp does not allow.
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const auto n = static_cast<std::int64_t>(values.size());
    // The clamp keeps the rank inside the list at the ends: p = 0 gives rank 0, raised to 1, the
    // smallest value.
    const auto rank = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(p / 100.0 * double(n))), 1, n);
    return values[static_cast<std::size_t>(rank - 1)];
}

// The statement has no ORDER BY, so callers may not rely on a particular order of the networks.
Future<std::vector<QString>> ChatActivityQuery::networks()
{
    Future<Rows> reading = m_select("SELECT DISTINCT network FROM chat_bridges WHERE network IS NOT NULL", {});
    const Rows rows = co_await reading;
    std::vector<QString> found;
    for (const Row& row : rows)
        found.push_back(row.at(0).toQString());
    co_return found;
}

Future<Rows> ChatActivityQuery::dayCounts(ActivityDay day)
{
    // The position of each argument is its number in the SQL: ?1 user id, ?2 phone pattern, ?3
    // start (inclusive), ?4 end (exclusive).
    return m_select(countsSql(), {Value(m_userId), Value(kPhoneSendPattern), Value(day.start), Value(day.end)});
}

// Takes no day: the figures are those of the moment of reading, whichever day is being summarised.
Future<Rows> ChatActivityQuery::chatFigures()
{
    return m_select(std::string("SELECT b.network AS network, COUNT(*) AS chat_count,"
                                " SUM(CASE WHEN r.unread_count > 0 THEN 1 ELSE 0 END) AS unread_chat_count,"
                                " SUM(r.unread_count) AS unread_message_count FROM chat_rooms r")
                        + kBridgedChats + " GROUP BY b.network",
                    {});
}

Future<Rows> ChatActivityQuery::oldMedia()
{
    // An optional tells "not read yet" from "read, with no rows", so an empty result is reused
    // too.
    if (m_oldMedia)
        co_return *m_oldMedia;
    // The lengths 4 and 22 are those of the prefixes they are compared with. The parentheses
    // around the two OR branches keep the bridge and notice conditions in force for both.
    Future<Rows> reading = m_select(
        // Of all time: one pass over the events in table order beats a look-up of every
        // row through a room's index.
        std::string("SELECT b.network AS network, COUNT(*) AS old_media_missing_total"
                    " FROM chat_events e NOT INDEXED JOIN chat_rooms r ON r.room_id = e.room_id")
            + kBridgedChats
            + " AND e.content_type = 'notice' AND ((substr(e.content, 1, 4) = 'Old '"
              " AND instr(e.content, 'requested from your phone') > 0)"
              " OR substr(e.content, 1, 22) = 'Failed to bridge media') GROUP BY b.network",
        {});
    // Assigned only after the read has finished; if awaiting it throws, nothing is kept and the
    // next call reads again.
    m_oldMedia = co_await reading;
    co_return *m_oldMedia;
}

// Here ?1 is the start of the day, not the user id. A gap with no oldest timestamp counts as open.
// With a start of 1000, an oldest timestamp of 1500 counts, while 1000 or 900 means the history
// already reaches the day.
Future<Rows> ChatActivityQuery::openGaps(std::int64_t start)
{
    return m_select(std::string("SELECT b.network AS network, COUNT(*) AS open_gaps"
                                " FROM chat_gap_infos g JOIN chat_rooms r ON r.room_id = g.room_id")
                        + kBridgedChats
                        + " AND g.direction = 'b' AND (g.oldest_timestamp IS NULL OR g.oldest_timestamp > ?1)"
                          " GROUP BY b.network",
                    {Value(start)});
}

// Pairs incoming messages with the user's next message in the same direct chat, in one pass over
// rows sorted by room and time. The window opens a day early so that a message from the evening
// before can be matched with a reply this morning: one received 10 minutes before the day starts
// and answered 5 minutes into it gives 900'000 ms. The conditions have no aliases, so the row is
// read by position: network, room, own, phone, time.
Future<std::vector<std::pair<QString, ChatActivityQuery::Replies>>> ChatActivityQuery::replies(ActivityDay day)
{
    Future<Rows> reading = m_select(
        std::string("SELECT b.network, e.room_id, ") + kOwn + ", " + kPhoneSend + ", e.server_ts FROM "
            + kBridgedEventsInWindow + " AND r.type = 'direct' AND " + kMessage + " ORDER BY e.room_id, e.server_ts, e.rowid",
        {Value(m_userId), Value(kPhoneSendPattern), Value(day.start - kDayMs), Value(day.end)});
    const Rows rows = co_await reading;

    std::vector<std::pair<QString, Replies>> found;
    // Position of each network in found, which keeps the order in which networks first get an
    // entry.
    std::map<QString, std::size_t> index;
    // Sets, so that a chat answered several times counts once per side; one answered from both
    // sides counts in both.
    std::map<QString, std::set<std::string>> appRooms, phoneRooms;
    // Finds or creates the entry of a network. The reference is valid only until the next new
    // network, because emplace_back may move the vector's elements.
    const auto of = [&](const QString& network) -> Replies& {
        const auto [it, added] = index.emplace(network, found.size());
        if (added)
            found.emplace_back(network, Replies{});
        return found[it->second].second;
    };

    QString network;
    std::string room;
    // waiting is the first incoming message since the user last wrote, from which the reply time
    // runs; lastIncoming is the latest one, which decides whether the chat ends unanswered.
    std::optional<std::int64_t> waiting, lastIncoming;
    const auto closeRoom = [&] {
        // The empty room is the state before the first row. The look-back day is left out, and so
        // is the last hour: in a 24-hour day a message 82'799'999 ms after the start can count,
        // one at 82'800'000 cannot.
        if (!room.empty() && lastIncoming && *lastIncoming >= day.start && *lastIncoming < day.end - kHourMs)
            ++of(network).unanswered;
    };
    for (const Row& row : rows) {
        std::string rowRoom = row.at(1).toText();
        if (rowRoom != room) {
            // Must run before room, network and the two times are overwritten, as it judges the
            // previous chat by them.
            closeRoom();
            room = std::move(rowRoom);
            network = row.at(0).toQString();
            waiting.reset();
            lastIncoming.reset();
        }
        const std::int64_t at = row.at(4).toInt();
        if (row.at(2).toInt() == 0) {
            // Moves on with each incoming message, while waiting stays at the first: messages at
            // 10 and 20 answered at 50 give a reply time of 40.
            lastIncoming = at;
            if (!waiting)
                waiting = at;
            continue;
        }
        lastIncoming.reset();
        // An own message from the look-back day still ends the wait, but belongs to the day before
        // and is not recorded.
        if (waiting && at >= day.start) {
            Replies& replies = of(network);
            const bool phone = row.at(3).toInt() != 0;
            (phone ? replies.phoneTimes : replies.appTimes).push_back(at - *waiting);
            (phone ? phoneRooms : appRooms)[network].insert(room);
        }
        // A second own message in a row is thus no further reply.
        waiting.reset();
    }
    // The last chat has no following row to close it.
    closeRoom();
    for (auto& [name, replies] : found) {
        replies.appRooms = static_cast<std::int64_t>(appRooms[name].size());
        replies.phoneRooms = static_cast<std::int64_t>(phoneRooms[name].size());
    }
    co_return found;
}

// Builds one map for each listed network, including those without any activity on the day.
Future<std::vector<AnalyticsProperties>> ChatActivityQuery::summarize(QDate date)
{
    // The local variable hides the method of the same name from its own initialiser, hence this->.
    const ActivityDay day = this->day(date);
    Future<std::vector<QString>> listing = networks();
    const std::vector<QString> names = co_await listing;
    if (names.empty())
        co_return {};
    Future<Rows> counting = dayCounts(day);
    const auto counts = byNetwork(co_await counting);
    Future<Rows> figuring = chatFigures();
    const auto chats = byNetwork(co_await figuring);
    Future<Rows> media = oldMedia();
    const auto missing = byNetwork(co_await media);
    Future<Rows> gapping = openGaps(day.start);
    const auto gaps = byNetwork(co_await gapping);
    Future<std::vector<std::pair<QString, Replies>>> replying = replies(day);
    const auto walked = co_await replying;

    std::vector<AnalyticsProperties> summaries;
    for (const QString& name : names) {
        AnalyticsProperties map;
        map.set(QStringLiteral("network"), name);
        map.set(QStringLiteral("is_complete"), column(gaps, name, "open_gaps") == 0);
        for (const char* key : kCountKeys)
            map.set(QString::fromLatin1(key), column(counts, name, key));
        const std::int64_t app = column(counts, name, "pellum_sent_count");
        const std::int64_t phone = column(counts, name, "whatsapp_sent_count");
        // Guards the division: on a day without sends the share is left out instead of being 0.
        // One send from here and two from the phone give 0.33.
        if (app + phone > 0)
            map.set(QStringLiteral("pellum_send_share"), std::round(double(app) / double(app + phone) * 100.0) / 100.0);
        // Set first so that a network without an entry in the walk still reports zeros. The reply
        // times get no such default, since 0 ms would read as an instant reply.
        map.set(QStringLiteral("dm_replied_pellum_count"), 0);
        map.set(QStringLiteral("dm_replied_whatsapp_count"), 0);
        map.set(QStringLiteral("unanswered_dm_count"), 0);
        const auto replies = std::find_if(walked.begin(), walked.end(), [&](const auto& entry) { return entry.first == name; });
        if (replies != walked.end()) {
            const Replies& r = replies->second;
            map.set(QStringLiteral("dm_replied_pellum_count"), r.appRooms);
            map.set(QStringLiteral("dm_replied_whatsapp_count"), r.phoneRooms);
            map.set(QStringLiteral("reply_time_pellum_p50_ms"), percentile(r.appTimes, 50));
            map.set(QStringLiteral("reply_time_whatsapp_p50_ms"), percentile(r.phoneTimes, 50));
            map.set(QStringLiteral("unanswered_dm_count"), r.unanswered);
        }
        map.set(QStringLiteral("chat_count"), column(chats, name, "chat_count"));
        map.set(QStringLiteral("unread_chat_count"), column(chats, name, "unread_chat_count"));
        map.set(QStringLiteral("unread_message_count"), column(chats, name, "unread_message_count"));
        map.set(QStringLiteral("old_media_missing_total"), column(missing, name, "old_media_missing_total"));
        // Drops properties without a value, such as the median of an empty list of reply times.
        summaries.push_back(map.withoutAbsent());
    }
    co_return summaries;
}

Future<bool> ChatActivityQuery::isComplete(QDate date)
{
    Future<Rows> gapping = openGaps(day(date).start);
    const Rows rows = co_await gapping;
    // No rows means no open gaps, and all_of is true for an empty range. One network with a gap
    // makes the day incomplete for all.
    co_return std::all_of(rows.begin(), rows.end(), [](const Row& row) { return row.at(1).toInt() == 0; });
}

Future<std::optional<std::int64_t>> ChatActivityQuery::connectedSince()
{
    Future<Rows> reading = m_select("SELECT MIN(created_at) FROM chat_bridges WHERE network IS NOT NULL", {});
    const Rows rows = co_await reading;
    // MIN without GROUP BY gives one row holding NULL when no bridge matches, so the null test is
    // the one that catches that case.
    if (rows.empty() || rows.front().at(0).isNull())
        co_return std::nullopt;
    co_return rows.front().at(0).toInt();
}

// Reads the day's phone sends once and tests them against the periods in memory. Periods may
// overlap or reach beyond the day: with [100, 200) and [150, 300), a message at 160 counts once,
// one at 200 counts through the second, and one at 300 does not count.
Future<std::int64_t> ChatActivityQuery::whatsAppSentDuring(QDate date, std::vector<Period> periods)
{
    if (periods.empty())
        co_return 0;
    const ActivityDay day = this->day(date);
    Future<Rows> reading = m_select("SELECT e.server_ts FROM " + kBridgedEventsInWindow + " AND " + kOwn + " AND "
                                        + kMessage + " AND " + kPhoneSend,
                                    {Value(m_userId), Value(kPhoneSendPattern), Value(day.start), Value(day.end)});
    const Rows rows = co_await reading;
    std::int64_t inside = 0;
    for (const Row& row : rows) {
        const std::int64_t at = row.at(0).toInt();
        // any_of gives a bool, so a message adds 0 or 1 however many periods hold it.
        inside += std::any_of(periods.begin(), periods.end(),
                              [at](const Period& period) { return period.first <= at && at < period.second; });
    }
    co_return inside;
}

} // namespace pellum::analytics
