/*
 * Chooses room members with SQL and turns the rows into shared member objects through
 * ChatRoomMemberDataAccess. The rows decide who is listed and in which order; the member lookup
 * only supplies the objects. Both seen-by queries pass through membersOf(), which lays the fresh
 * read fields over each member, while the search does its own lookup. Paged queries ask for one
 * row more than a page holds, and that extra row becomes hasMore.
 */
#include "services/chat/data/tables/ChatMemberListDataAccess.h"

#include "services/chat/data/tables/ChatRoomMemberRow.h"
#include "services/database/rows/RowReflection.h"

#include <QtCore/QSet>

namespace pellum::chat {

namespace {

// Takes two positional values, the room and then the user to leave out. Every query using it must
// bind these first, before the values of its own later "?".
const char* kEligible = "room_id = ? AND service_member = 0 AND user_id != ?";

// Whether one of the member's identifiers names a contact whose name is LIKE the pattern
// bound at ?N. Bridge contacts count only for the room's own bridge, workspace contacts
// only for the current workspace (bound at ?W).
std::string contactNameMatches(const std::string& pattern, const std::string& workspace)
{
    // The text refers to m.room_id and m.user_id, so the enclosing query must alias
    // chat_room_members as m. Both parameters are spliced in as SQL, so pass placeholders such as
    // "?4", never typed text.
    const std::string ids = "SELECT ci.user_id FROM chat_room_member_identifiers ci ";
    const std::string own = " WHERE ci.room_id = m.room_id AND ci.user_id = m.user_id";
    // EXISTS instead of joins in the outer query keeps a member with several matching identifiers
    // or contacts to one result row.
    return "(EXISTS (" + ids
           + "JOIN phonebook_contact_identifiers pci ON pci.scheme = ci.scheme AND pci.value = ci.value "
             "JOIN phonebook_contacts pc ON pc.id = pci.contact_id AND pc.name LIKE " + pattern + own
           + ") OR EXISTS (" + ids
           + "JOIN matrix_contact_identifiers mci ON mci.scheme = ci.scheme AND mci.value = ci.value "
             "JOIN matrix_contacts mc ON mc.id = mci.contact_id AND mc.name LIKE " + pattern
           + " JOIN chat_bridges b ON b.id = mc.bridge_id "
             "JOIN chat_rooms r ON r.room_id = m.room_id AND r.bot_id = b.bridge_bot" + own
           + ") OR EXISTS (" + ids
           + "JOIN supabase_contact_identifiers sci ON sci.scheme = ci.scheme AND sci.value = ci.value "
             "JOIN supabase_contacts sc ON sc.id = sci.contact_id AND sc.name LIKE " + pattern
           + " AND sc.org_uid = " + workspace + own + "))";
}

// The row past the page only tells that there is more.
void trimToPage(database::Rows& rows)
{
    // With 31 rows read, the last is dropped and 30 stay; 30 or fewer are left as they are.
    if (rows.size() > static_cast<std::size_t>(ChatMemberListDataAccess::kPageSize))
        rows.resize(ChatMemberListDataAccess::kPageSize);
}

// rowsRead must be the count from before trimToPage(), since afterwards it could not exceed 30 and
// hasMore would stay false. The size of the member list won't do either: members that vanished
// between the reads make it shorter.
MemberPage pageOf(QList<ChatRoomMemberPtr> members, std::size_t rowsRead)
{
    return MemberPage{rowsRead > static_cast<std::size_t>(ChatMemberListDataAccess::kPageSize), std::move(members)};
}

} // namespace

// The workspace is kept as a function and asked at each text search, so a later change of
// workspace takes effect. The member access is held by reference and must outlive this object.
ChatMemberListDataAccess::ChatMemberListDataAccess(ChatRoomMemberDataAccess& members,
                                     ChatRoomMemberDataAccess::WorkspaceUid workspaceUid)
    : m_members(members), m_workspaceUid(std::move(workspaceUid))
{
}

// Collects the user ids for a single getByIds() call, then walks the rows again, because the
// lookup result is keyed by user and does not carry the query's order.
Future<QList<ChatRoomMemberPtr>> ChatMemberListDataAccess::membersOf(QString roomId, database::Rows rows)
{
    QSet<QString> users;
    std::vector<ChatRoomMemberRow> memberRows;
    for (const auto& row : rows) {
        memberRows.push_back(database::rows::fromRow<ChatRoomMemberRow>(row));
        users.insert(memberRows.back().userId);
    }
    Future<ChatRoomMemberDataAccess::Members> pending = m_members.getByIds(roomId, users);
    const auto found = co_await pending;
    QList<ChatRoomMemberPtr> out;
    for (const auto& row : memberRows) {
        const auto member = found.value(row.userId);
        if (!member)
            continue; // gone between the two reads
        // A cached member may carry older read fields: take them from the row just read.
        auto fields = member->fields();
        // An empty field in the row leaves the member's own value standing; only the private flag
        // below is always replaced.
        if (row.lastReadEventId)
            fields.lastReadEventId = row.lastReadEventId;
        if (row.lastReadTs)
            fields.lastReadTs = row.lastReadTs;
        fields.lastReadIsPrivate = row.lastReadIsPrivate;
        // Builds a new member from the changed copy of the fields, so the object that came from
        // the lookup, which others may share, stays as it was.
        out.append(std::make_shared<const ChatRoomMember>(std::move(fields)));
    }
    co_return out;
}

Future<SeenByPreview> ChatMemberListDataAccess::getSeenByPreview(QString roomId, QString currentUserId, QDateTime since)
{
    // The count and the row query share this tail, so the total and the preview cover the same
    // members. Private receipts are left out, and a receipt exactly at the given time counts.
    const std::string readers =
        std::string(" FROM chat_room_members WHERE ") + kEligible + " AND last_read_is_private = 0 AND last_read_ts >= ?";
    const std::vector<database::Value> args{database::Value(roomId), database::Value(currentUserId),
                                            database::Value(static_cast<std::int64_t>(since.toMSecsSinceEpoch()))};
    Future<database::Rows> counted = m_members.connection().select("SELECT COUNT(user_id) AS n" + readers, args);
    const database::Rows countRows = co_await counted;
    const std::int64_t total = countRows.empty() ? 0 : countRows.front().at("n").toInt();
    if (total == 0)
        co_return SeenByPreview{};
    // The count query got its own copy of the values; this second copy adds the LIMIT as the
    // fourth. With 12 readers the result holds 3 members and a total of 12.
    auto topArgs = args;
    topArgs.emplace_back(kPreviewSize);
    Future<database::Rows> pending =
        m_members.connection().select("SELECT *" + readers + " ORDER BY last_read_ts DESC LIMIT ?", std::move(topArgs));
    database::Rows rows = co_await pending;
    Future<QList<ChatRoomMemberPtr>> built = membersOf(roomId, std::move(rows));
    QList<ChatRoomMemberPtr> top = co_await built;
    co_return SeenByPreview{std::move(top), total};
}

Future<MemberPage> ChatMemberListDataAccess::getSeenByPage(QString roomId, QString currentUserId, int offset)
{
    // Unlike the preview, this has no time bound and keeps private receipts; ascending order on
    // the flag puts 0, the public ones, first.
    Future<database::Rows> pending = m_members.connection().select(
        std::string("SELECT * FROM chat_room_members WHERE ") + kEligible
            + " ORDER BY last_read_is_private ASC, last_read_ts DESC LIMIT ? OFFSET ?",
        {database::Value(roomId), database::Value(currentUserId), database::Value(kPageSize + 1), database::Value(offset)});
    database::Rows rows = co_await pending;
    // Taken before the rows are trimmed and moved away; pageOf() needs the untrimmed count.
    const std::size_t read = rows.size();
    if (rows.empty())
        co_return MemberPage{};
    trimToPage(rows);
    Future<QList<ChatRoomMemberPtr>> built = membersOf(roomId, std::move(rows));
    QList<ChatRoomMemberPtr> shown = co_await built;
    co_return pageOf(std::move(shown), read);
}

Future<MemberPage> ChatMemberListDataAccess::searchMembers(int offset, QString text, QString roomId)
{
    // Both characters are wildcards in LIKE and would match more than was typed. A text of "%"
    // alone becomes empty and takes the listing branch.
    QString cleaned = text.trimmed();
    cleaned.remove(QLatin1Char('%'));
    cleaned.remove(QLatin1Char('_'));
    std::string sql = "SELECT m.* FROM chat_room_members m WHERE m.room_id = ?1";
    std::vector<database::Value> args{database::Value(roomId)};
    if (cleaned.isEmpty()) {
        sql += " ORDER BY m.name ASC LIMIT ?2 OFFSET ?3";
    } else {
        // Typing "ann" binds "%ann%" as ?4 and "ann%" as ?5: "annabel" ranks 0 and "joanna" 1. A
        // member found only by an identifier also ranks 1, as the CASE looks at names alone.
        // Numbered placeholders let one value serve several places.
        sql += " AND (m.name LIKE ?4 OR EXISTS (SELECT ci.user_id FROM chat_room_member_identifiers ci "
               "WHERE ci.room_id = m.room_id AND ci.user_id = m.user_id AND ci.value LIKE ?4) OR "
               + contactNameMatches("?4", "?6") + ") ORDER BY CASE WHEN m.name LIKE ?5 OR "
               + contactNameMatches("?5", "?6") + " THEN 0 ELSE 1 END ASC, m.name ASC LIMIT ?2 OFFSET ?3";
    }
    // Push order must follow the placeholder numbers: room 1, limit 2, offset 3, then
    // contains-pattern 4, prefix-pattern 5 and workspace 6, which exist only in the text branch.
    args.emplace_back(kPageSize + 1);
    args.emplace_back(offset);
    if (!cleaned.isEmpty()) {
        args.emplace_back(QLatin1Char('%') + cleaned + QLatin1Char('%'));
        args.emplace_back(cleaned + QLatin1Char('%'));
        // Pushed even without a workspace function, so that ?6 has a value bound.
        args.emplace_back(m_workspaceUid ? m_workspaceUid() : QString());
    }
    Future<database::Rows> pending = m_members.connection().select(std::move(sql), std::move(args));
    database::Rows rows = co_await pending;
    const std::size_t read = rows.size();
    if (rows.empty())
        co_return MemberPage{};
    trimToPage(rows);
    // One room, so one getByIds; the search keeps each member's cached values as they are.
    QSet<QString> users;
    for (const auto& row : rows)
        users.insert(row.at("user_id").toQString());
    Future<ChatRoomMemberDataAccess::Members> found = m_members.getByIds(roomId, users);
    const auto members = co_await found;
    QList<ChatRoomMemberPtr> out;
    // Walks the rows to keep the ranking; a user the lookup did not return is skipped.
    for (const auto& row : rows)
        if (auto member = members.value(row.at("user_id").toQString()))
            out.append(member);
    co_return pageOf(out, read);
}

} // namespace pellum::chat
