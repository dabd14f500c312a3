#pragma once

#include "services/database/data/TableDataAccess.h"
#include "services/reference/models/Unit.h"

#include <QtCore/QDateTime>

#include <optional>
#include <vector>

namespace pellum::reference {

//! \brief The local table "unit_types", keyed by the unit type's key; rows read back
//! without units.
class UnitTypeDataAccess : public database::TableDataAccess<UnitType>
{
public:
    explicit UnitTypeDataAccess(database::ConnectionProvider connection);

    //! The later of the newest created_at and updated_at (whole seconds); none when the
    //! table is empty.
    Future<std::optional<QDateTime>> lastUpdatedTimestamp();

protected:
    UnitType domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const UnitType& object) const override;
    database::ChangeSet domainToUpdateCompanion(const UnitType& object) const override;
    database::Value extractPrimaryKey(const UnitType& object) const override { return object.key; }
};

//! \brief The local table "units", keyed by the unit's id; deleting a unit type deletes
//! its units (the foreign key cascades).
class UnitDataAccess : public database::TableDataAccess<Unit>
{
public:
    explicit UnitDataAccess(database::ConnectionProvider connection);

    //! The units of one type, in no particular order.
    Future<std::vector<Unit>> getByUnitTypeKey(QString key);

protected:
    Unit domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const Unit& object) const override;
    database::ChangeSet domainToUpdateCompanion(const Unit& object) const override;
    database::Value extractPrimaryKey(const Unit& object) const override { return object.id; }
};

} // namespace pellum::reference
