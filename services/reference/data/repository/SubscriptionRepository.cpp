/*
 * Keeps a local copy of plans, their items and workspace subscriptions in step with the backend. A
 * sync passes through locked(), which waits for the backend and takes two locks, and then through
 * a pull that asks for rows and deletion events since the newest local time and applies them in a
 * transaction. Subscriptions name plan items, so plans are pulled first, and again when a
 * subscription names an unknown item. The pulls log a standard exception and answer false, while
 * true means that something was received, not that a stored row differs.
 */
#include "services/reference/data/repository/SubscriptionRepository.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "services/database/service/DatabaseService.h"
#include "services/supabase/PostgrestClient.h"
#include "services/supabase/SupabaseService.h"
#include "services/user/data/repository/BackendRows_p.h"

#include <QtCore/QJsonValue>

#include <set>

namespace pellum::reference {

using nlohmann::json;
namespace backendrows = user::backendrows;

using reference_pull::changedAtSeconds;

LocalSubscriptionRepository::LocalSubscriptionRepository(std::function<database::DatabaseService&()> database)
    : Initializer("LocalSubscriptionRepository"), m_database(std::move(database))
{
    // Looks at the member, since the parameter is already moved from.
    requirePorts("LocalSubscriptionRepository", {{"database", bool(m_database)}});
}

// The reference points into an object owned by this repository and must not be kept beyond it.
PlanDataAccess& LocalSubscriptionRepository::plans() const
{
    if (!m_plans)
        throw StateError("LocalSubscriptionRepository: plans is used before initialisation");
    return *m_plans;
}

PlanItemDataAccess& LocalSubscriptionRepository::planItems() const
{
    if (!m_planItems)
        throw StateError("LocalSubscriptionRepository: planItems is used before initialisation");
    return *m_planItems;
}

OrgSubscriptionDataAccess& LocalSubscriptionRepository::orgSubscriptions() const
{
    if (!m_orgSubscriptions)
        throw StateError("LocalSubscriptionRepository: orgSubscriptions is used before initialisation");
    return *m_orgSubscriptions;
}

Future<std::vector<Plan>> LocalSubscriptionRepository::getPlans()
{
    return plans().getAll();
}

Future<std::optional<OrgSubscription>> LocalSubscriptionRepository::getOrgSubscription(QString orgUid)
{
    return orgSubscriptions().selectByOrgUid(std::move(orgUid));
}

// Goes from the dependent table to the one depended on: subscriptions name plan items, and plan
// items belong to plans. Keep this order when a table is added.
Future<void> LocalSubscriptionRepository::emptyTables()
{
    Future<void> subscriptions = orgSubscriptions().recreate();
    co_await subscriptions;
    Future<void> items = planItems().recreate();
    co_await items;
    Future<void> catalogue = plans().recreate();
    co_await catalogue;
}

Future<void> LocalSubscriptionRepository::onInitialize()
{
    database::DatabaseService& service = m_database();
    Future<void> open = service.initialize();
    // The data accesses below are built on the service's connection, so the database must have
    // finished opening.
    co_await open;
    if (m_plans || m_planItems)
        throw StateError("LocalSubscriptionRepository: the data accesses are already assigned");
    m_plans = std::make_unique<PlanDataAccess>(service.appConnection());
    m_planItems = std::make_unique<PlanItemDataAccess>(service.appConnection());
    m_orgSubscriptions = std::make_unique<OrgSubscriptionDataAccess>(service.appConnection());
}

RemoteSubscriptionRepository::RemoteSubscriptionRepository(std::function<supabase::SupabaseService&()> backend)
    : Initializer("RemoteSubscriptionRepository"), m_backend(std::move(backend))
{
    requirePorts("RemoteSubscriptionRepository", {{"backend", bool(m_backend)}});
}

Future<void> RemoteSubscriptionRepository::onInitialize()
{
    Future<void> started = m_backend().initialize();
    co_await started;
}

Future<std::vector<Plan>> RemoteSubscriptionRepository::getPlans(std::optional<QDateTime> since)
{
    supabase::SupabaseService& backend = m_backend();
    // Awaited here as well as in onInitialize, so the config client is not requested from a
    // backend that is still starting.
    Future<void> started = backend.initialize();
    co_await started;
    supabase::QueryBuilder query = backend.config().from("plans");
    query.select("*, plan_item(*)");
    // Inclusive, so the row that supplied the newest local time is sent again; applying it twice
    // is harmless to the result because a stored plan is updated and not inserted a second time.
    if (since) {
        const std::string t = backendrows::filterTime(*since);
        query.orWhere({{"created_at", "gte", t}, {"updated_at", "gte", t}});
    }
    Future<json> answer = query.execute();
    json rows = co_await answer;
    std::vector<Plan> plans;
    for (const QJsonObject& row : backendrows::toObjects(rows))
        plans.push_back(Plan::fromJson(row));
    co_return plans;
}

Future<std::vector<QJsonObject>> RemoteSubscriptionRepository::getPlanDeleteEvents(std::optional<QDateTime> since)
{
    // Exclusive, unlike getPlans: with since at 10:00, a plan changed at 10:00 is fetched again
    // but a deletion recorded at 10:00 is not.
    return remote_reference::deleteEvents(m_backend(), "config.plans", since, false);
}

Future<std::vector<OrgSubscription>> RemoteSubscriptionRepository::getOrgSubscriptions(std::optional<QDateTime> since)
{
    // Subscriptions live in the public schema, while plans are read from config.
    Future<supabase::PostgrestClient> handle = backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("org_subscription");
    query.select("*");
    // Without a time the condition is left off and the whole table the backend returns is read, as
    // on a first sync.
    if (since) {
        const std::string t = backendrows::filterTime(*since);
        query.orWhere({{"created_at", "gte", t}, {"updated_at", "gte", t}});
    }
    Future<json> answer = query.execute();
    json rows = co_await answer;
    std::vector<OrgSubscription> subscriptions;
    for (const QJsonObject& row : backendrows::toObjects(rows))
        subscriptions.push_back(OrgSubscription::fromJson(row));
    co_return subscriptions;
}

// Takes no time limit, so the workspace's subscriptions are fetched in full whatever is stored
// locally.
Future<std::vector<OrgSubscription>> RemoteSubscriptionRepository::getOrgSubscriptionsOf(QString orgUid)
{
    Future<supabase::PostgrestClient> handle = backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("org_subscription");
    query.select("*").eq("org_uid", orgUid.toStdString());
    Future<json> answer = query.execute();
    json rows = co_await answer;
    std::vector<OrgSubscription> subscriptions;
    for (const QJsonObject& row : backendrows::toObjects(rows))
        subscriptions.push_back(OrgSubscription::fromJson(row));
    co_return subscriptions;
}

Future<std::vector<QJsonObject>> RemoteSubscriptionRepository::getOrgSubscriptionDeleteEvents(std::optional<QDateTime> since)
{
    return remote_reference::deleteEvents(m_backend(), "public.org_subscription", since, false);
}

SubscriptionRepository::SubscriptionRepository(ReferenceStores stores) : Wipe("SubscriptionRepository")
{
    // Has to come before the two moves below, which empty the callables it tests.
    requirePorts("SubscriptionRepository", {{"database", bool(stores.database)}, {"backend", bool(stores.backend)}});
    m_local = std::make_unique<LocalSubscriptionRepository>(std::move(stores.database));
    m_remote = std::make_unique<RemoteSubscriptionRepository>(std::move(stores.backend));
}

SubscriptionRepository::~SubscriptionRepository() = default;

Future<void> SubscriptionRepository::onInitialize()
{
    // Started without waiting, so local reads become available even while the backend is slow or
    // unreachable. locked() waits for it before a pull.
    async::detach(m_remote->initialize(), "RemoteSubscriptionRepository start");
    Future<void> started = m_local->initialize();
    co_await started;
}

Future<void> SubscriptionRepository::onWipe()
{
    // A wipe may come before the normal start, and the table accessors throw until the local
    // repository is initialised.
    Future<void> started = m_local->initialize();
    co_await started;
    Future<void> emptied = m_local->emptyTables();
    co_await emptied;
}

namespace {

// Carries a bool out of a lock run that itself yields no value. The shared pointer is a parameter
// held by the coroutine, so the target stays alive until the write.
Future<void> keep(Future<bool> answer, std::shared_ptr<bool> into)
{
    *into = co_await answer;
}

} // namespace

// The common entrance of the public sync calls. It runs the pull under lock() and, inside that,
// m_syncLock; code already running in a pull must call the pull methods directly and not come back
// through here.
Future<bool> SubscriptionRepository::locked(std::function<Future<bool>()> pull)
{
    Future<void> started = m_remote->initialize();
    // Done before the locks are taken, so a slow backend start does not hold up others that need
    // them.
    co_await started;
    auto result = std::make_shared<bool>(false);
    Future<void> done = lock().run([this, pull = std::move(pull), result]() -> Future<void> {
        return keep(m_syncLock.run(pull), result);
    });
    co_await done;
    co_return *result;
}

Future<bool> SubscriptionRepository::syncPlans()
{
    return locked([this] { return pullPlans(); });
}

Future<bool> SubscriptionRepository::sync()
{
    return locked([this] { return syncBoth(); });
}

// Both pulls run whatever the first one answers. If plans fail and give false while subscriptions
// bring rows, the result is true.
Future<bool> SubscriptionRepository::syncBoth()
{
    Future<bool> plans = pullPlans();
    const bool plansChanged = co_await plans;
    Future<bool> subscriptions = pullSubscriptions();
    const bool subscriptionsChanged = co_await subscriptions;
    co_return plansChanged || subscriptionsChanged;
}

Future<bool> SubscriptionRepository::syncOrganisation(QString orgUid)
{
    // The identifier is captured by copy, because the pull may start long after this call has
    // returned.
    return locked([this, orgUid] { return pullOrganisation(orgUid); });
}

Future<bool> SubscriptionRepository::pullSubscriptions()
{
    try {
        OrgSubscriptionDataAccess& table = m_local->orgSubscriptions();
        Future<std::optional<QDateTime>> newest = table.lastUpdatedTimestamp();
        // An empty value leaves the time filter off in both requests below.
        const std::optional<QDateTime> since = co_await newest;
        Future<std::pair<std::vector<OrgSubscription>, std::vector<QJsonObject>>> both =
            async::whenBoth(m_remote->getOrgSubscriptions(since), m_remote->getOrgSubscriptionDeleteEvents(since));
        // Nothing is stored until both answers are in, so rows and deletions are applied together.
        auto [fetched, events] = co_await both;
        Future<bool> stored = storeSubscriptions(std::move(fetched), std::move(events));
        co_return co_await stored;
    } catch (const std::exception&) {
        qCWarning(lcReference) << "SubscriptionRepository: Error syncing subscriptions";
    }
    co_return false;
}

// Refreshes one workspace without consulting the local time. It passes no deletion events, so it
// adds and updates rows; removals are left to pullSubscriptions.
Future<bool> SubscriptionRepository::pullOrganisation(QString orgUid)
{
    try {
        Future<std::vector<OrgSubscription>> fetching = m_remote->getOrgSubscriptionsOf(orgUid);
        std::vector<OrgSubscription> fetched = co_await fetching;
        Future<bool> stored = storeSubscriptions(std::move(fetched), {});
        co_return co_await stored;
    } catch (const std::exception&) {
        qCWarning(lcReference) << "SubscriptionRepository: Error syncing the subscription of a workspace";
    }
    co_return false;
}

Future<bool> SubscriptionRepository::storeSubscriptions(std::vector<OrgSubscription> fetched, std::vector<QJsonObject> events)
{
    // Taken now, because both vectors are moved into the transaction below.
    const bool any = !fetched.empty() || !events.empty();
    Future<std::optional<bool>> checking = checkPlanItems(fetched);
    // Runs before the transaction opens, since it may pull plans, which uses a transaction of its
    // own. An exception here leaves the subscriptions unstored.
    const std::optional<bool> replanned = co_await checking;
    OrgSubscriptionDataAccess& table = m_local->orgSubscriptions();
    Future<void> applied = table.transaction([&table, fetched = std::move(fetched), events = std::move(events)](auto&) {
        return applySubscriptions(table, fetched, events);
    });
    co_await applied;
    co_return any || replanned.value_or(false);
}

// Makes sure a subscription's plan item is present before the subscription is written. An empty
// result means that no pull was needed. The vector is a reference into the caller's coroutine,
// which waits for this one and so keeps it alive.
Future<std::optional<bool>> SubscriptionRepository::checkPlanItems(const std::vector<OrgSubscription>& fetched)
{
    PlanItemDataAccess& items = m_local->planItems();
    for (const OrgSubscription& subscription : fetched) {
        Future<std::optional<PlanItem>> read = items.select(subscription.planItemId);
        if (co_await read)
            continue;
        // The item came after the plans were last pulled.
        Future<bool> replanning = pullPlans();
        const bool replanned = co_await replanning;
        // The item is looked up again, because a failed pull gives false just like one that
        // brought nothing; the table decides, not that answer.
        Future<std::optional<PlanItem>> again = items.select(subscription.planItemId);
        if (!co_await again)
            throw StateError("Failed to sync plan item " + subscription.planItemId.toStdString());
        co_return replanned;
    }
    co_return std::nullopt;
}

// Rows and events are taken by value so the coroutine owns them while it waits on the table. Rows
// are written first, which lets the deletions be compared with the newest stored state.
Future<void> SubscriptionRepository::applySubscriptions(OrgSubscriptionDataAccess& table, std::vector<OrgSubscription> fetched,
                                                        std::vector<QJsonObject> events)
{
    for (const OrgSubscription& subscription : fetched) {
        Future<bool> known = table.hasOrganisation(subscription.orgUid);
        // A subscription whose workspace is not stored locally is skipped and not treated as an
        // error, so the remaining rows still go in.
        if (!co_await known) {
            qCInfo(lcReference).noquote() << "SubscriptionRepository: Skipping subscription" << subscription.uid
                                          << "- organization" << subscription.orgUid << "not found locally";
            continue;
        }
        Future<void> written = table.upsert(subscription);
        co_await written;
    }
    for (const QJsonObject& event : events) {
        const reference_pull::Deletion deletion = reference_pull::strictDeletion(event, "a subscription");
        Future<std::optional<OrgSubscription>> read = table.select(deletion.record);
        const std::optional<OrgSubscription> stored = co_await read;
        // An event older than the stored row's last change is ignored, as the row was written
        // again after that deletion. With a deletion at 100, a row changed at 120 stays, while one
        // changed at 100 or 90 is removed.
        if (!stored || deletion.deletedAt < changedAtSeconds(stored->createdAt, stored->updatedAt))
            continue;
        Future<int> removed = table.deleteByPrimaryKey(stored->uid);
        co_await removed;
    }
}

// Contains the failure of a plan pull, so that syncBoth can go on to subscriptions and
// checkPlanItems can make its own second lookup.
Future<bool> SubscriptionRepository::pullPlans()
{
    try {
        Future<bool> pulled = pullPlansOnce();
        co_return co_await pulled;
    } catch (const std::exception&) {
        // The error's text may carry backend rows; the line names the step only.
        qCWarning(lcReference) << "SubscriptionRepository: Error syncing plans";
    }
    co_return false;
}

Future<bool> SubscriptionRepository::pullPlansOnce()
{
    PlanDataAccess& plans = m_local->plans();
    PlanItemDataAccess& items = m_local->planItems();
    Future<std::optional<QDateTime>> newest = plans.lastUpdatedTimestamp();
    // The time comes from the plans table alone; items have no time of their own here and arrive
    // embedded in their plan.
    const std::optional<QDateTime> since = co_await newest;
    Future<std::pair<std::vector<Plan>, std::vector<QJsonObject>>> both =
        async::whenBoth(m_remote->getPlans(since), m_remote->getPlanDeleteEvents(since));
    auto [fetched, events] = co_await both;
    // Evaluated before the vectors are moved into the lambda.
    const bool any = !fetched.empty() || !events.empty();
    // Plans and items are changed in the same transaction. The data accesses are captured by
    // reference, which holds because m_local owns them and this method waits for the end.
    Future<void> applied =
        plans.transaction([&plans, &items, fetched = std::move(fetched), events = std::move(events)](auto&) {
            return applyPlans(plans, items, fetched, events);
        });
    co_await applied;
    co_return any;
}

Future<void> SubscriptionRepository::applyPlans(PlanDataAccess& plans, PlanItemDataAccess& items, std::vector<Plan> fetched,
                                                std::vector<QJsonObject> events)
{
    for (const Plan& plan : fetched) {
        Future<std::optional<Plan>> read = plans.select(plan.id);
        const std::optional<Plan> stored = co_await read;
        // Collects item ids that the backend no longer lists. If a, b and c are stored and b, c
        // and d arrive, a is left over while d is added. For a new plan it stays empty.
        std::set<QString> leftOver;
        if (!stored) {
            // The plan row goes in before its items, which belong to it.
            Future<int64_t> inserted = plans.insert(plan);
            co_await inserted;
        } else {
            Future<int> updated = plans.update(plan);
            co_await updated;
            Future<std::vector<PlanItem>> held = items.getByPlanId(plan.id);
            for (const PlanItem& item : co_await held)
                leftOver.insert(item.id);
        }
        for (const PlanItem& item : plan.planItem) {
            Future<void> written = items.upsert(item);
            co_await written;
            // Erasing an id that was not stored, as for a newly added item, does nothing.
            leftOver.erase(item.id);
        }
        for (const QString& id : leftOver) {
            // Removing an item that a stored subscription names would leave that subscription
            // pointing at nothing, so it is kept although its plan dropped it.
            Future<bool> named = items.isNamedBySubscription(id);
            if (co_await named) {
                qCInfo(lcReference) << "SubscriptionRepository: keeping plan item" << id
                                    << "that a stored subscription names; its plan no longer lists it";
                continue;
            }
            Future<int> removed = items.deleteByPrimaryKey(id);
            co_await removed;
        }
    }
    for (const QJsonObject& event : events) {
        const reference_pull::Deletion deletion = reference_pull::strictDeletion(event, "a plan");
        Future<std::optional<Plan>> read = plans.select(deletion.record);
        const std::optional<Plan> stored = co_await read;
        // The same rule as for subscriptions: a deletion at exactly the time of the last change
        // still counts, an earlier one does not. An unknown plan needs no work.
        if (!stored || deletion.deletedAt < changedAtSeconds(stored->createdAt, stored->updatedAt))
            continue;
        // Checked after the time rule, so the message below is logged just for plans that would
        // otherwise be deleted.
        Future<bool> named = plans.isNamedBySubscription(stored->id);
        if (co_await named) {
            qCInfo(lcReference) << "SubscriptionRepository: keeping deleted plan" << stored->id
                                << "that a stored subscription names";
            continue;
        }
        Future<int> removed = plans.deleteByPrimaryKey(stored->id);
        co_await removed;
    }
}

} // namespace pellum::reference
