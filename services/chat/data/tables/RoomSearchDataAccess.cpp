/*
 * Turns a user's search text into one SQL query over the room documents and groups the hits by
 * room. matching() splits the text with buildFtsQuery, combines an index match with substring
 * conditions and returns scored hits. matchingRoomIds() runs it without a limit and folds the
 * ordered hits into one entry per room, so its room order rests on the ORDER BY in matching().
 */
#include "services/chat/data/tables/RoomSearchDataAccess.h"

#include "services/database/convert/FtsQuery.h"


namespace pellum::chat {

Future<std::vector<RoomSearchHit>> RoomSearchDataAccess::matching(QString query, int limit)
{
    const auto q = database::buildFtsQuery(query);
    if (!q.match && q.shortTerms.isEmpty())
        co_return {};
    QStringList conditions;
    // Values are bound by position, so they must be appended in the order of the question marks:
    // the match expression if there is one, then each short term, then the limit. A match, one
    // short term and limit 20 give three arguments.
    std::vector<database::Value> args;
    if (q.match) {
        conditions.append(QStringLiteral("room_search_fts MATCH ?"));
        args.emplace_back(*q.match);
    }
    for (const auto& filter : q.shortTerms) {
        conditions.append(QStringLiteral("d.searchable_content LIKE '%' || ? || '%'"));
        args.emplace_back(filter);
    }
    args.emplace_back(static_cast<std::int64_t>(limit));
    // bm25() works only in a full-text query on the index, so without a match the score is a
    // constant 0.0 and the index is not joined; those hits all tie and come in no set order.
    // SQLite's bm25() gives better matches lower numbers, so the ascending sort puts the best
    // first.
    const QString sql =
        QStringLiteral("SELECT d.room_mxid AS room_mxid, d.member_mxid AS member_mxid, d.source AS source, "
                       "d.details AS details, ")
        + (q.match ? QStringLiteral("bm25(room_search_fts)") : QStringLiteral("0.0")) + QStringLiteral(" AS score ")
        + (q.match ? QStringLiteral("FROM room_search_fts JOIN room_search_docs AS d ON d.doc_id = room_search_fts.rowid")
                   : QStringLiteral("FROM room_search_docs AS d"))
        + QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY score LIMIT ?");
    Future<database::Rows> pending = m_app.select(sql.toStdString(), std::move(args));
    const auto rows = co_await pending;
    std::vector<RoomSearchHit> hits;
    for (const auto& row : rows)
        hits.push_back({row.at("room_mxid").toQString(), row.at("member_mxid").toQString(), row.at("source").toQString(),
                        row.at("details").toQString(), row.at("score").toReal()});
    co_return hits;
}

Future<std::vector<std::pair<QString, QStringList>>> RoomSearchDataAccess::matchingRoomIds(QString query)
{
    // A limit would count hits, not rooms, and could cut off rooms or members; SQLite reads the
    // negative value as no limit.
    Future<std::vector<RoomSearchHit>> pending = matching(std::move(query), -1);
    const auto hits = co_await pending;
    // A vector keeps rooms in the order of their first hit. Hits (r1, m1), (r2, empty), (r1, m2),
    // (r1, m1) give r1 with [m1, m2], then r2 with an empty list.
    std::vector<std::pair<QString, QStringList>> rooms;
    for (const auto& hit : hits) {
        auto it = std::find_if(rooms.begin(), rooms.end(), [&](const auto& r) { return r.first == hit.roomMxid; });
        if (it == rooms.end()) {
            rooms.emplace_back(hit.roomMxid, QStringList{});
            // emplace_back may reallocate and invalidates the end iterator, so the iterator is
            // taken again.
            it = std::prev(rooms.end());
        }
        if (!hit.memberMxid.isEmpty() && !it->second.contains(hit.memberMxid))
            it->second.append(hit.memberMxid);
    }
    co_return rooms;
}

} // namespace pellum::chat
