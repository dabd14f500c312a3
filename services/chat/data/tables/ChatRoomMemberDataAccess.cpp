#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"

#include "services/chat/data/repository/QueryText.h"
#include "services/chat/data/repository/SlicedSelect.h"
#include "services/chat/data/tables/ChatRoomMemberRow.h"
#include "services/database/rows/RowReflection.h"

#include <QtCore/QList>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace pellum::chat {

namespace {

// Dead entries are swept only once the cache has grown past this many.
constexpr int kSweepAbove = 200;

std::vector<QString> toVector(const QSet<QString>& set)
{
    return {set.begin(), set.end()};
}

struct NamedContact
{
    std::int64_t id = 0;
    std::optional<QString> name;
};

std::optional<NamedContact> contactOf(const database::Row& row, const char* idColumn, const char* nameColumn)
{
    const auto& id = row.at(idColumn);
    if (id.isNull())
        return std::nullopt;
    auto name = query::optText(row, nameColumn);
    if (name)
        *name = name->trimmed();
    if (name && name->isEmpty())
        name.reset();
    return NamedContact{id.toInt(), name};
}

ChatRoomMemberPtr resolveGroup(const std::vector<const database::Row*>& group)
{
    const auto member = database::rows::fromRow<ChatRoomMemberRow>(*group.front());
    QList<ChatMemberIdentifier> identifiers;
    std::vector<std::pair<QString, std::int64_t>> deviceCandidates;
    std::optional<NamedContact> bridgeContact;
    std::optional<NamedContact> workspaceContact;
    std::optional<QString> dmRoomId;
    std::optional<QString> network;
    for (const auto* row : group) {
        if (!row->at("ci_scheme").isNull()) {
            ChatMemberIdentifier id{row->at("ci_scheme").toQString(), row->at("ci_value").toQString()};
            if (!identifiers.contains(id))
                identifiers.append(id);
        }
        if (auto device = contactOf(*row, "pc_id", "pc_name"); device && device->name)
            deviceCandidates.emplace_back(*device->name, device->id);
        if (auto bridge = contactOf(*row, "mc_id", "mc_name")) {
            if (!bridgeContact)
                bridgeContact = bridge;
            if (!dmRoomId)
                dmRoomId = query::optText(*row, "mc_dm_room_id");
        }
        if (!workspaceContact)
            workspaceContact = contactOf(*row, "sc_id", "sc_name");
        if (!network && !row->at("b_network").isNull())
            network = row->at("b_network").toQString();
    }
    std::optional<QString> resolvedName;
    std::optional<std::int64_t> contactId;
    const bool hasTel = std::any_of(identifiers.begin(), identifiers.end(),
                                    [](const auto& id) { return id.scheme == QLatin1String("tel"); });
    if (network == QLatin1String("whatsapp") && hasTel) {
        if (!deviceCandidates.empty()) {
            // Plain code-unit order, so upper case comes before lower case.
            const auto first = std::min_element(deviceCandidates.begin(), deviceCandidates.end(),
                                                [](const auto& a, const auto& b) { return a.first < b.first; });
            resolvedName = first->first;
            contactId = first->second;
        } else if (bridgeContact && bridgeContact->name) {
            resolvedName = bridgeContact->name;
            contactId = bridgeContact->id;
        } else if (workspaceContact && workspaceContact->name) {
            resolvedName = workspaceContact->name;
            contactId = workspaceContact->id;
        }
    }
    return ChatRoomMember::fromRow(member, identifiers, resolvedName, contactId, dmRoomId);
}

std::map<QString, database::Rows> groupByRoom(const database::Rows& rows)
{
    std::map<QString, database::Rows> out;
    for (const auto& row : rows)
        out[row.at("room_id").toQString()].push_back(row);
    return out;
}

} // namespace

ChatRoomMemberDataAccess::ChatRoomMemberDataAccess(database::Connection& app, WorkspaceUid workspaceUid)
    : m_app(app), m_workspaceUid(std::move(workspaceUid))
{
}

QString ChatRoomMemberDataAccess::memberKey(const QString& roomId, const QString& userId)
{
    return roomId + QLatin1Char(':') + userId;
}

const std::string& ChatRoomMemberDataAccess::memberQuery()
{
    static const std::string kSql =
        "SELECT m.room_id, m.user_id, m.membership, m.name, m.name_ts, m.avatar, m.avatar_ts, m.power, "
        "m.service_member, m.last_updated, m.last_read_event_id, m.last_read_ts, m.last_read_is_private, "
        "ci.scheme AS ci_scheme, ci.value AS ci_value, b.network AS b_network, "
        "mc.id AS mc_id, mc.name AS mc_name, mc.dm_room_id AS mc_dm_room_id, "
        "pc.id AS pc_id, pc.name AS pc_name, sc.id AS sc_id, sc.name AS sc_name "
        "FROM chat_room_members m "
        "LEFT OUTER JOIN chat_room_member_identifiers ci ON ci.room_id = m.room_id AND ci.user_id = m.user_id "
        "LEFT OUTER JOIN chat_rooms r ON r.room_id = m.room_id "
        "LEFT OUTER JOIN chat_bridges b ON b.bridge_bot = r.bot_id "
        "LEFT OUTER JOIN matrix_contact_identifiers mci ON mci.scheme = ci.scheme AND mci.value = ci.value "
        "LEFT OUTER JOIN matrix_contacts mc ON mc.id = mci.contact_id AND mc.bridge_id = b.id "
        "LEFT OUTER JOIN phonebook_contact_identifiers pci ON pci.scheme = ci.scheme AND pci.value = ci.value "
        "LEFT OUTER JOIN phonebook_contacts pc ON pc.id = pci.contact_id "
        "LEFT OUTER JOIN supabase_contact_identifiers sci ON sci.scheme = ci.scheme AND sci.value = ci.value "
        "LEFT OUTER JOIN supabase_contacts sc ON sc.id = sci.contact_id AND sc.org_uid = ? ";
    return kSql;
}

ChatRoomMemberDataAccess::Members ChatRoomMemberDataAccess::resolve(const database::Rows& rows)
{
    std::vector<QString> order;
    QHash<QString, std::vector<const database::Row*>> groups;
    for (const auto& row : rows) {
        const QString user = row.at("user_id").toQString();
        auto& group = groups[user];
        if (group.empty())
            order.push_back(user);
        group.push_back(&row);
    }
    Members out;
    for (const auto& user : order)
        out.insert(user, resolveGroup(groups[user]));
    return out;
}

QString ChatRoomMemberDataAccess::cacheKey(const QString& roomId, const QString& userId) const
{
    const QString workspace = m_workspaceUid ? m_workspaceUid() : QString();
    return workspace + QLatin1Char(':') + roomId + QLatin1Char(':') + userId;
}

void ChatRoomMemberDataAccess::cacheAll(const Members& members, const QString& roomId)
{
    if (m_cache.size() > kSweepAbove)
        m_cache.removeIf([](const auto& entry) { return entry.value().expired(); });
    for (auto it = members.begin(); it != members.end(); ++it)
        m_cache.insert(cacheKey(roomId, it.key()), it.value());
}

database::Statement ChatRoomMemberDataAccess::statement(std::string where, std::vector<database::Value> args,
                                                        std::string orderBy) const
{
    args.insert(args.begin(), database::Value(m_workspaceUid ? m_workspaceUid() : QString()));
    std::string sql = memberQuery() + "WHERE " + where;
    if (!orderBy.empty())
        sql += " ORDER BY " + orderBy;
    return database::Statement{std::move(sql), std::move(args)};
}

Future<ChatRoomMemberDataAccess::Members> ChatRoomMemberDataAccess::getByIds(QString roomId, QSet<QString> userIds)
{
    Members out;
    std::vector<QString> misses;
    for (const auto& user : userIds) {
        if (auto hit = m_cache.value(cacheKey(roomId, user)).lock())
            out.insert(user, std::move(hit));
        else
            misses.push_back(user);
    }
    if (misses.empty())
        co_return out;
    std::vector<database::Statement> statements;
    for (const auto& slice : query::slices(misses)) {
        std::vector<database::Value> args{database::Value(roomId)};
        query::appendTexts(args, slice);
        statements.push_back(
            statement("m.room_id = ? AND m.user_id IN (" + query::placeholders(slice.size()) + ")", std::move(args)));
    }
    Future<database::Rows> pending = query::selectAll(m_app, std::move(statements));
    const database::Rows rows = co_await pending;
    const Members found = resolve(rows);
    cacheAll(found, roomId);
    for (auto it = found.begin(); it != found.end(); ++it)
        out.insert(it.key(), it.value());
    co_return out;
}

Future<ChatRoomMemberDataAccess::Members> ChatRoomMemberDataAccess::getAcrossRooms(QSet<QString> roomIds,
                                                                                   QSet<QString> userIds)
{
    if (roomIds.isEmpty() || userIds.isEmpty())
        co_return Members{};
    // Every pair of a room slice and a user slice, so no statement binds more than two slices.
    const auto userSlices = query::slices(toVector(userIds));
    std::vector<database::Statement> statements;
    for (const auto& rooms : query::slices(toVector(roomIds))) {
        for (const auto& users : userSlices) {
            std::vector<database::Value> args;
            query::appendTexts(args, rooms);
            query::appendTexts(args, users);
            statements.push_back(statement("m.room_id IN (" + query::placeholders(rooms.size()) + ") AND m.user_id IN ("
                                               + query::placeholders(users.size()) + ")",
                                           std::move(args)));
        }
    }
    Future<database::Rows> pending = query::selectAll(m_app, std::move(statements));
    const database::Rows rows = co_await pending;
    const auto byRoom = groupByRoom(rows);
    Members out;
    for (const auto& [room, roomRows] : byRoom) {
        const Members members = resolve(roomRows);
        cacheAll(members, room);
        for (auto it = members.begin(); it != members.end(); ++it)
            out.insert(memberKey(room, it.key()), it.value());
    }
    co_return out;
}

Future<ChatRoomMemberDataAccess::Members> ChatRoomMemberDataAccess::getDmMembers(QSet<QString> roomIds,
                                                                                 QString currentUserId)
{
    if (roomIds.isEmpty())
        co_return Members{};
    // A room's rows all come from one slice, so each room keeps its newest-first order.
    std::vector<database::Statement> statements;
    for (const auto& rooms : query::slices(toVector(roomIds))) {
        std::vector<database::Value> args;
        query::appendTexts(args, rooms);
        args.emplace_back(currentUserId);
        statements.push_back(statement("m.room_id IN (" + query::placeholders(rooms.size())
                                           + ") AND m.service_member = 0 AND m.user_id != ?",
                                       std::move(args), "m.last_updated DESC"));
    }
    Future<database::Rows> pending = query::selectAll(m_app, std::move(statements));
    const database::Rows rows = co_await pending;
    // Resolved per room: a user who is the other party of several rooms belongs to each.
    const auto byRoom = groupByRoom(rows);
    Members out;
    for (const auto& [room, roomRows] : byRoom) {
        const Members members = resolve(roomRows);
        cacheAll(members, room);
        ChatRoomMemberPtr chosen;
        // Rows come newest first, so the first user met is the one updated last; walk
        // the rows rather than the hash so that ties keep the first met.
        for (const auto& row : roomRows) {
            const auto& candidate = members.value(row.at("user_id").toQString());
            const auto time = [](const ChatRoomMemberPtr& m) {
                return m->lastUpdated() ? m->lastUpdated()->toMSecsSinceEpoch() : 0;
            };
            if (!chosen || time(candidate) > time(chosen))
                chosen = candidate;
        }
        out.insert(room, chosen);
    }
    co_return out;
}

void ChatRoomMemberDataAccess::invalidateRoom(const QString& roomId)
{
    const QString prefix = cacheKey(roomId, QString());
    m_cache.removeIf([&](const auto& entry) { return entry.key().startsWith(prefix); });
}

void ChatRoomMemberDataAccess::clearCache()
{
    m_cache.clear();
}

} // namespace pellum::chat
