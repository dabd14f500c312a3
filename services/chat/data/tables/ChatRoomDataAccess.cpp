/*
 * Loads the rooms a user can see, with all that a room entry shows. getRoomsByIds() is the centre:
 * it reads the rooms with their joined contents, lets loadLatest() fetch the latest events,
 * reactions and direct-chat partners for all of them together, and then assembles each ChatRoom.
 * getChatRoom() is the same path for one id. The visibility condition is shared, so lists, single
 * rooms and the unread total agree on which rooms count; the count per bridge account does without
 * it.
 */
#include "services/chat/data/tables/ChatRoomDataAccess.h"

#include "services/chat/data/repository/QueryText.h"
#include "services/chat/data/repository/SlicedSelect.h"
#include "services/chat/data/tables/ChatRoomRow.h"
#include "services/database/rows/RowReflection.h"

#include <QtCore/QHash>

namespace pellum::chat {

namespace {

// The parent space is picked in a sub-query rather than joined, so that a room under
// several spaces yields one row.
const std::string kRoomSelect =
    "SELECT chat_rooms.*, spec.content AS spec_content, pl.content AS pl_content, "
    "(SELECT b.space FROM chat_space_relations sr JOIN chat_rooms sp ON sp.room_id = sr.space_id "
    "JOIN chat_bridges b ON b.space = sp.room_id WHERE sr.child_room_id = chat_rooms.room_id "
    "ORDER BY sr.space_id LIMIT 1) AS bridge_space "
    "FROM chat_rooms "
    "LEFT OUTER JOIN chat_room_specs spec ON spec.id = chat_rooms.room_spec_id "
    "LEFT OUTER JOIN chat_room_power_levels pl ON pl.id = chat_rooms.room_id ";

// getRoomsByIds() repeats this order in C++ when it merges slices; change both together.
const char* kDefaultOrder = " ORDER BY is_pinned DESC, last_activity DESC, name ASC";

} // namespace

// What loadLatest() gathers for a set of rooms: events by event id, reactions by reaction id and
// direct-chat partners by room id. The events also include the targets of the reactions.
struct ChatRoomDataAccess::Latest
{
    QHash<QString, ChatEventPtr> events;
    QHash<QString, ChatReaction> reactions;
    ChatRoomMemberDataAccess::Members dmMembers;
};

// The current-user and bridge functions may be left empty, as both are tested before use; the
// sibling functions are called without a test and must be set.
ChatRoomDataAccess::ChatRoomDataAccess(database::Connection& app, Siblings siblings, CurrentUser currentUser,
                                       BridgeForSpace bridgeForSpace)
    : m_app(app), m_siblings(std::move(siblings)), m_currentUser(std::move(currentUser)),
      m_bridgeForSpace(std::move(bridgeForSpace))
{
}

const char* ChatRoomDataAccess::visibleRoomPredicate()
{
    // Columns carry the table name, so the text works beside joins but needs chat_rooms unaliased
    // in the query.
    return "chat_rooms.type IS NOT NULL AND chat_rooms.type != 'space' AND chat_rooms.type != 'management_room' "
           "AND chat_rooms.membership_state = 'join'";
}

Future<std::vector<QString>> ChatRoomDataAccess::getVisibleRoomIds(VisibleOptions options)
{
    // An absent onlyIds means no restriction, while a present but empty set means no rooms.
    if (options.onlyIds && options.onlyIds->isEmpty())
        co_return std::vector<QString>{};
    std::string sql = std::string("SELECT room_id FROM chat_rooms WHERE ") + visibleRoomPredicate();
    std::vector<database::Value> args;
    if (options.onlyIds) {
        // The ids must be the first values bound, because the number of placeholders is taken from
        // the size of args.
        query::appendTexts(args, {options.onlyIds->begin(), options.onlyIds->end()});
        sql += " AND room_id IN (" + query::placeholders(args.size()) + ")";
    }
    // Three cases: no value keeps both kinds, true keeps only direct rooms, false only the others.
    if (options.direct)
        sql += *options.direct ? " AND type = 'direct'" : " AND type != 'direct'";
    sql += options.pinnedFirst ? kDefaultOrder : " ORDER BY last_activity DESC, name ASC";
    Future<database::Rows> pending = m_app.select(sql, std::move(args));
    const database::Rows rows = co_await pending;
    std::vector<QString> out;
    out.reserve(rows.size());
    for (const auto& row : rows)
        out.push_back(row.at(0).toQString());
    co_return out;
}

Future<ChatRoomDataAccess::Latest> ChatRoomDataAccess::loadLatest(const database::Rows& rows)
{
    // The reads depend on each other. Say a room's latest id is "r1" and no event has it: "r1" is
    // looked up as a reaction, and its target "e5" is then fetched as an event. The rows are used
    // by reference, so the caller keeps them until this finishes.
    Latest latest;
    QSet<QString> latestIds;
    QSet<QString> directRooms;
    for (const auto& row : rows) {
        if (auto id = query::optText(row, "latest_event_id"))
            latestIds.insert(*id);
        if (query::optText(row, "type") == QStringLiteral("direct"))
            directRooms.insert(row.at("room_id").toQString());
    }
    Future<ChatEventDataAccess::Events> eventsRead = m_siblings.events().getEventsByIdsAcrossRooms(latestIds);
    for (auto& event : co_await eventsRead)
    {
        // Copied out first, because the event is moved from in the same call that needs its id.
        const QString id = event.id();
        latest.events.insert(id, std::make_shared<const ChatEvent>(std::move(event)));
    }
    // An id that matched no event may belong to a reaction, which lives in its own table.
    QSet<QString> missing;
    for (const auto& id : latestIds)
        if (!latest.events.contains(id))
            missing.insert(id);
    Future<ChatReactionDataAccess::Reactions> reactionsRead = m_siblings.reactions().getByIdsAcrossRooms(missing);
    QSet<QString> targets;
    for (auto& reaction : co_await reactionsRead) {
        // A target that is itself some room's latest event is already loaded and need not be read
        // again.
        if (!latest.events.contains(reaction.targetEventId))
            targets.insert(reaction.targetEventId);
        const QString id = reaction.id;
        latest.reactions.insert(id, std::move(reaction));
    }
    Future<ChatEventDataAccess::Events> targetsRead = m_siblings.events().getEventsByIdsAcrossRooms(targets);
    for (auto& event : co_await targetsRead)
    {
        const QString id = event.id();
        latest.events.insert(id, std::make_shared<const ChatEvent>(std::move(event)));
    }
    // Finding the other person in a direct room needs the current user; without one, the partners
    // stay empty.
    const auto user = m_currentUser ? m_currentUser() : std::nullopt;
    if (user && !directRooms.isEmpty()) {
        Future<ChatRoomMemberDataAccess::Members> dm = m_siblings.members().getDmMembers(directRooms, *user);
        latest.dmMembers = co_await dm;
    }
    co_return latest;
}

Future<std::vector<ChatRoom>> ChatRoomDataAccess::getRoomsByIds(QSet<QString> roomIds)
{
    if (roomIds.isEmpty())
        co_return std::vector<ChatRoom>{};
    std::vector<database::Statement> statements;
    for (const auto& slice : query::slices(std::vector<QString>(roomIds.begin(), roomIds.end()))) {
        std::vector<database::Value> args;
        query::appendTexts(args, slice);
        // The visibility condition applies here too, so an id asked for may be missing from the
        // result; callers must not match results to ids by position.
        statements.push_back({kRoomSelect + "WHERE chat_rooms.room_id IN (" + query::placeholders(slice.size()) + ") AND "
                                  + visibleRoomPredicate() + kDefaultOrder,
                              std::move(args)});
    }
    const bool merged = statements.size() > 1;
    Future<database::Rows> pending = query::selectAll(m_app, std::move(statements));
    database::Rows rows = co_await pending;
    // Each slice arrives sorted by itself, so several need a common sort; true stands for
    // descending.
    if (merged)
        query::orderRows(rows, {{"is_pinned", true}, {"last_activity", true}, {"name", false}});
    if (rows.empty())
        co_return std::vector<ChatRoom>{};
    Future<Latest> latestRead = loadLatest(rows);
    const Latest latest = co_await latestRead;
    std::vector<ChatRoom> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        const auto room = database::rows::fromRow<ChatRoomRow>(row);
        ChatRoom::Joined joined;
        joined.roomSpecContent = query::optText(row, "spec_content");
        joined.powerLevelContent = query::optText(row, "pl_content");
        // A room outside any bridge space, or an object without the bridge function, keeps its
        // bridge unset.
        if (auto space = query::optText(row, "bridge_space"); space && m_bridgeForSpace)
            joined.bridge = m_bridgeForSpace(*space);
        joined.dmMember = latest.dmMembers.value(room.roomId);
        if (room.latestEventId) {
            // Looked up first and left empty if the id is not an event; only then is the reaction
            // used, so a room gets one or the other. The reaction's target may still be empty if
            // it is not stored.
            joined.latestEvent = latest.events.value(*room.latestEventId);
            if (auto it = latest.reactions.find(*room.latestEventId); it != latest.reactions.end() && !joined.latestEvent) {
                joined.latestReaction = it.value();
                joined.latestReactionTarget = latest.events.value(it->targetEventId);
            }
        }
        out.push_back(ChatRoom::fromRow(room, std::move(joined)));
    }
    co_return out;
}

// Gives no value for an unknown room and also for one that exists but is hidden, such as a space
// or a room not joined.
Future<std::optional<ChatRoom>> ChatRoomDataAccess::getChatRoom(QString roomId)
{
    Future<std::vector<ChatRoom>> pending = getRoomsByIds({roomId});
    auto rooms = co_await pending;
    for (auto& room : rooms)
        if (room.id() == roomId)
            co_return std::optional<ChatRoom>(std::move(room));
    co_return std::nullopt;
}

Future<std::int64_t> ChatRoomDataAccess::getTotalUnreadCount()
{
    // SUM without GROUP BY gives one row even when no room matches, with NULL as the total.
    Future<database::Rows> pending =
        m_app.select(std::string("SELECT SUM(unread_count) AS total FROM chat_rooms WHERE ") + visibleRoomPredicate());
    const database::Rows rows = co_await pending;
    co_return rows.empty() ? 0 : rows.front().at("total").toInt();
}

Future<std::int64_t> ChatRoomDataAccess::countForBridgeAccount(QString accountId)
{
    // Counts every room of the account, including spaces and rooms the user has not joined, so it
    // can exceed the number of rooms listed.
    Future<database::Rows> pending =
        m_app.select("SELECT COUNT(room_id) AS n FROM chat_rooms WHERE bridge_account_id = ?", {database::Value(accountId)});
    const database::Rows rows = co_await pending;
    co_return rows.empty() ? 0 : rows.front().at("n").toInt();
}

} // namespace pellum::chat
