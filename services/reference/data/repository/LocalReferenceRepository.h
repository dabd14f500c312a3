#pragma once

#include "core/lifecycle/Initializer.h"
#include "services/reference/data/tables/CurrencyDataAccess.h"
#include "services/reference/data/tables/UnitTypeDataAccess.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::database {
class DatabaseService;
}

namespace pellum::reference {

//! \brief The local tables of the unit catalogue. `initialize` waits for the database
//! service and binds the two data accesses once; using them before fails with StateError.
class LocalUnitsRepository : public lifecycle::Initializer
{
public:
    //! \a database is required: an unset one fails the construction.
    explicit LocalUnitsRepository(std::function<database::DatabaseService&()> database);

    UnitTypeDataAccess& unitTypes() const;
    UnitDataAccess& units() const;
    //! Every unit type (without units), in key order.
    Future<std::vector<UnitType>> getUnitTypes();
    //! Every unit, in id order.
    Future<std::vector<Unit>> getUnits();

protected:
    Future<void> onInitialize() override;

private:
    std::function<database::DatabaseService&()> m_database;
    std::unique_ptr<UnitTypeDataAccess> m_unitTypes;
    std::unique_ptr<UnitDataAccess> m_units;
};

//! \brief The local table of the currency catalogue, bound once by `initialize`.
class LocalCurrencyRepository : public lifecycle::Initializer
{
public:
    //! \a database is required: an unset one fails the construction.
    explicit LocalCurrencyRepository(std::function<database::DatabaseService&()> database);

    CurrencyDataAccess& currencies() const;
    //! Every entry, in id order.
    Future<std::vector<CurrencyInfo>> getCurrencies();
    Future<std::optional<QDateTime>> lastUpdatedTimestamp();

protected:
    Future<void> onInitialize() override;

private:
    std::function<database::DatabaseService&()> m_database;
    std::unique_ptr<CurrencyDataAccess> m_currencies;
};

} // namespace pellum::reference
