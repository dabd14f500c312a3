/*
 * Translates between rows of the local table "organisations" and Organisation values, for the
 * generic table code in the base class. Reading and writing use matching converter pairs column by
 * column, so a changed encoding has to change in both directions or stored rows no longer read
 * back. Two queries are added to that: one finds the newest change time in the table, the other
 * looks into "organisation_users", a different table from the one mapped here.
 */
#include "services/organisation/data/tables/OrganisationDataAccess.h"

#include "core/errors/Errors.h"
#include "services/database/convert/JsonMapConverter.h"
#include "services/database/convert/NullableConverter.h"
#include "services/database/convert/StringListConverter.h"
#include "services/user/data/tables/OrganisationUserDataAccess.h"
#include "services/user/data/tables/RemoteFileColumn.h"
#include "services/user/models/RecordJson.h"

namespace pellum::organisation {

using database::ChangeSet;
using database::Row;
using database::Value;
using Lists = database::NullableConverter<database::StringListConverter>;
namespace column = user::column;
namespace timecolumn = user::timecolumn;

OrganisationDataAccess::OrganisationDataAccess(database::ConnectionProvider connection)
    : TableDataAccess(std::move(connection), "organisations", "uid")
{
}

Organisation OrganisationDataAccess::domainFromDataClass(const Row& row, const AdditionalData&) const
{
    Organisation o;
    o.id = row.at("id").toInt();
    o.uid = row.at("uid").toQString();
    o.name = row.at("name").toQString();
    o.country = row.at("country").toQString();
    o.logo = user::remotefilecolumn::decode(row.at("logo"));
    o.superadminUid = row.at("superadmin_uid").toQString();
    o.createdBy = column::optionalText(row.at("created_by"));
    // The creation time is read as a plain integer with no case for null, unlike the change time
    // below, which may be none.
    o.createdAt = timecolumn::fromSql(row.at("created_at").toInt());
    o.updatedAt = column::optionalTime(row.at("updated_at"));
    o.addresses = Lists::fromSql(row.at("addresses"));
    o.phoneNumbers = Lists::fromSql(row.at("phone_numbers"));
    o.whatsappNumbers = Lists::fromSql(row.at("whatsapp_numbers"));
    o.emails = Lists::fromSql(row.at("emails"));
    o.contextCodes = database::JsonMapConverter::fromSql(row.at("context_codes").toQString());
    o.affiliatesCode = column::optionalText(row.at("affiliates_code"));
    return o;
}

ChangeSet OrganisationDataAccess::domainToInsertCompanion(const Organisation& o) const
{
    ChangeSet c;
    c.set("id", o.id);
    c.set("uid", o.uid);
    c.set("name", o.name);
    c.set("country", o.country);
    c.set("logo", user::remotefilecolumn::encode(o.logo));
    c.set("superadmin_uid", o.superadminUid);
    c.set("created_by", column::text(o.createdBy));
    c.set("created_at", timecolumn::toSql(o.createdAt));
    c.set("updated_at", column::time(o.updatedAt));
    c.set("addresses", Lists::toSql(o.addresses));
    c.set("phone_numbers", Lists::toSql(o.phoneNumbers));
    c.set("whatsapp_numbers", Lists::toSql(o.whatsappNumbers));
    c.set("emails", Lists::toSql(o.emails));
    c.set("context_codes", database::JsonMapConverter::toSql(o.contextCodes));
    c.set("affiliates_code", column::text(o.affiliatesCode));
    return c;
}

// An update carries the same full set of columns as an insert. Pass a complete Organisation,
// because a field left at its default is written over the stored value and not skipped.
ChangeSet OrganisationDataAccess::domainToUpdateCompanion(const Organisation& o) const
{
    return domainToInsertCompanion(o);
}

Future<std::optional<QDateTime>> OrganisationDataAccess::lastUpdatedTimestamp()
{
    // An aggregate without GROUP BY yields one row even for an empty table, with both values null.
    // With a newest creation at second 100 and a newest change at 250, the result is second 250.
    Future<database::Rows> rows = selectNow({R"(SELECT max("created_at"), max("updated_at") FROM "organisations")", {}});
    co_return user::newestOf(co_await rows);
}

Future<bool> OrganisationDataAccess::hasMembership(QString userId, QString organisationUid)
{
    // Two rows are enough to tell a single membership from a duplicate, so the query stops there
    // however many match.
    Future<database::Rows> rows = selectNow(
        {R"(SELECT 1 FROM "organisation_users" WHERE "user" = ? AND "organisation" = ? LIMIT 2)",
         {userId, organisationUid}});
    database::Rows found = co_await rows;
    // A duplicate is reported as an error and not taken as a yes: three matching rows arrive here
    // as two and throw, one gives true, none gives false.
    if (found.size() > 1)
        throw StateError("hasMembership: more than one membership row matches");
    co_return !found.empty();
}

} // namespace pellum::organisation
