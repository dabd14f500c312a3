/*
 * Maps Plan and PlanItem objects to the local tables "plans" and "plan_items" and back. The two
 * tables are handled separately: a plan's row carries no items, so a full plan takes a
 * PlanDataAccess read plus PlanItemDataAccess::getByPlanId with the plan's id. Both classes can
 * tell whether a stored subscription depends on their row, the plan only indirectly through its
 * items. For each type the insert mapping and the row mapping have to name the same columns.
 */
#include "services/reference/data/tables/PlanDataAccess.h"

#include "services/database/convert/JsonMapConverter.h"
#include "services/user/data/tables/OrganisationUserDataAccess.h"
#include "services/user/data/tables/RemoteFileColumn.h"
#include "services/user/models/RecordJson.h"

namespace pellum::reference {

using database::ChangeSet;
using database::Row;
using database::Value;
namespace column = user::column;
namespace timecolumn = user::timecolumn;

PlanDataAccess::PlanDataAccess(database::ConnectionProvider connection)
    : TableDataAccess(std::move(connection), "plans", "id")
{
}

Future<std::optional<QDateTime>> PlanDataAccess::lastUpdatedTimestamp()
{
    Future<database::Rows> rows = selectNow({R"(SELECT max("created_at"), max("updated_at") FROM "plans")", {}});
    co_return user::newestOf(co_await rows);
}

Future<bool> PlanDataAccess::isNamedBySubscription(QString planId)
{
    // A subscription row holds only a plan item's id, so the plan is reached by joining through
    // "plan_items". If item i1 belongs to plan p1 and a subscription names i1, the answer for p1
    // is true. LIMIT 1 suffices because only the existence of a match matters.
    Future<database::Rows> rows = selectNow(
        {R"(SELECT 1 FROM "org_subscriptions" s JOIN "plan_items" i ON i."id" = s."plan_item_id" WHERE i."plan_id" = ? LIMIT 1)",
         {planId}});
    co_return !(co_await rows).empty();
}

// Leaves planItem empty. Plan's equality ignores the items, so a plan read here can still equal
// the backend's plan that has them.
Plan PlanDataAccess::domainFromDataClass(const Row& row, const AdditionalData&) const
{
    Plan plan;
    plan.id = row.at("id").toQString();
    plan.identifier = row.at("identifier").toQString();
    plan.name = row.at("name").toQString();
    plan.isActive = row.at("is_active").toInt() != 0;
    plan.gracePeriodDays = int(row.at("grace_period_days").toInt());
    plan.createdAt = timecolumn::fromSql(row.at("created_at").toInt());
    plan.updatedAt = column::optionalTime(row.at("updated_at"));
    plan.description = row.at("description").toQString();
    plan.features = database::JsonMapConverter::fromSql(row.at("features").toQString());
    return plan;
}

// The nested planItem list is not part of the change set; items are stored through
// PlanItemDataAccess. The feature map goes into a single column as text made by JsonMapConverter,
// which domainFromDataClass uses to read it back.
ChangeSet PlanDataAccess::domainToInsertCompanion(const Plan& plan) const
{
    ChangeSet c;
    c.set("id", plan.id);
    c.set("identifier", plan.identifier);
    c.set("name", plan.name);
    c.set("is_active", plan.isActive);
    c.set("grace_period_days", plan.gracePeriodDays);
    c.set("created_at", timecolumn::toSql(plan.createdAt));
    c.set("updated_at", column::time(plan.updatedAt));
    c.set("description", plan.description);
    c.set("features", database::JsonMapConverter::toSql(plan.features));
    return c;
}

ChangeSet PlanDataAccess::domainToUpdateCompanion(const Plan& plan) const
{
    return domainToInsertCompanion(plan);
}

PlanItemDataAccess::PlanItemDataAccess(database::ConnectionProvider connection)
    : TableDataAccess(std::move(connection), "plan_items", "id")
{
}

// The id is taken by value, so the coroutine holds its own copy across the suspension at co_await.
// An unknown plan gives an empty vector rather than an error.
Future<std::vector<PlanItem>> PlanItemDataAccess::getByPlanId(QString planId)
{
    Future<database::Rows> rows = selectNow({R"(SELECT * FROM "plan_items" WHERE "plan_id" = ?)", {planId}});
    const database::Rows found = co_await rows;
    std::vector<PlanItem> items;
    items.reserve(found.size());
    for (const Row& row : found)
        items.push_back(domainFromDataClass(row, {}));
    co_return items;
}

Future<bool> PlanItemDataAccess::isNamedBySubscription(QString itemId)
{
    Future<database::Rows> rows =
        selectNow({R"(SELECT 1 FROM "org_subscriptions" WHERE "plan_item_id" = ? LIMIT 1)", {itemId}});
    co_return !(co_await rows).empty();
}

PlanItem PlanItemDataAccess::domainFromDataClass(const Row& row, const AdditionalData&) const
{
    PlanItem item;
    item.id = row.at("id").toQString();
    item.planId = row.at("plan_id").toQString();
    item.countryId = row.at("country_id").toInt();
    item.durationDays = int(row.at("duration_days").toInt());
    item.pricePerUser = row.at("price_per_user").toReal();
    // A null column has to be told apart from a stored 0: null leaves the optional empty, while 0
    // becomes a present discount of 0.
    if (!row.at("base_discount_pct").isNull())
        item.baseDiscountPct = row.at("base_discount_pct").toReal();
    item.basePricePerUser = row.at("base_price_per_user").toReal();
    item.isActive = row.at("is_active").toInt() != 0;
    item.createdAt = timecolumn::fromSql(row.at("created_at").toInt());
    item.updatedAt = column::optionalTime(row.at("updated_at"));
    item.isTrial = row.at("is_trial").toInt() != 0;
    item.isDefaultTrial = row.at("is_default_trial").toInt() != 0;
    return item;
}

ChangeSet PlanItemDataAccess::domainToInsertCompanion(const PlanItem& item) const
{
    ChangeSet c;
    c.set("id", item.id);
    c.set("plan_id", item.planId);
    c.set("country_id", item.countryId);
    c.set("duration_days", item.durationDays);
    c.set("price_per_user", item.pricePerUser);
    // Tests whether a discount is present, not whether it is nonzero, so 0.0 is stored as 0 and an
    // absent one as an empty Value.
    c.set("base_discount_pct", item.baseDiscountPct ? Value(*item.baseDiscountPct) : Value());
    c.set("base_price_per_user", item.basePricePerUser);
    c.set("is_active", item.isActive);
    c.set("created_at", timecolumn::toSql(item.createdAt));
    c.set("updated_at", column::time(item.updatedAt));
    c.set("is_trial", item.isTrial);
    c.set("is_default_trial", item.isDefaultTrial);
    return c;
}

// An update carries the same columns as an insert, key and absent optionals included, so the
// object passed in must be complete and not just hold the changed fields.
ChangeSet PlanItemDataAccess::domainToUpdateCompanion(const PlanItem& item) const
{
    return domainToInsertCompanion(item);
}

} // namespace pellum::reference
