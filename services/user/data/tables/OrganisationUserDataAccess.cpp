/*
 * Maps rows of "organisation_users", joined with "users", to OrganisationUser values and back to
 * column changes. Reading relies on column positions: the membership comes first and the profile
 * follows, which UserDataAccess decodes from an offset. Writing covers the membership columns
 * only, so callers store the profile through its own table. The two timestamp queries share
 * newestOf, which reduces their aggregates to one time.
 */
#include "services/user/data/tables/OrganisationUserDataAccess.h"

#include "core/errors/Errors.h"
#include "services/database/convert/JsonMapConverter.h"
#include "services/database/convert/NullableConverter.h"
#include "services/user/data/tables/RemoteFileColumn.h"
#include "services/user/data/tables/UserDataAccess.h"
#include "services/user/models/RecordJson.h"

namespace pellum::user {

using database::ChangeSet;
using database::Row;
using database::Value;
using Permissions = database::NullableConverter<database::JsonMapConverter>;

namespace {

// Membership columns sit at 0 to 8, so the profile starts at 9. A column added to the membership
// must change this number and the positions read below together.
constexpr int kMemberColumns = 9;

} // namespace

std::optional<QDateTime> newestOf(const database::Rows& rows)
{
    if (rows.empty())
        return std::nullopt;
    const Value& created = rows.front().at(0);
    const Value& updated = rows.front().at(1);
    // max() over no rows still yields one row, holding two NULLs, so an empty table or an unknown
    // workspace ends here and not at the check above.
    if (created.isNull() && updated.isNull())
        return std::nullopt;
    std::int64_t newest = 0;
    // A single NULL is normal, for instance when no member has an update time. With both set the
    // larger wins: 1700 and 1650 give 1700.
    if (created.isNull())
        newest = updated.toInt();
    else if (updated.isNull())
        newest = created.toInt();
    else
        newest = std::max(created.toInt(), updated.toInt());
    return timecolumn::fromSql(newest);
}

OrganisationUserDataAccess::OrganisationUserDataAccess(database::ConnectionProvider connection)
    : TableDataAccess(std::move(connection), "organisation_users", "id")
{
}

std::string OrganisationUserDataAccess::joins() const
{
    // The outer join keeps a membership whose profile is missing, so the read can report it; an
    // inner join would silently drop the member.
    return R"(LEFT OUTER JOIN "users" ON "users"."uid" = "organisation_users"."user")";
}

OrganisationUser OrganisationUserDataAccess::domainFromDataClass(const Row& row, const AdditionalData&) const
{
    // At least 19 cells are needed, 9 of the membership and 10 after it. The size is tested first
    // so that cell 9 exists; it is NULL when the join found no profile.
    if (row.size() < kMemberColumns + 10 || row.at(kMemberColumns).isNull())
        throw StateError("organisation_users: the member " + row.at(0).toText() + " has no profile in users");
    OrganisationUser m;
    m.id = row.at(0).toInt();
    m.user = row.at(1).toQString();
    m.organisation = row.at(2).toQString();
    m.designation = column::optionalText(row.at(3));
    m.permissions = Permissions::fromSql(row.at(4));
    m.createdAt = timecolumn::fromSql(row.at(5).toInt());
    m.updatedAt = column::optionalTime(row.at(6));
    m.role = column::optionalText(row.at(7));
    m.superadmin = row.at(8).toInt() != 0;
    m.users = UserDataAccess::fromColumns(row, kMemberColumns);
    return m;
}

ChangeSet OrganisationUserDataAccess::domainToInsertCompanion(const OrganisationUser& m) const
{
    ChangeSet c;
    c.set("id", m.id);
    c.set("user", m.user);
    c.set("organisation", m.organisation);
    c.set("designation", column::text(m.designation));
    c.set("permissions", Permissions::toSql(m.permissions));
    c.set("created_at", timecolumn::toSql(m.createdAt));
    c.set("updated_at", column::time(m.updatedAt));
    c.set("role", column::text(m.role));
    c.set("superadmin", m.superadmin);
    return c;
}

// Writes the same columns as an insert, so an optional value that is now unset replaces the stored
// one with NULL.
ChangeSet OrganisationUserDataAccess::domainToUpdateCompanion(const OrganisationUser& m) const
{
    return domainToInsertCompanion(m);
}

Future<std::vector<OrganisationUser>> OrganisationUserDataAccess::getByOrganisation(QString organisationUid)
{
    Future<database::Rows> rows =
        selectNow({selectBuilder() + R"( WHERE "organisation_users"."organisation" = ?)", {organisationUid}});
    database::Rows found = co_await rows;
    std::vector<OrganisationUser> members;
    members.reserve(found.size());
    // One member without a profile throws here and fails the whole list.
    for (const Row& row : found)
        members.push_back(domainFromDataClass(row, {}));
    co_return members;
}

Future<std::optional<QDateTime>> OrganisationUserDataAccess::lastUpdatedTimestamp()
{
    Future<database::Rows> rows =
        selectNow({R"(SELECT max("created_at"), max("updated_at") FROM "organisation_users")", {}});
    co_return newestOf(co_await rows);
}

Future<std::optional<QDateTime>> OrganisationUserDataAccess::lastUpdatedTimestamp(QString organisationUid)
{
    Future<database::Rows> rows = selectNow(
        {R"(SELECT max("created_at"), max("updated_at") FROM "organisation_users" WHERE "organisation" = ?)",
         {organisationUid}});
    co_return newestOf(co_await rows);
}

} // namespace pellum::user
