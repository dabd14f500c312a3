#pragma once

#include "core/async/SequentialLock.h"
#include "core/lifecycle/Initializer.h"
#include "core/lifecycle/Wipe.h"
#include "services/reference/data/repository/UnitsRepository.h"
#include "services/reference/data/tables/OrgSubscriptionDataAccess.h"
#include "services/reference/data/tables/PlanDataAccess.h"

#include <QtCore/QJsonObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::reference {

//! \brief The local tables of the plan and subscription store. `initialize` waits for the database service
//! and binds the data accesses once; using them before fails with StateError.
class LocalSubscriptionRepository : public lifecycle::Initializer
{
public:
    //! \a database is required: an unset one fails the construction.
    explicit LocalSubscriptionRepository(std::function<database::DatabaseService&()> database);

    PlanDataAccess& plans() const;
    PlanItemDataAccess& planItems() const;
    OrgSubscriptionDataAccess& orgSubscriptions() const;
    //! Every stored plan (without items), in id order.
    Future<std::vector<Plan>> getPlans();
    //! The subscription of workspace \a orgUid (OrgSubscriptionDataAccess::selectByOrgUid).
    Future<std::optional<OrgSubscription>> getOrgSubscription(QString orgUid);
    //! Empties org_subscriptions, then plan_items, then plans: the order the foreign keys allow.
    Future<void> emptyTables();

protected:
    Future<void> onInitialize() override;

private:
    std::function<database::DatabaseService&()> m_database;
    std::unique_ptr<PlanDataAccess> m_plans;
    std::unique_ptr<PlanItemDataAccess> m_planItems;
    std::unique_ptr<OrgSubscriptionDataAccess> m_orgSubscriptions;
};

//! \brief The backend side of the plan catalogue (schema "config") and of the workspaces'
//! subscriptions (schema "public"). Holds nothing; nothing is written there.
class RemoteSubscriptionRepository : public lifecycle::Initializer
{
public:
    //! \a backend is required: an unset one fails the construction.
    explicit RemoteSubscriptionRepository(std::function<supabase::SupabaseService&()> backend);

    //! Plans with their items ("*, plan_item(*)"); with \a since only those created or
    //! changed at or after it (or=(created_at.gte.T,updated_at.gte.T)), in the order received.
    Future<std::vector<Plan>> getPlans(std::optional<QDateTime> since);
    //! Deletion events of "config.plans", created after \a since when set.
    Future<std::vector<QJsonObject>> getPlanDeleteEvents(std::optional<QDateTime> since);
    //! Every subscription the user may read; with \a since only those created or changed
    //! at or after it.
    Future<std::vector<OrgSubscription>> getOrgSubscriptions(std::optional<QDateTime> since);
    //! The subscriptions of workspace \a orgUid, whatever their time.
    Future<std::vector<OrgSubscription>> getOrgSubscriptionsOf(QString orgUid);
    //! Deletion events of "public.org_subscription", created after \a since when set.
    Future<std::vector<QJsonObject>> getOrgSubscriptionDeleteEvents(std::optional<QDateTime> since);

protected:
    Future<void> onInitialize() override;

private:
    std::function<supabase::SupabaseService&()> m_backend;
};

//! \brief The plan and subscription store's pulls: the plan catalogue with its items,
//! then the workspaces' subscriptions, each applied in one transaction (one write turn).
//!
//! Items are written by key, so an item the backend moved to another plan is taken over
//! in place instead of failing every later pull. A plan or item that a stored workspace
//! subscription names is kept when the backend no longer has it (the subscription's
//! foreign key would refuse the deletion and roll the whole pull back on every run); the
//! rest of the pull is applied and the kept row is logged. A deletion event is compared
//! with the row's last change at whole seconds, the precision the local tables keep.
//!
//! Before subscriptions are written, the plan items they name are checked after every plan
//! pull (a plan pull that reported a change may still lack an item), and a missing one
//! pulls the plans once more. A subscription whose workspace is not stored yet is skipped;
//! `syncOrganisation` fetches a workspace's rows whatever their time, for one added later.
class SubscriptionRepository : public lifecycle::Wipe
{
public:
    //! Required parts left unset fail the construction.
    explicit SubscriptionRepository(ReferenceStores stores);
    ~SubscriptionRepository() override;

    LocalSubscriptionRepository& local() { return *m_local; }
    RemoteSubscriptionRepository& remote() { return *m_remote; }

    //! Pulls the plan catalogue: true when it received a plan or a deletion event. A
    //! failure is logged ("SubscriptionRepository: Error syncing plans"), leaves the tables
    //! as they were and answers false.
    Future<bool> syncPlans();
    //! The plan pull, then the subscription pull; true when either received anything.
    Future<bool> sync();
    //! The subscriptions of workspace \a orgUid, fetched whatever the marker, checked and
    //! stored like a pull's; true when any came. Failures are logged and answer false.
    Future<bool> syncOrganisation(QString orgUid);

protected:
    //! Starts the remote part without waiting for it, then waits for the local one.
    Future<void> onInitialize() override;
    //! Empties the three tables. Pulls run on the same lock, so none runs during a wipe.
    Future<void> onWipe() override;

private:
    //! \a pull on the wipe lock and, inside it, on the sync lock.
    Future<bool> locked(std::function<Future<bool>()> pull);
    Future<bool> pullPlans();
    Future<bool> pullPlansOnce();
    static Future<void> applyPlans(PlanDataAccess& plans, PlanItemDataAccess& items, std::vector<Plan> fetched,
                                   std::vector<QJsonObject> events);
    Future<bool> syncBoth();
    Future<bool> pullSubscriptions();
    Future<bool> pullOrganisation(QString orgUid);
    //! Stores \a fetched and applies \a events after the plan-item check; true when either
    //! held anything or the check's plan pull reported a change.
    Future<bool> storeSubscriptions(std::vector<OrgSubscription> fetched, std::vector<QJsonObject> events);
    //! Pulls the plans once more when a fetched subscription names an item not stored; the
    //! plan pull's answer then, else none. StateError "Failed to sync plan item <id>" when
    //! the item is still missing.
    Future<std::optional<bool>> checkPlanItems(const std::vector<OrgSubscription>& fetched);
    static Future<void> applySubscriptions(OrgSubscriptionDataAccess& table, std::vector<OrgSubscription> fetched,
                                           std::vector<QJsonObject> events);

    std::unique_ptr<LocalSubscriptionRepository> m_local;
    std::unique_ptr<RemoteSubscriptionRepository> m_remote;
    SequentialLock<bool> m_syncLock;
};

} // namespace pellum::reference
