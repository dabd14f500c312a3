/*
 * Maps rows of the local "users" table to User objects and back, and looks a profile up by uid.
 * Reads go through fromColumns by position, while writes fill a ChangeSet by column name. The
 * country is neither written nor read here, so a User loaded from this table has it unset.
 */
#include "services/user/data/tables/UserDataAccess.h"

#include "services/user/data/tables/RemoteFileColumn.h"
#include "services/user/models/RecordJson.h"

namespace pellum::user {

using database::ChangeSet;
using database::Row;
using database::Value;

UserDataAccess::UserDataAccess(database::ConnectionProvider connection)
    : TableDataAccess(std::move(connection), "users", "id")
{
}

// Positions count from offset and must match the select list: with offset 10, the id is read at
// 10, the uid at 11 and the picture at 18.
User UserDataAccess::fromColumns(const Row& row, int offset)
{
    User u;
    u.id = row.at(offset).toInt();
    u.uid = column::optionalText(row.at(offset + 1));
    u.fullName = column::optionalText(row.at(offset + 2));
    u.email = column::optionalText(row.at(offset + 3));
    u.phone = column::optionalText(row.at(offset + 4));
    u.username = column::optionalText(row.at(offset + 5));
    u.createdAt = timecolumn::fromSql(row.at(offset + 6).toInt());
    u.updatedAt = column::optionalTime(row.at(offset + 7));
    u.profilePic = remotefilecolumn::decode(row.at(offset + 8));
    return u;
}

User UserDataAccess::domainFromDataClass(const Row& row, const AdditionalData&) const
{
    return fromColumns(row, 0);
}

ChangeSet UserDataAccess::domainToUpdateCompanion(const User& u) const
{
    ChangeSet c;
    c.set("id", u.id);
    c.set("uid", column::text(u.uid));
    c.set("full_name", column::text(u.fullName));
    c.set("email", column::text(u.email));
    c.set("phone", column::text(u.phone));
    c.set("username", column::text(u.username));
    c.set("created_at", timecolumn::toSql(u.createdAt));
    c.set("updated_at", column::time(u.updatedAt));
    c.set("profile_pic", remotefilecolumn::encode(u.profilePic));
    return c;
}

ChangeSet UserDataAccess::domainToInsertCompanion(const User& u) const
{
    // Only the insert sets is_synced; an update's change set leaves that column out.
    ChangeSet set = domainToUpdateCompanion(u);
    set.set("is_synced", true);
    return set;
}

Future<std::optional<User>> UserDataAccess::getByUid(QString uid)
{
    // The uid is bound to the placeholder and not joined into the SQL, so a quote in it can't
    // alter the statement.
    Future<database::Rows> rows = selectNow({selectAllBuilder() + R"( WHERE "users"."uid" = ?)", {uid}});
    database::Rows found = co_await rows;
    if (found.empty())
        co_return std::nullopt;
    co_return fromColumns(found.front(), 0);
}

} // namespace pellum::user
