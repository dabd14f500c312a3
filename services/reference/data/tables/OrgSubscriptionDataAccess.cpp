/*
 * Converts between OrgSubscription objects and rows of the local "org_subscriptions" table, and
 * answers a few questions about stored rows. The companion methods turn an object into a ChangeSet
 * and domainFromDataClass does the reverse, so a new column has to be added on both sides or it is
 * lost on the way. The queries are coroutines that start a select, await its rows and derive the
 * answer; hasOrganisation is the one that looks at another table.
 */
#include "services/reference/data/tables/OrgSubscriptionDataAccess.h"

#include "services/user/data/tables/OrganisationUserDataAccess.h"
#include "services/user/data/tables/RemoteFileColumn.h"
#include "services/user/models/RecordJson.h"

namespace pellum::reference {

using database::ChangeSet;
using database::Row;
namespace column = user::column;
namespace timecolumn = user::timecolumn;

OrgSubscriptionDataAccess::OrgSubscriptionDataAccess(database::ConnectionProvider connection)
    : TableDataAccess(std::move(connection), "org_subscriptions", "uid")
{
}

Future<std::optional<QDateTime>> OrgSubscriptionDataAccess::lastUpdatedTimestamp()
{
    // Without GROUP BY the aggregates give one row even for an empty table, with both values null.
    // max() skips nulls, so rows that have no "updated_at" still count through "created_at".
    Future<database::Rows> rows = selectNow({R"(SELECT max("created_at"), max("updated_at") FROM "org_subscriptions")", {}});
    co_return user::newestOf(co_await rows);
}

Future<std::optional<OrgSubscription>> OrgSubscriptionDataAccess::selectByOrgUid(QString orgUid)
{
    const std::int64_t now = timecolumn::toSql(QDateTime::currentDateTimeUtc());
    // The comparison sorts as 1 or 0, so running periods come first, then the latest end, and
    // "uid" settles equal ends. With now at 100, ends of 90, 120 and 150 give the row ending at
    // 150; ends of 70 and 90 give the one at 90. The bound values must keep the order of the
    // question marks.
    Future<database::Rows> rows = selectNow(
        {R"(SELECT * FROM "org_subscriptions" WHERE "org_uid" = ? ORDER BY ("end_at" > ?) DESC, "end_at" DESC, "uid" LIMIT 1)",
         {orgUid, now}});
    const database::Rows found = co_await rows;
    if (found.empty())
        co_return std::nullopt;
    co_return domainFromDataClass(found.front(), {});
}

Future<bool> OrgSubscriptionDataAccess::hasOrganisation(QString orgUid)
{
    Future<database::Rows> rows = selectNow({R"(SELECT 1 FROM "organisations" WHERE "uid" = ? LIMIT 1)", {orgUid}});
    co_return !(co_await rows).empty();
}

OrgSubscription OrgSubscriptionDataAccess::domainFromDataClass(const Row& row, const AdditionalData&) const
{
    OrgSubscription s;
    s.uid = row.at("uid").toQString();
    s.planItemId = row.at("plan_item_id").toQString();
    s.seatCount = int(row.at("seat_count").toInt());
    s.startAt = timecolumn::fromSql(row.at("start_at").toInt());
    s.endAt = timecolumn::fromSql(row.at("end_at").toInt());
    s.cancelAt = column::optionalTime(row.at("cancel_at"));
    s.lastBillingInvoiceUid = column::optionalText(row.at("last_billing_invoice_uid"));
    s.createdAt = timecolumn::fromSql(row.at("created_at").toInt());
    s.updatedAt = column::optionalTime(row.at("updated_at"));
    s.orgUid = row.at("org_uid").toQString();
    return s;
}

ChangeSet OrgSubscriptionDataAccess::domainToInsertCompanion(const OrgSubscription& s) const
{
    ChangeSet c;
    c.set("uid", s.uid);
    c.set("plan_item_id", s.planItemId);
    c.set("seat_count", s.seatCount);
    c.set("start_at", timecolumn::toSql(s.startAt));
    c.set("end_at", timecolumn::toSql(s.endAt));
    c.set("cancel_at", column::time(s.cancelAt));
    c.set("last_billing_invoice_uid", column::text(s.lastBillingInvoiceUid));
    c.set("created_at", timecolumn::toSql(s.createdAt));
    c.set("updated_at", column::time(s.updatedAt));
    c.set("org_uid", s.orgUid);
    return c;
}

ChangeSet OrgSubscriptionDataAccess::domainToUpdateCompanion(const OrgSubscription& s) const
{
    return domainToInsertCompanion(s);
}

} // namespace pellum::reference
