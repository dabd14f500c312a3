/*
 * Reads chat_reactions and turns the rows into ChatReaction objects with their senders. Both
 * public reads split long id lists into slices, gather the rows and end in buildReactions(), which
 * resolves all senders with one member lookup. They differ in ordering: the read by ids sorts
 * again across slices, the read by targets does not.
 */
#include "services/chat/data/tables/ChatReactionDataAccess.h"

#include "services/chat/data/repository/QueryText.h"
#include "services/chat/data/repository/SlicedSelect.h"
#include "services/chat/data/tables/ChatReactionRow.h"
#include "services/database/rows/RowReflection.h"

namespace pellum::chat {

// The member access arrives as a function and is called only while reactions are built, so it need
// not be available at construction.
ChatReactionDataAccess::ChatReactionDataAccess(database::Connection& app, MemberAccess members)
    : m_app(app), m_members(std::move(members))
{
}

Future<ChatReactionDataAccess::Reactions> ChatReactionDataAccess::getForTargets(QString roomId, QStringList targetEventIds)
{
    // Slices run one after another and their rows are appended. With 1200 targets there are
    // statements for 500, 500 and 200, each in time order by itself, so a later slice may begin
    // with an older reaction.
    database::Rows all;
    for (const auto& slice : query::slices(std::vector<QString>(targetEventIds.begin(), targetEventIds.end()))) {
        std::vector<database::Value> args{database::Value(roomId)};
        query::appendTexts(args, slice);
        Future<database::Rows> pending = m_app.select(
            "SELECT chat_reactions.* FROM chat_reactions WHERE room_id = ? AND target_event_id IN ("
                + query::placeholders(slice.size()) + ") ORDER BY server_ts ASC",
            std::move(args));
        database::Rows rows = co_await pending;
        all.insert(all.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    Future<Reactions> built = buildReactions(std::move(all));
    co_return co_await built;
}

Future<ChatReactionDataAccess::Reactions> ChatReactionDataAccess::getByIdsAcrossRooms(QSet<QString> reactionIds)
{
    // Nothing asked means nothing read; no statement with an empty IN list is formed.
    if (reactionIds.isEmpty())
        co_return Reactions{};
    std::vector<database::Statement> statements;
    for (const auto& slice : query::slices(std::vector<QString>(reactionIds.begin(), reactionIds.end()))) {
        std::vector<database::Value> args;
        query::appendTexts(args, slice);
        statements.push_back({"SELECT chat_reactions.* FROM chat_reactions WHERE id IN (" + query::placeholders(slice.size())
                                  + ") ORDER BY server_ts ASC",
                              std::move(args)});
    }
    // Noted before the statements are moved away, after which their count can't be relied on.
    const bool merged = statements.size() > 1;
    Future<database::Rows> pending = query::selectAll(m_app, std::move(statements));
    database::Rows rows = co_await pending;
    // Each statement sorts only its own slice, so several joined results need one more sort; false
    // stands for ascending, as in the SQL.
    if (merged)
        query::orderRows(rows, {{"server_ts", false}});
    Future<Reactions> built = buildReactions(std::move(rows));
    co_return co_await built;
}

Future<ChatReactionDataAccess::Reactions> ChatReactionDataAccess::buildReactions(database::Rows rows)
{
    if (rows.empty())
        co_return Reactions{};
    std::vector<ChatReactionRow> reactionRows;
    QSet<QString> roomIds;
    QSet<QString> senderIds;
    for (const auto& row : rows) {
        reactionRows.push_back(database::rows::fromRow<ChatReactionRow>(row));
        roomIds.insert(reactionRows.back().roomId);
        senderIds.insert(reactionRows.back().senderId);
    }
    // Rooms and senders go in as two separate sets, so the lookup may also return a sender's
    // membership in another of the rooms. The key of room and sender below picks the right one.
    Future<ChatRoomMemberDataAccess::Members> pending = m_members().getAcrossRooms(roomIds, senderIds);
    const auto members = co_await pending;
    Reactions out;
    out.reserve(reactionRows.size());
    // A sender without a member row yields an empty member, and the reaction is still returned.
    for (const auto& row : reactionRows)
        out.push_back(ChatReaction::fromRow(row, members.value(ChatRoomMemberDataAccess::memberKey(row.roomId, row.senderId))));
    co_return out;
}

} // namespace pellum::chat
