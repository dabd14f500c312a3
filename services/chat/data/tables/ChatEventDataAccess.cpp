/*
 * Turns queries on chat_events into whole events and events back into change sets. A read composes
 * a condition and its arguments, selectEvents runs them, and buildEvents resolves the senders and
 * assembles the result; the read across rooms and the one by transaction id issue their own
 * selects. Arguments are bound by position, so each must be appended in the order its placeholder
 * appears in the text. On the write side writeFields fills the columns that inserts and updates
 * share.
 */
#include "services/chat/data/tables/ChatEventDataAccess.h"

#include "services/chat/data/repository/QueryText.h"
#include "services/chat/data/repository/SlicedSelect.h"
#include "services/database/rows/RowReflection.h"

#include <algorithm>

namespace pellum::chat {

namespace {

// Ends in WHERE, so whatever is appended must begin with a condition and cannot be empty.
const std::string kSelect = "SELECT chat_events.* FROM chat_events WHERE ";

} // namespace

ChatEventDataAccess::ChatEventDataAccess(database::Connection& app, MemberAccess members)
    : m_app(app), m_members(std::move(members))
{
}

// Keeps the order of the rows. Without rows it returns before any member is queried.
Future<ChatEventDataAccess::Events> ChatEventDataAccess::buildEvents(database::Rows rows)
{
    if (rows.empty())
        co_return Events{};
    std::vector<ChatEventRow> eventRows;
    eventRows.reserve(rows.size());
    // Sets, so that a page of 50 events by three senders asks for three members and not for 50.
    QSet<QString> roomIds;
    QSet<QString> senderIds;
    for (const auto& row : rows) {
        eventRows.push_back(database::rows::fromRow<ChatEventRow>(row));
        roomIds.insert(eventRows.back().roomId);
        senderIds.insert(eventRows.back().senderId);
    }
    // All senders of all rooms of the result in one member query.
    Future<ChatRoomMemberDataAccess::Members> pending = m_members().getAcrossRooms(roomIds, senderIds);
    const auto members = co_await pending;
    Events out;
    out.reserve(eventRows.size());
    // The key joins room and sender because one sender can be a member of several rooms, and the
    // query was given the two sets separately.
    for (const auto& row : eventRows)
        out.push_back(ChatEvent::fromRow(row, members.value(ChatRoomMemberDataAccess::memberKey(row.roomId, row.senderId))));
    co_return out;
}

// The tail holds the ordering and any LIMIT; its placeholders come after those of the condition,
// and so must their arguments.
Future<ChatEventDataAccess::Events> ChatEventDataAccess::selectEvents(std::string where,
                                                                      std::vector<database::Value> args,
                                                                      std::string tail)
{
    Future<database::Rows> pending = m_app.select(kSelect + where + tail, std::move(args));
    database::Rows rows = co_await pending;
    Future<Events> built = buildEvents(std::move(rows));
    co_return co_await built;
}

Future<ChatEventDataAccess::Events> ChatEventDataAccess::getPage(QString roomId, std::optional<PageAnchor> anchor,
                                                                 int pageSize, PageOptions options)
{
    std::vector<database::Value> args{database::Value(roomId)};
    std::string where = std::string("room_id = ? AND ") + query::kNotNotice;
    if (options.contentTypes && !options.contentTypes->isEmpty()) {
        where += " AND content_type IN (" + query::placeholders(static_cast<std::size_t>(options.contentTypes->size())) + ")";
        for (auto type : *options.contentTypes)
            args.emplace_back(storageString(type));
    }
    // Serves both the time and the id comparison, so the two always point the same way.
    const char* cmp = options.older ? "<" : ">";
    if (anchor && anchor->eventId) {
        // Keyset on (server_ts, id): events sharing the anchor's millisecond are not skipped.
        where += std::string(" AND server_ts ") + cmp + "= ? AND (server_ts " + cmp + " ? OR id " + cmp + " ?)";
        // The time is bound twice, for the outer bound and for the tie test. With an older page
        // and the anchor (1000, m), the events (999, z) and (1000, c) pass, while (1000, p) and
        // the anchor itself do not.
        args.push_back(query::millis(anchor->serverTs));
        args.push_back(query::millis(anchor->serverTs));
        args.emplace_back(*anchor->eventId);
    } else if (anchor) {
        where += std::string(" AND server_ts ") + cmp + " ?";
        args.push_back(query::millis(anchor->serverTs));
    }
    const std::string order = options.older ? " ORDER BY server_ts DESC, id DESC" : " ORDER BY server_ts ASC, id ASC";
    args.emplace_back(pageSize);
    Future<Events> pending = selectEvents(std::move(where), std::move(args), order + " LIMIT ?");
    Events events = co_await pending;
    // A newer page is read in ascending order so that LIMIT takes the events nearest the anchor.
    // With events at 11, 12, 13, 14, an anchor at 10 and a size of 2, the select gives 11, 12,
    // which is turned into 12, 11. Descending order would have taken 14 and 13.
    if (!options.older)
        std::reverse(events.begin(), events.end());
    co_return events;
}

// A missing end leaves that side open. Since the order is ascending, a limit keeps the oldest
// events of the range.
Future<ChatEventDataAccess::Events> ChatEventDataAccess::getRange(QString roomId, std::optional<QDateTime> start,
                                                                  std::optional<QDateTime> end, std::optional<int> limit)
{
    std::vector<database::Value> args{database::Value(roomId)};
    std::string where = std::string("room_id = ? AND ") + query::kNotNotice;
    if (start) {
        where += " AND server_ts >= ?";
        args.push_back(query::millis(*start));
    }
    if (end) {
        where += " AND server_ts <= ?";
        args.push_back(query::millis(*end));
    }
    std::string tail = " ORDER BY server_ts ASC, id ASC";
    if (limit) {
        tail += " LIMIT ?";
        args.emplace_back(*limit);
    }
    Future<Events> pending = selectEvents(std::move(where), std::move(args), tail);
    co_return co_await pending;
}

// An id that is unknown or belongs to another room is simply missing from the result, and a
// repeated id still gives one event, so the result can be shorter than the list.
Future<ChatEventDataAccess::Events> ChatEventDataAccess::getEventsByIds(QString roomId, QStringList eventIds)
{
    if (eventIds.isEmpty())
        co_return Events{};
    std::vector<database::Value> args{database::Value(roomId)};
    query::appendTexts(args, {eventIds.begin(), eventIds.end()});
    Future<Events> pending = selectEvents(
        "room_id = ? AND id IN (" + query::placeholders(static_cast<std::size_t>(eventIds.size())) + ")",
        std::move(args), " ORDER BY server_ts ASC");
    co_return co_await pending;
}

Future<ChatEventDataAccess::Events> ChatEventDataAccess::getEventsByIdsAcrossRooms(QSet<QString> eventIds)
{
    if (eventIds.isEmpty())
        co_return Events{};
    std::vector<database::Statement> statements;
    // 1200 ids become three statements of 500, 500 and 200. As the ids come from a set, none falls
    // into two slices and no event is returned twice.
    for (const auto& slice : query::slices(std::vector<QString>(eventIds.begin(), eventIds.end()))) {
        std::vector<database::Value> args;
        query::appendTexts(args, slice);
        statements.push_back({kSelect + "id IN (" + query::placeholders(slice.size()) + ") ORDER BY server_ts DESC",
                              std::move(args)});
    }
    // Taken before the statements are moved away, since their count cannot be relied on
    // afterwards.
    const bool merged = statements.size() > 1;
    Future<database::Rows> pending = query::selectAll(m_app, std::move(statements));
    database::Rows rows = co_await pending;
    // Each statement sorted only its own slice, so the joined rows need one more sort; a single
    // statement is in order already.
    if (merged)
        query::orderRows(rows, {{"server_ts", true}});
    Future<Events> built = buildEvents(std::move(rows));
    co_return co_await built;
}

Future<std::optional<ChatEvent>> ChatEventDataAccess::getByTransactionId(QString transactionId)
{
    // Two rows are enough to tell a unique match from an ambiguous one, however many there are.
    Future<database::Rows> pending = m_app.select(kSelect + "transaction_id = ? LIMIT 2", {database::Value(transactionId)});
    const database::Rows rows = co_await pending;
    if (rows.empty())
        co_return std::nullopt;
    if (rows.size() > 1)
        throw StateError("More than one event carries the transaction id " + transactionId.toStdString());
    const auto row = database::rows::fromRow<ChatEventRow>(rows.front());
    // With one room the members are keyed by sender id alone, not by the combined key that
    // buildEvents uses.
    Future<ChatRoomMemberDataAccess::Members> members = m_members().getByIds(row.roomId, {row.senderId});
    const auto found = co_await members;
    co_return ChatEvent::fromRow(row, found.value(row.senderId));
}

Future<ChatEventDataAccess::Events> ChatEventDataAccess::getPendingAndFailed()
{
    Future<Events> pending =
        selectEvents("send_status IN ('pending', 'failed')", {}, " ORDER BY room_id ASC, server_ts ASC");
    co_return co_await pending;
}

namespace {

// Sets every column it covers, even when the event has no value, so an update also clears what the
// event no longer holds. receivedTs is left to the caller.
template<class C>
void writeFields(C& c, const ChatEvent& e)
{
    c.set(&ChatEventRow::id, e.id());
    c.set(&ChatEventRow::roomId, e.roomId());
    c.set(&ChatEventRow::senderId, e.senderId());
    c.set(&ChatEventRow::senderName, e.senderName());
    c.set(&ChatEventRow::content, e.content());
    c.set(&ChatEventRow::contentType, storageString(e.contentType()));
    c.set(&ChatEventRow::matrixEventType, e.matrixEventType());
    c.set(&ChatEventRow::serverTs, e.serverTs());
    c.set(&ChatEventRow::transactionId, e.transactionId());
    c.set(&ChatEventRow::sendStatus, e.sendStatus());
    c.set(&ChatEventRow::sendError, e.sendError());
    c.set(&ChatEventRow::replyToId, e.replyToEventId());
    c.set(&ChatEventRow::isEdited, e.isEdited());
    c.set(&ChatEventRow::editedTs, e.editedTs());
    c.set(&ChatEventRow::isForwarded, e.isForwarded());
    // An empty mention list is set as an empty list, whereas empty previews and empty metadata
    // below are set as no value.
    c.set(&ChatEventRow::mentions, std::optional<QStringList>(e.mentions()));
    c.set(&ChatEventRow::mediaUrl, e.mediaUrl());
    c.set(&ChatEventRow::mediaInfo,
          e.mediaInfo() ? std::optional<QJsonObject>(e.mediaInfo()->toJson()) : std::optional<QJsonObject>());
    std::optional<std::vector<QJsonObject>> previews;
    if (e.linkPreviews() && !e.linkPreviews()->isEmpty()) {
        previews.emplace();
        for (const auto& preview : *e.linkPreviews())
            previews->push_back(preview->toJson());
    }
    c.set(&ChatEventRow::linkPreviews, previews);
    c.set(&ChatEventRow::formattedBody, e.formattedBody());
    c.set(&ChatEventRow::metadata,
          e.metadata().isEmpty() ? std::optional<QJsonObject>() : std::optional<QJsonObject>(e.metadata()));
    c.set(&ChatEventRow::expirationTs, e.expirationTs());
}

} // namespace

ChatEventsCompanion ChatEventDataAccess::toInsertCompanion(const ChatEvent& event)
{
    ChatEventsCompanion c;
    writeFields(c, event);
    // The arrival time is the moment this change set is made, not a time taken from the event.
    c.set(&ChatEventRow::receivedTs, std::optional<QDateTime>(QDateTime::currentDateTime()));
    return c;
}

ChatEventsCompanion ChatEventDataAccess::toUpdateCompanion(const ChatEvent& event)
{
    // Leaving receivedTs absent matters to the checks for late arrivals: stamping it anew would
    // make an edited old message look as if it had just come in.
    ChatEventsCompanion c;
    writeFields(c, event);
    return c;
}

} // namespace pellum::chat
