/*
 * Keeps the current workspace's subscription, its plan item and the stored plans in memory, filled
 * from the local store. A pull goes through the repository and reports whether anything changed;
 * only then does sync reload the members. Start, workspace switches, refresh and sync all reload
 * through refreshData, so they share one lock. A wipe empties the members, then the store, then
 * retires the service.
 */
#include "services/reference/service/SubscriptionService.h"

#include "core/async/Async.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"

#include <algorithm>

namespace pellum::reference {

SubscriptionService::SubscriptionService(Dependencies dependencies)
    : Wipe("SubscriptionService"), m_workspaces(std::move(dependencies.workspaces)),
      m_retire(std::move(dependencies.retire)), m_repository(std::move(dependencies.stores))
{
    // The ports have been moved into members by now, so the members are checked. allUids is not
    // listed because pull manages without it.
    requirePorts("SubscriptionService", {{"workspaces.initialize", bool(m_workspaces.initialize)},
                                         {"workspaces.hasCurrent", bool(m_workspaces.hasCurrent)},
                                         {"workspaces.setAwaitedCallback", bool(m_workspaces.setAwaitedCallback)},
                                         {"workspaces.currentUid", bool(m_workspaces.currentUid)},
                                         {"retire", bool(m_retire)}});
}

Future<void> SubscriptionService::onInitialize()
{
    std::vector<Future<void>> starts;
    starts.push_back(m_workspaces.initialize());
    starts.push_back(m_repository.initialize());
    Future<void> started = async::whenAll(std::move(starts));
    co_await started;
    // Registered before the check for a workspace, so that one chosen later triggers the reload
    // that is left out here.
    m_workspaces.setAwaitedCallback("subscription_service", [this] { return refreshData(); });
    if (!m_workspaces.hasCurrent()) {
        async::detach(sync(), "SubscriptionService sync");
        co_return;
    }
    Future<void> reloaded = refreshData();
    co_await reloaded;
    // With a stored subscription the start does not wait for the pull; without one it does, so
    // that a first start can end with data. sync catches a failed pull, so that does not fail the
    // start.
    if (m_currentSubscription) {
        async::detach(sync(), "SubscriptionService sync");
        co_return;
    }
    Future<bool> pulled = sync();
    co_await pulled;
}

Future<bool> SubscriptionService::sync()
{
    bool changed = false;
    try {
        Future<bool> pulled = pull();
        changed = co_await pulled;
    } catch (const std::exception&) {
        // The repository logs its pulls' failures; this is the backend or store not starting.
        qCWarning(lcReference) << "SubscriptionService: Error syncing";
        co_return false;
    }
    if (changed) {
        try {
            Future<void> reloaded = refreshData();
            co_await reloaded;
        } catch (const std::exception&) {
            // The pull did change something, so the answer stays true although the reload failed.
            qCWarning(lcReference) << "SubscriptionService: Error refreshing data after sync";
        }
    }
    co_return changed;
}

Future<bool> SubscriptionService::pull()
{
    Future<bool> pulled = m_repository.sync();
    bool changed = co_await pulled;
    // A workspace stored after its subscription was written (one joined through an invite,
    // say): the marker has moved past the row, so only a fetch by workspace brings it.
    std::vector<QString> workspaces = m_workspaces.allUids ? m_workspaces.allUids() : std::vector<QString>();
    // allUids may be unset or lack the current workspace; the search keeps that one from being
    // added twice.
    if (const std::optional<QString> current = m_workspaces.currentUid();
        current && std::find(workspaces.begin(), workspaces.end(), *current) == workspaces.end())
        workspaces.push_back(*current);
    for (const QString& workspace : workspaces) {
        Future<std::optional<OrgSubscription>> stored = m_repository.local().getOrgSubscription(workspace);
        if (co_await stored)
            continue;
        Future<bool> fetched = m_repository.syncOrganisation(workspace);
        // The await has to stand left of the ||: with changed first, a true value would skip
        // waiting for the fetch.
        changed = co_await fetched || changed;
    }
    co_return changed;
}

Future<void> SubscriptionService::refresh()
{
    return refreshData();
}

Future<void> SubscriptionService::refreshData()
{
    // reload suspends between its writes, and two of them interleaved could pair one workspace's
    // subscription with another's plan item.
    return m_refreshLock.run([this] { return reload(); });
}

Future<void> SubscriptionService::reload()
{
    const std::optional<QString> current = m_workspaces.currentUid();
    // Without a workspace the members keep what they held.
    if (!current) {
        qCInfo(lcReference) << "SubscriptionService: Skipping refresh - no organization selected";
        co_return;
    }
    LocalSubscriptionRepository& local = m_repository.local();
    Future<std::optional<OrgSubscription>> subscription = local.getOrgSubscription(*current);
    m_currentSubscription = co_await subscription;
    Future<std::vector<Plan>> plans = local.getPlans();
    m_allPlans = co_await plans;
    // Cleared first, so a workspace without a subscription does not keep the previous one's item.
    m_currentPlanItem.reset();
    if (m_currentSubscription) {
        Future<std::optional<PlanItem>> item = local.planItems().select(m_currentSubscription->planItemId);
        m_currentPlanItem = co_await item;
    }
}

Future<void> SubscriptionService::onWipe()
{
    m_currentSubscription.reset();
    m_currentPlanItem.reset();
    m_allPlans.clear();
    Future<bool> wiped = m_repository.wipe();
    co_await wiped;
    // Comes last, as it hands this service to the retire port and no member is used afterwards.
    reset();
}

void SubscriptionService::reset()
{
    m_retire(this);
}

} // namespace pellum::reference
