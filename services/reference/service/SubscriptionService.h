#pragma once

#include "core/async/SequentialLock.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Syncable.h"
#include "core/lifecycle/Wipe.h"
#include "services/reference/data/repository/SubscriptionRepository.h"
#include "services/reference/service/UnitsService.h"

#include <functional>
#include <optional>
#include <vector>

namespace pellum::reference {

//! \brief The current workspace's subscription, the plan item it runs on and the stored
//! plans, kept loaded from the local store and pulled from the backend.
//!
//! Started with the user-related services and wiped at sign-out, never by a workspace
//! switch: the "subscription_service" workspace callback reloads it for the new workspace.
//! When the current workspace holds no stored subscription, a pull also fetches that
//! workspace's rows, so a workspace joined after its row was written still gets it. The
//! program holds it in a retiring slot; `reset` retires it through its port.
class SubscriptionService : public lifecycle::Wipe, public lifecycle::Syncable, public lifecycle::Reset
{
public:
    struct Dependencies
    {
        ReferenceStores stores;
        //! `currentUid` is required here.
        ReferenceWorkspaces workspaces;
        std::function<void(const SubscriptionService*)> retire;
    };

    //! Required parts left unset fail the construction.
    explicit SubscriptionService(Dependencies dependencies);

    const std::optional<OrgSubscription>& currentSubscription() const { return m_currentSubscription; }
    const std::optional<PlanItem>& currentPlanItem() const { return m_currentPlanItem; }
    //! Every stored plan (without items), in id order.
    const std::vector<Plan>& allPlans() const { return m_allPlans; }

    //! Pulls plans and subscriptions; after a pull that changed something, reloads (a
    //! failed reload is logged). Never fails: a failed pull answers false.
    Future<bool> sync() override;
    //! Reloads; a failure reaches the caller.
    Future<void> refresh();
    void reset() override;

    SubscriptionRepository& repository() { return m_repository; }

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    Future<bool> pull();
    Future<void> refreshData();
    Future<void> reload();

    ReferenceWorkspaces m_workspaces;
    std::function<void(const SubscriptionService*)> m_retire;
    SubscriptionRepository m_repository;
    std::optional<OrgSubscription> m_currentSubscription;
    std::optional<PlanItem> m_currentPlanItem;
    std::vector<Plan> m_allPlans;
    SequentialLock<void> m_refreshLock;
};

} // namespace pellum::reference
