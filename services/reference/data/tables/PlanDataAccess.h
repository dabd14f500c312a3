#pragma once

#include "services/database/data/TableDataAccess.h"
#include "services/reference/models/Plan.h"

#include <QtCore/QDateTime>

#include <optional>
#include <vector>

namespace pellum::reference {

//! \brief The local table "plans", keyed by the plan's id; rows read back without items.
class PlanDataAccess : public database::TableDataAccess<Plan>
{
public:
    explicit PlanDataAccess(database::ConnectionProvider connection);

    //! The later of the newest created_at and updated_at (whole seconds); none when the
    //! table is empty.
    Future<std::optional<QDateTime>> lastUpdatedTimestamp();
    //! Whether a stored workspace subscription runs on one of the plan's items.
    Future<bool> isNamedBySubscription(QString planId);

protected:
    Plan domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const Plan& object) const override;
    database::ChangeSet domainToUpdateCompanion(const Plan& object) const override;
    database::Value extractPrimaryKey(const Plan& object) const override { return object.id; }
};

//! \brief The local table "plan_items", keyed by the item's id; deleting a plan deletes
//! its items (the foreign key cascades).
class PlanItemDataAccess : public database::TableDataAccess<PlanItem>
{
public:
    explicit PlanItemDataAccess(database::ConnectionProvider connection);

    //! The items of one plan, in no particular order.
    Future<std::vector<PlanItem>> getByPlanId(QString planId);
    //! Whether a stored workspace subscription runs on the item.
    Future<bool> isNamedBySubscription(QString itemId);

protected:
    PlanItem domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const PlanItem& object) const override;
    database::ChangeSet domainToUpdateCompanion(const PlanItem& object) const override;
    database::Value extractPrimaryKey(const PlanItem& object) const override { return object.id; }
};

} // namespace pellum::reference
