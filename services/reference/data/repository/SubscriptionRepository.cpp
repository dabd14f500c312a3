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

namespace {

std::int64_t changedAtSeconds(const Plan& plan)
{
    return (plan.updatedAt ? *plan.updatedAt : plan.createdAt).toSecsSinceEpoch();
}

} // namespace

LocalSubscriptionRepository::LocalSubscriptionRepository(std::function<database::DatabaseService&()> database)
    : Initializer("LocalSubscriptionRepository"), m_database(std::move(database))
{
    requirePorts("LocalSubscriptionRepository", {{"database", bool(m_database)}});
}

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

Future<std::vector<Plan>> LocalSubscriptionRepository::getPlans()
{
    return plans().getAll();
}

Future<void> LocalSubscriptionRepository::onInitialize()
{
    database::DatabaseService& service = m_database();
    Future<void> open = service.initialize();
    co_await open;
    if (m_plans || m_planItems)
        throw StateError("LocalSubscriptionRepository: the data accesses are already assigned");
    m_plans = std::make_unique<PlanDataAccess>(service.appConnection());
    m_planItems = std::make_unique<PlanItemDataAccess>(service.appConnection());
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
    Future<void> started = backend.initialize();
    co_await started;
    supabase::QueryBuilder query = backend.config().from("plans");
    query.select("*, plan_item(*)");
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
    return remote_reference::deleteEvents(m_backend(), "config.plans", since, false);
}

SubscriptionRepository::SubscriptionRepository(ReferenceStores stores) : Initializer("SubscriptionRepository")
{
    requirePorts("SubscriptionRepository", {{"database", bool(stores.database)}, {"backend", bool(stores.backend)}});
    m_local = std::make_unique<LocalSubscriptionRepository>(std::move(stores.database));
    m_remote = std::make_unique<RemoteSubscriptionRepository>(std::move(stores.backend));
}

SubscriptionRepository::~SubscriptionRepository() = default;

Future<void> SubscriptionRepository::onInitialize()
{
    async::detach(m_remote->initialize(), "RemoteSubscriptionRepository start");
    Future<void> started = m_local->initialize();
    co_await started;
}

Future<bool> SubscriptionRepository::syncPlans()
{
    Future<void> started = m_remote->initialize();
    co_await started;
    Future<bool> done = m_syncLock.run([this] { return pullPlans(); });
    co_return co_await done;
}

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
    const std::optional<QDateTime> since = co_await newest;
    Future<std::pair<std::vector<Plan>, std::vector<QJsonObject>>> both =
        async::whenBoth(m_remote->getPlans(since), m_remote->getPlanDeleteEvents(since));
    auto [fetched, events] = co_await both;
    const bool any = !fetched.empty() || !events.empty();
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
        std::set<QString> leftOver;
        if (!stored) {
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
            leftOver.erase(item.id);
        }
        for (const QString& id : leftOver) {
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
        const QJsonValue record = event.value(QLatin1String("record"));
        const QJsonValue createdAt = event.value(QLatin1String("created_at"));
        if (!record.isString() || !createdAt.isString())
            throw FormatError("sync_deletions: a plan deletion has no \"record\" or \"created_at\" text");
        const std::int64_t deletedAt = reference_pull::deletedAtSeconds(createdAt.toString());
        Future<std::optional<Plan>> read = plans.select(record.toString());
        const std::optional<Plan> stored = co_await read;
        if (!stored || deletedAt < changedAtSeconds(*stored))
            continue;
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
