#pragma once

#include "core/async/SequentialLock.h"
#include "core/lifecycle/Initializer.h"
#include "services/reference/data/repository/UnitsRepository.h"
#include "services/reference/data/tables/PlanDataAccess.h"

#include <QtCore/QJsonObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::reference {

//! \brief The local tables of the plan store. `initialize` waits for the database service
//! and binds the data accesses once; using them before fails with StateError.
class LocalSubscriptionRepository : public lifecycle::Initializer
{
public:
    //! \a database is required: an unset one fails the construction.
    explicit LocalSubscriptionRepository(std::function<database::DatabaseService&()> database);

    PlanDataAccess& plans() const;
    PlanItemDataAccess& planItems() const;
    //! Every stored plan (without items), in id order.
    Future<std::vector<Plan>> getPlans();

protected:
    Future<void> onInitialize() override;

private:
    std::function<database::DatabaseService&()> m_database;
    std::unique_ptr<PlanDataAccess> m_plans;
    std::unique_ptr<PlanItemDataAccess> m_planItems;
};

//! \brief The backend side of the plan catalogue (schema "config"). Holds nothing; nothing
//! is written there.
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

protected:
    Future<void> onInitialize() override;

private:
    std::function<supabase::SupabaseService&()> m_backend;
};

//! \brief The plan store's pull: the plan catalogue with its items, applied in one
//! transaction (one write turn).
//!
//! Items are written by key, so an item the backend moved to another plan is taken over
//! in place instead of failing every later pull. A plan or item that a stored workspace
//! subscription names is kept when the backend no longer has it (the subscription's
//! foreign key would refuse the deletion and roll the whole pull back on every run); the
//! rest of the pull is applied and the kept row is logged. A deletion event is compared
//! with the plan's last change at whole seconds, the precision the local tables keep.
class SubscriptionRepository : public lifecycle::Initializer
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

protected:
    //! Starts the remote part without waiting for it, then waits for the local one.
    Future<void> onInitialize() override;

private:
    Future<bool> pullPlans();
    Future<bool> pullPlansOnce();
    static Future<void> applyPlans(PlanDataAccess& plans, PlanItemDataAccess& items, std::vector<Plan> fetched,
                                   std::vector<QJsonObject> events);

    std::unique_ptr<LocalSubscriptionRepository> m_local;
    std::unique_ptr<RemoteSubscriptionRepository> m_remote;
    SequentialLock<bool> m_syncLock;
};

} // namespace pellum::reference
