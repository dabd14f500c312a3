// The aggregate queries and the message searches of ChatEventDataAccess.
#include "services/chat/data/tables/ChatEventDataAccess.h"

#include "services/chat/data/repository/QueryText.h"
#include "services/database/convert/FtsQuery.h"
#include "services/database/convert/JsonString.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <unordered_map>

namespace pellum::chat {

namespace {

// The most hits holding returns; since its query sorts newest first, older matches are the ones
// cut off.
constexpr int kHoldingLimit = 50;

QDateTime utcMillis(const database::Value& v)
{
    return QDateTime::fromMSecsSinceEpoch(v.toInt(), Qt::UTC);
}

// A set holds each id once, so a room lands in one slice and its group is complete there. That is
// why the callers can merge the slices by plain insertion, in whatever order the set gives.
std::vector<std::vector<QString>> roomSlices(const QSet<QString>& roomIds)
{
    return query::slices(std::vector<QString>(roomIds.begin(), roomIds.end()));
}

// The values keep the order of the ids. Callers append their further arguments behind them, so in
// their SQL the room list must come before every other placeholder.
std::vector<database::Value> texts(const std::vector<QString>& ids)
{
    std::vector<database::Value> args;
    query::appendTexts(args, ids);
    return args;
}

// The longest qint64, -9223372036854775808, takes 20 characters, so 24 always suffice and to_chars
// cannot fail. It writes no terminating zero, hence the append up to the returned end.
void appendNumber(std::string& out, qint64 number)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}


} // namespace

// Both bounds are optional and inclusive. A room without a matching message forms no group and is
// missing from the result, so a caller must not expect an entry for each id it passed.
Future<QHash<QString, RoomSpan>> ChatEventDataAccess::getRoomSpans(QSet<QString> roomIds, std::optional<QDateTime> start,
                                                                    std::optional<QDateTime> end)
{
    QHash<QString, RoomSpan> out;
    for (const auto& slice : roomSlices(roomIds)) {
        auto args = texts(slice);
        std::string sql = "SELECT room_id, COUNT(id) AS n, MIN(server_ts) AS first_ts, MAX(server_ts) AS last_ts "
                          "FROM chat_events WHERE room_id IN (" + query::placeholders(slice.size()) + ") AND "
                          + query::kNotNotice;
        // Each condition and its argument are added together, start before end, because the
        // placeholders are bound by position.
        if (start) {
            sql += " AND server_ts >= ?";
            args.push_back(query::millis(*start));
        }
        if (end) {
            sql += " AND server_ts <= ?";
            args.push_back(query::millis(*end));
        }
        Future<database::Rows> pending = m_app.select(sql + " GROUP BY room_id", std::move(args));
        const database::Rows rows = co_await pending;
        for (const auto& row : rows) {
            // MIN and MAX skip nulls, so they are null only when no message of the group has a
            // timestamp; such a room has no span to report.
            if (row.at("first_ts").isNull() || row.at("last_ts").isNull())
                continue;
            out.insert(row.at("room_id").toQString(),
                       RoomSpan{row.at("n").toInt(), utcMillis(row.at("first_ts")), utcMillis(row.at("last_ts"))});
        }
    }
    co_return out;
}

// Ranks the messages of each room from the newest down and takes the oldest one with a rank up to
// n. With timestamps 10, 20, 30 and 40 and n = 3, the ranks 1 to 3 go to 40, 30 and 20, and the
// result is 20. A room with fewer than n messages gives its oldest timestamp, and one without
// messages is absent.
Future<QHash<QString, QDateTime>> ChatEventDataAccess::getNthNewestTimestamps(QSet<QString> roomIds, int n)
{
    QHash<QString, QDateTime> out;
    if (n <= 0)
        co_return out;
    for (const auto& slice : roomSlices(roomIds)) {
        auto args = texts(slice);
        // The rank limit stands after the room list in the SQL, so n has to follow the ids.
        args.emplace_back(n);
        Future<database::Rows> pending = m_app.select(
            "SELECT room_id, MIN(server_ts) AS start_ts FROM (SELECT room_id, server_ts, ROW_NUMBER() OVER "
            "(PARTITION BY room_id ORDER BY server_ts DESC) AS rn FROM chat_events WHERE room_id IN ("
                + query::placeholders(slice.size())
                + ") AND content_type NOT IN ('notice', 'actionNotice')) WHERE rn <= ? GROUP BY room_id",
            std::move(args));
        const database::Rows rows = co_await pending;
        for (const auto& row : rows)
            out.insert(row.at("room_id").toQString(), utcMillis(row.at("start_ts")));
    }
    co_return out;
}

namespace {

// The sums of a range's messages (e), for getRangeSize and getRangeSizes.
constexpr const char* kRangeSizeColumns =
    "COUNT(e.id) AS n, SUM(LENGTH(e.content)) AS chars, "
    "COUNT(CASE WHEN e.content_type = 'image' THEN e.id END) AS images, "
    "COUNT(CASE WHEN e.content_type = 'audio' THEN e.id END) AS audio, "
    "COUNT(CASE WHEN e.content_type = 'file' AND (e.media_info LIKE '%pdf%' OR e.media_info LIKE '%PDF%') "
    "THEN e.id END) AS pdfs";

// The initialiser is positional and its order differs from that of the SELECT list; the columns
// are read by name, so reordering kRangeSizeColumns does no harm, but renaming one of its aliases
// breaks this.
RangeSize rangeSizeOf(const database::Row& r)
{
    return RangeSize{r.at("audio").toInt(), r.at("chars").toInt(), r.at("n").toInt(), r.at("images").toInt(),
                     r.at("pdfs").toInt()};
}

} // namespace

// Both bounds are inclusive, so a message exactly on the border of two touching ranges counts in
// both.
Future<RangeSize> ChatEventDataAccess::getRangeSize(QString roomId, QDateTime start, QDateTime end)
{
    // The text "e." is put directly before kNotNotice, so that condition has to begin with a bare
    // column name. The columns of kRangeSizeColumns likewise need the table to be called e.
    Future<database::Rows> pending = m_app.select(
        std::string("SELECT ") + kRangeSizeColumns + " FROM chat_events AS e WHERE e.room_id = ? AND e."
            + query::kNotNotice + " AND e.server_ts >= ? AND e.server_ts <= ?",
        {database::Value(roomId), query::millis(start), query::millis(end)});
    const database::Rows rows = co_await pending;
    co_return rows.empty() ? RangeSize{} : rangeSizeOf(rows.front());
}

// Returns one size for each range, in the order given. Ranges may overlap, and a message then
// counts in each range that covers it.
Future<std::vector<RangeSize>> ChatEventDataAccess::getRangeSizes(QString roomId,
                                                                  std::vector<std::pair<QDateTime, QDateTime>> ranges)
{
    std::vector<RangeSize> sizes(ranges.size());
    if (ranges.empty())
        co_return sizes;
    // The ranges go in as one JSON array of [start, end] milliseconds; a range without
    // messages has no group and stays empty.
    std::string list = "[";
    // A range with two 13-digit timestamps takes 26 digits, two brackets, the comma between the
    // numbers and the comma between ranges, which makes 30; the 2 is for the outer brackets.
    list.reserve(ranges.size() * 30 + 2);
    for (const auto& [start, end] : ranges) {
        // At size 1 the text holds just the opening bracket, so the first range gets no comma
        // before it.
        if (list.size() > 1)
            list += ',';
        list += '[';
        appendNumber(list, start.toMSecsSinceEpoch());
        list += ',';
        appendNumber(list, end.toMSecsSinceEpoch());
        list += ']';
    }
    list += ']';
    Future<database::Rows> pending = m_app.select(
        std::string("SELECT w.key AS position, ") + kRangeSizeColumns
            + " FROM json_each(?) AS w JOIN chat_events AS e ON e.room_id = ? AND e." + query::kNotNotice
            + " AND e.server_ts >= json_extract(w.value, '$[0]') AND e.server_ts <= json_extract(w.value, '$[1]')"
              " GROUP BY w.key",
        {database::Value(std::move(list)), database::Value(roomId)});
    // The key from json_each is the index of the range in the array. For [[100,200],[300,400]] and
    // a single message at 350 there is one row with position 1, so sizes[1] is filled and sizes[0]
    // keeps its initial value.
    const database::Rows rows = co_await pending;
    for (const auto& r : rows) {
        const auto at = static_cast<std::size_t>(r.at(0).toInt());
        if (at < sizes.size())
            sizes[at] = rangeSizeOf(r);
    }
    co_return sizes;
}

// A room with none of the five content types has no group and no entry in the result.
Future<QHash<QString, RoomFileCounts>> ChatEventDataAccess::getFileCounts(QSet<QString> roomIds)
{
    QHash<QString, RoomFileCounts> out;
    for (const auto& slice : roomSlices(roomIds)) {
        Future<database::Rows> pending = m_app.select(
            "SELECT room_id, COUNT(CASE WHEN content_type = 'image' THEN id END) AS photos, "
            "COUNT(CASE WHEN content_type = 'audio' THEN id END) AS audio, "
            "COUNT(CASE WHEN content_type = 'file' THEN id END) AS files, "
            "COUNT(CASE WHEN content_type = 'video' THEN id END) AS videos, "
            "COUNT(CASE WHEN content_type = 'location' THEN id END) AS locations, "
            "COUNT(CASE WHEN content_type = 'file' AND media_info LIKE '%vcard%' THEN id END) AS contacts "
            "FROM chat_events WHERE room_id IN (" + query::placeholders(slice.size())
                + ") AND content_type IN ('image', 'audio', 'file', 'video', 'location') GROUP BY room_id",
            texts(slice));
        const database::Rows rows = co_await pending;
        for (const auto& r : rows) {
            // A contact is stored as a file whose media_info mentions vcard, so it is in the files
            // count too. Taking it out keeps the two apart: 5 files of which 2 are vcards give 2
            // contacts and 3 files. A file with null media_info does not match the LIKE and stays
            // a file.
            const auto contacts = r.at("contacts").toInt();
            out.insert(r.at("room_id").toQString(),
                       RoomFileCounts{contacts, r.at("files").toInt() - contacts, r.at("locations").toInt(),
                                      r.at("photos").toInt(), r.at("videos").toInt(), r.at("audio").toInt()});
        }
    }
    co_return out;
}

// Rooms in which the sender has no counted message are left out rather than reported with 0.
Future<QHash<QString, std::int64_t>> ChatEventDataAccess::getSenderCounts(QSet<QString> roomIds, QString senderId)
{
    QHash<QString, std::int64_t> out;
    for (const auto& slice : roomSlices(roomIds)) {
        auto args = texts(slice);
        args.emplace_back(senderId);
        Future<database::Rows> pending = m_app.select(
            "SELECT room_id, COUNT(id) AS n FROM chat_events WHERE room_id IN (" + query::placeholders(slice.size())
                + ") AND sender_id = ? AND " + query::kNotNotice + " GROUP BY room_id",
            std::move(args));
        const database::Rows rows = co_await pending;
        for (const auto& r : rows) {
            if (r.at("n").toInt() > 0)
                out.insert(r.at("room_id").toQString(), r.at("n").toInt());
        }
    }
    co_return out;
}

// The stretch is filled by position: start, time of reading, end. No first and last message ids
// are passed along.
Future<bool> ChatEventDataAccess::hasLateArrivals(QString roomId, QDateTime rangeStart, QDateTime processedAt,
                                                  QDateTime rangeEnd)
{
    // One stretch of the question below, so that the two never judge a stretch apart.
    Future<std::vector<std::size_t>> late =
        stretchesWithLateArrivals(std::move(roomId), {{std::move(rangeStart), std::move(processedAt), std::move(rangeEnd)}});
    // The answer lists indexes of late stretches, and with a single stretch it is either empty or
    // holds just index 0.
    co_return !(co_await late).empty();
}

// Returns ascending indexes into the stretches as the caller passed them.
Future<std::vector<std::size_t>> ChatEventDataAccess::stretchesWithLateArrivals(QString roomId,
                                                                               std::vector<ReadStretch> stretches)
{
    if (stretches.empty())
        co_return std::vector<std::size_t>{};
    // First one look over the whole span of the stretches: a message late for any stretch
    // lies in that span and was stored after the earliest reading of them all. A room read
    // since its last messages came, as most are, has none, and that answers every stretch
    // at the cost of one pass over the span's messages. What the span holds besides the
    // stretches is the room's unread ranges, whose messages the resolution measures next.
    std::int64_t spanFrom = stretches.front().from.toMSecsSinceEpoch();
    std::int64_t spanTo = stretches.front().to.toMSecsSinceEpoch();
    std::int64_t earliestReading = stretches.front().processedAt.toMSecsSinceEpoch();
    // For a stretch 100 to 200 read at 500 and one 400 to 600 read at 700, the span is 100 to 600
    // and the earliest reading 500. A message at 300 stored after 500 passes this first look
    // though it lies in neither stretch.
    for (const ReadStretch& s : stretches) {
        spanFrom = std::min<std::int64_t>(spanFrom, s.from.toMSecsSinceEpoch());
        spanTo = std::max<std::int64_t>(spanTo, s.to.toMSecsSinceEpoch());
        earliestReading = std::min<std::int64_t>(earliestReading, s.processedAt.toMSecsSinceEpoch());
    }
    // A yes here means only that a late message is possible, while a no is final, because whatever
    // lateAmongStretches accepts also meets this wider condition. The two must keep that relation
    // if either is changed. The room id is copied, not moved, as the second query still needs it.
    Future<bool> anyLate = storedAfterWithin(roomId, QDateTime::fromMSecsSinceEpoch(spanFrom, Qt::UTC),
                                             QDateTime::fromMSecsSinceEpoch(spanTo, Qt::UTC),
                                             QDateTime::fromMSecsSinceEpoch(earliestReading, Qt::UTC));
    if (!co_await std::move(anyLate))
        co_return std::vector<std::size_t>{};
    Future<std::vector<std::size_t>> late = lateAmongStretches(std::move(roomId), std::move(stretches));
    co_return co_await std::move(late);
}

// received_ts counts whole seconds and the other times milliseconds, so the last millisecond of
// its second is compared. With a reading at 10500, received_ts 10 gives 10999 and counts, while 9
// gives 9999 and does not. A null received_ts never counts.
Future<bool> ChatEventDataAccess::storedAfterWithin(QString roomId, QDateTime from, QDateTime to, QDateTime readAt)
{
    Future<database::Rows> found = m_app.select(
        std::string("SELECT 1 FROM chat_events WHERE room_id = ? AND ") + query::kNotNotice
            + " AND server_ts >= ? AND server_ts <= ? AND received_ts * 1000 + 999 > ? LIMIT 1",
        {database::Value(roomId), query::millis(from), query::millis(to), query::millis(readAt)});
    co_return !(co_await std::move(found)).empty();
}

Future<std::vector<std::size_t>> ChatEventDataAccess::lateAmongStretches(QString roomId,
                                                                        std::vector<ReadStretch> stretches)
{
    if (stretches.empty())
        co_return std::vector<std::size_t>{};
    // Equal stretches are asked about once: the collections read together share theirs.
    // The distinct ones go in as one JSON array of [from, processed at, to] milliseconds and
    // the first and last message ids, taken apart once into a table, and each is probed over
    // the room's time index as hasLateArrivals probes one. A rowid is given in the order rows
    // are stored, so a message stored after the stretch was read has a greater one than both
    // its first and last messages; without them (-1) every message of the second counts. The
    // newest rowid of those two is looked up only for a message stored in the second the
    // stretch was read, which few stretches hold. A stretch's text in the array is also what
    // tells equal stretches apart.
    std::unordered_map<std::string, std::size_t> distinct;
    distinct.reserve(stretches.size());
    std::vector<std::size_t> distinctOf;
    distinctOf.reserve(stretches.size());
    std::string list = "[";
    std::string one;
    for (const ReadStretch& s : stretches) {
        // The order of the five elements is fixed by the query, which reads them by the paths $[0]
        // to $[4].
        one.assign(1, '[');
        appendNumber(one, s.from.toMSecsSinceEpoch());
        one += ',';
        appendNumber(one, s.processedAt.toMSecsSinceEpoch());
        one += ',';
        appendNumber(one, s.to.toMSecsSinceEpoch());
        one += ',';
        database::appendJsonString(one, s.fromEventId);
        one += ',';
        database::appendJsonString(one, s.toEventId);
        one += ']';
        // The size before the insertion is the next free number, and as just the fresh ones are
        // added to the list, it is also the position in the JSON array. Stretches A, B, A give
        // distinctOf 0, 1, 0 and the array [A,B].
        const auto [at, fresh] = distinct.try_emplace(one, distinct.size());
        distinctOf.push_back(at->second);
        if (!fresh)
            continue;
        if (list.size() > 1)
            list += ',';
        list += one;
    }
    list += ']';
    // With a reading at 10500, received_ts 11 gives 11000 and is late at once, and 9 gives 9999
    // and is not. For 10 the second itself cannot decide, as 10000 lies before the reading and
    // 10999 after it, so the rowid does. The placeholders are numbered because the room id is used
    // twice and the list appears first in the text.
    Future<database::Rows> pending = m_app.select(
        std::string("WITH w (key, from_ts, processed_at, to_ts, stretch) AS MATERIALIZED (SELECT j.key, "
                    "json_extract(j.value, '$[0]'), json_extract(j.value, '$[1]'), json_extract(j.value, '$[2]'), "
                    "j.value FROM json_each(?2) j) "
                    "SELECT w.key AS position FROM w WHERE EXISTS (SELECT 1 FROM chat_events WHERE room_id = ?1 AND ")
            + query::kNotNotice
            + " AND server_ts >= w.from_ts AND server_ts <= w.to_ts AND received_ts * 1000 + 999 > w.processed_at"
              " AND (received_ts * 1000 > w.processed_at OR chat_events.rowid > COALESCE((SELECT MAX(e.rowid) FROM "
              "chat_events e WHERE e.room_id = ?1 AND e.id IN (json_extract(w.stretch, '$[3]'), "
              "json_extract(w.stretch, '$[4]'))), -1)))",
        {database::Value(roomId), database::Value(std::move(list))});
    const database::Rows rows = co_await pending;
    std::vector<bool> lateDistinct(distinct.size(), false);
    for (const auto& r : rows)
        lateDistinct.at(static_cast<std::size_t>(r.at(0).toInt())) = true;
    // Spreads the answers back over equal stretches: for A, B, A with A late, the result is 0 and
    // 2.
    std::vector<std::size_t> late;
    for (std::size_t i = 0; i < stretches.size(); ++i)
        if (lateDistinct[distinctOf[i]])
            late.push_back(i);
    co_return late;
}

// Without a scope all rooms are searched, while an empty scope means no room and gives no hits.
Future<std::vector<MessageSearchHit>> ChatEventDataAccess::search(QString text, int limit, std::optional<QSet<QString>> rooms)
{
    if (rooms && rooms->isEmpty())
        co_return std::vector<MessageSearchHit>{};
    const auto fts = database::buildFtsQuery(text);
    if (!fts.match && fts.shortTerms.isEmpty())
        co_return std::vector<MessageSearchHit>{};
    // Conditions and arguments must grow in step, as the placeholders are bound by position; the
    // limit comes last in both.
    std::vector<std::string> conditions;
    std::vector<database::Value> args;
    if (fts.match) {
        conditions.emplace_back("message_search MATCH ?");
        args.emplace_back(*fts.match);
    }
    for (const auto& term : fts.shortTerms) {
        conditions.emplace_back("content LIKE '%' || ? || '%'");
        args.emplace_back(term);
    }
    if (rooms) {
        // The scope is part of the query, so the limit counts within it.
        std::string marks;
        for (const QString& room : *rooms) {
            marks += marks.empty() ? "?" : ", ?";
            args.emplace_back(room);
        }
        conditions.push_back("room_id IN (" + marks + ")");
    }
    // At least one condition exists here, since a text with neither a match expression nor short
    // terms has returned above, so WHERE is never left bare.
    std::string where;
    for (const auto& c : conditions)
        where += (where.empty() ? "" : " AND ") + c;
    args.emplace_back(limit);
    // bm25 works only in a full-text query and gives better matches lower values, so ascending
    // order puts the best first. With short terms alone there is no rank, so the score is 0.0 and
    // the newest come first.
    const std::string sql = std::string("SELECT event_id, room_id, sender, content, ")
                            + (fts.match ? "bm25(message_search)" : "0.0") + " AS score FROM message_search WHERE "
                            + where + " ORDER BY " + (fts.match ? "score" : "server_ts DESC") + " LIMIT ?";
    Future<database::Rows> pending = m_app.select(sql, std::move(args));
    const database::Rows rows = co_await pending;
    std::vector<MessageSearchHit> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.push_back({r.at("content").toQString(), r.at("event_id").toQString(), r.at("room_id").toQString(),
                       r.at("sender").toQString(), r.at("score").toReal()});
    co_return out;
}

// Finds messages of other rooms that contain the phrase, newest first.
Future<std::vector<PhraseHit>> ChatEventDataAccess::holding(QString phrase, QString excludedRoomId)
{
    // The length is taken without the surrounding blanks, but the phrase is searched for as given.
    if (phrase.trimmed().size() < 3)
        co_return std::vector<PhraseHit>{};
    // Within an FTS string a quote is written twice, so he said "no" becomes "he said ""no""". The
    // outer quotes make the whole text one phrase, in which words such as OR are not operators.
    QString quoted = phrase;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    // The join drops index entries whose message is no longer in chat_events, and the content
    // returned is that of the message itself.
    Future<database::Rows> pending = m_app.select(
        "SELECT e.id, e.room_id, e.content FROM message_search s JOIN chat_events e ON e.id = s.event_id "
        "WHERE message_search MATCH ? AND s.room_id != ? ORDER BY s.server_ts DESC LIMIT ?",
        {database::Value(QLatin1Char('"') + quoted + QLatin1Char('"')), database::Value(excludedRoomId),
         database::Value(kHoldingLimit)});
    const database::Rows rows = co_await pending;
    std::vector<PhraseHit> out;
    for (const auto& r : rows)
        out.push_back({r.at("content").toQString(), r.at("id").toQString(), r.at("room_id").toQString()});
    co_return out;
}

} // namespace pellum::chat
