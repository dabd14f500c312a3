/*
 * Answers a yes-or-no question about chat_gap_infos with one SELECT whose conditions grow with the
 * bounds given.
 */
#include "services/chat/data/tables/ChatGapInfoDataAccess.h"

#include "services/chat/data/repository/QueryText.h"

namespace pellum::chat {

Future<bool> ChatGapInfoDataAccess::hasGapBetween(QString roomId, std::optional<QDateTime> after,
                                                  std::optional<QDateTime> before)
{
    std::string sql = "SELECT id FROM chat_gap_infos WHERE room_id = ? AND direction = 'b'";
    std::vector<database::Value> args{database::Value(roomId)};
    // Each optional clause is appended together with its argument, so every "?" keeps its place in
    // the argument list. Without bounds any 'b' row counts.
    if (after) {
        sql += " AND oldest_timestamp > ?";
        args.push_back(query::millis(*after));
    }
    if (before) {
        sql += " AND oldest_timestamp < ?";
        args.push_back(query::millis(*before));
    }
    Future<database::Rows> pending = m_app.select(sql + " LIMIT 1", std::move(args));
    const database::Rows rows = co_await pending;
    co_return !rows.empty();
}

} // namespace pellum::chat
