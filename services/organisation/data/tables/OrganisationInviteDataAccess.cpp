/*
 * Stores invites in the local table "organisation_invites" and reads them back. The model leaves
 * its fields optional, while the table needs an id and a workspace, so writes pass a check before
 * a column is set. Both lookups build their SQL on the base class's select and run it through one
 * helper, which turns rows into invites.
 */
#include "services/organisation/data/tables/OrganisationInviteDataAccess.h"

#include "core/errors/Errors.h"
#include "services/user/data/tables/OrganisationUserDataAccess.h"
#include "services/user/data/tables/RemoteFileColumn.h"
#include "services/user/models/RecordJson.h"

namespace pellum::organisation {

using database::ChangeSet;
using database::Row;
using database::Value;
namespace column = user::column;

namespace {

// Turns a missing id or workspace into an ArgumentError that names the column. The other fields
// may be none.
void requireKeys(const OrganisationInvite& i)
{
    if (!i.id)
        throw ArgumentError("organisation_invites: null value in column id");
    if (!i.organisationUid)
        throw ArgumentError("organisation_invites: null value in column organisation_uid");
}

} // namespace

OrganisationInviteDataAccess::OrganisationInviteDataAccess(database::ConnectionProvider connection)
    : TableDataAccess(std::move(connection), "organisation_invites", "id")
{
}

OrganisationInvite OrganisationInviteDataAccess::domainFromDataClass(const Row& row, const AdditionalData&) const
{
    // The workspace name is not read from the row and stays none. An invite that came from the
    // backend with that name therefore compares unequal to its stored copy, since equality covers
    // all fields.
    OrganisationInvite i;
    i.id = row.at("id").toInt();
    i.organisationUid = row.at("organisation_uid").toQString();
    i.invitedByUid = column::optionalText(row.at("invited_by_uid"));
    i.email = column::optionalText(row.at("email"));
    i.role = column::optionalText(row.at("role"));
    i.createdAt = column::optionalTime(row.at("created_at"));
    i.updatedAt = column::optionalTime(row.at("updated_at"));
    i.sentAt = column::optionalTime(row.at("sent_at"));
    i.acceptedAt = column::optionalTime(row.at("accepted_at"));
    i.expiresAt = column::optionalTime(row.at("expires_at"));
    i.designation = column::optionalText(row.at("designation"));
    i.fullName = column::optionalText(row.at("full_name"));
    i.roleId = column::optionalText(row.at("role_id"));
    i.inviterName = column::optionalText(row.at("inviter_name"));
    return i;
}

ChangeSet OrganisationInviteDataAccess::domainToInsertCompanion(const OrganisationInvite& i) const
{
    // Has to come first: the id and the workspace are dereferenced below, which is undefined for
    // an empty optional.
    requireKeys(i);
    ChangeSet c;
    c.set("id", *i.id);
    c.set("organisation_uid", *i.organisationUid);
    c.set("invited_by_uid", column::text(i.invitedByUid));
    c.set("email", column::text(i.email));
    c.set("role", column::text(i.role));
    c.set("created_at", column::time(i.createdAt));
    c.set("updated_at", column::time(i.updatedAt));
    c.set("sent_at", column::time(i.sentAt));
    c.set("accepted_at", column::time(i.acceptedAt));
    c.set("expires_at", column::time(i.expiresAt));
    c.set("designation", column::text(i.designation));
    c.set("full_name", column::text(i.fullName));
    c.set("role_id", column::text(i.roleId));
    c.set("inviter_name", column::text(i.inviterName));
    return c;
}

// Updates go through the same check and write every column, so a field that is none here does not
// keep its earlier stored value.
ChangeSet OrganisationInviteDataAccess::domainToUpdateCompanion(const OrganisationInvite& i) const
{
    return domainToInsertCompanion(i);
}

Value OrganisationInviteDataAccess::extractPrimaryKey(const OrganisationInvite& i) const
{
    // Checked separately because this path does not run through requireKeys.
    if (!i.id)
        throw ArgumentError("organisation_invites: an invite without id has no key");
    return *i.id;
}

Future<std::optional<QDateTime>> OrganisationInviteDataAccess::lastUpdatedTimestamp()
{
    Future<database::Rows> rows =
        selectNow({R"(SELECT max("created_at"), max("updated_at") FROM "organisation_invites")", {}});
    co_return user::newestOf(co_await rows);
}

// Keeps the order in which the rows arrive and gives an empty list when nothing matches. The
// statement must select every column that domainFromDataClass looks up by name.
Future<std::vector<OrganisationInvite>> OrganisationInviteDataAccess::list(database::Statement statement)
{
    Future<database::Rows> rows = selectNow(std::move(statement));
    database::Rows found = co_await rows;
    std::vector<OrganisationInvite> out;
    out.reserve(found.size());
    for (const Row& row : found)
        out.push_back(domainFromDataClass(row, {}));
    co_return out;
}

Future<std::vector<OrganisationInvite>> OrganisationInviteDataAccess::getByEmail(QString email)
{
    // Whole seconds, the unit the expiry is compared in. With the clock at 1000, an invite
    // expiring at 1000 is already left out and one expiring at 1001 is still returned.
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    // The values are bound by position, the address first and the time second. Both sides of the
    // address comparison are lowered, and a null expiry needs its own test because a comparison
    // with null is never true in SQL.
    return list({selectAllBuilder()
                     + R"( WHERE lower("email") = ? AND "accepted_at" IS NULL)"
                       R"( AND ("expires_at" IS NULL OR "expires_at" > ?) ORDER BY "created_at" ASC)",
                 {email.toLower(), now}});
}

Future<std::vector<OrganisationInvite>> OrganisationInviteDataAccess::getInvitesByOrgUid(QString organisationUid)
{
    // No order is requested here, so callers must not rely on one.
    return list({selectAllBuilder() + R"( WHERE "organisation_uid" = ? AND "accepted_at" IS NULL)", {organisationUid}});
}

} // namespace pellum::organisation
