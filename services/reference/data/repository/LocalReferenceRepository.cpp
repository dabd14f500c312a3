/*
 * Gives access to the locally stored units and currencies once the database is open. Construction
 * only keeps a callable that yields the database service; onInitialize calls it, waits for the
 * service and then creates the data accesses on its connection. The getters go through the checked
 * accessors, so initialisation has to finish before the first read.
 */
#include "services/reference/data/repository/LocalReferenceRepository.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "services/database/service/DatabaseService.h"

namespace pellum::reference {

LocalUnitsRepository::LocalUnitsRepository(std::function<database::DatabaseService&()> database)
    : Initializer("LocalUnitsRepository"), m_database(std::move(database))
{
    // Tests the member, because the parameter has already been moved from at this point.
    requirePorts("LocalUnitsRepository", {{"database", bool(m_database)}});
}

UnitTypeDataAccess& LocalUnitsRepository::unitTypes() const
{
    if (!m_unitTypes)
        throw StateError("LocalUnitsRepository: unitTypes is used before initialisation");
    return *m_unitTypes;
}

UnitDataAccess& LocalUnitsRepository::units() const
{
    if (!m_units)
        throw StateError("LocalUnitsRepository: units is used before initialisation");
    return *m_units;
}

// Not a coroutine: before initialisation the StateError is thrown at the call itself and not
// delivered through the Future.
Future<std::vector<UnitType>> LocalUnitsRepository::getUnitTypes()
{
    return unitTypes().getAll();
}

Future<std::vector<Unit>> LocalUnitsRepository::getUnits()
{
    return units().getAll();
}

Future<void> LocalUnitsRepository::onInitialize()
{
    database::DatabaseService& service = m_database();
    Future<void> open = service.initialize();
    // The connection is taken from the service only after this wait, when its initialisation has
    // finished.
    co_await open;
    // Accessors hand out references to these objects, so replacing them in a second run would
    // leave earlier callers with dangling references.
    if (m_unitTypes || m_units)
        throw StateError("LocalUnitsRepository: the data accesses are already assigned");
    m_unitTypes = std::make_unique<UnitTypeDataAccess>(service.appConnection());
    m_units = std::make_unique<UnitDataAccess>(service.appConnection());
}

LocalCurrencyRepository::LocalCurrencyRepository(std::function<database::DatabaseService&()> database)
    : Initializer("LocalCurrencyRepository"), m_database(std::move(database))
{
    requirePorts("LocalCurrencyRepository", {{"database", bool(m_database)}});
}

CurrencyDataAccess& LocalCurrencyRepository::currencies() const
{
    if (!m_currencies)
        throw StateError("LocalCurrencyRepository: currencies is used before initialisation");
    return *m_currencies;
}

Future<std::vector<CurrencyInfo>> LocalCurrencyRepository::getCurrencies()
{
    return currencies().getAll();
}

// Like getCurrencies, this needs initialize to have completed and otherwise throws at the call.
Future<std::optional<QDateTime>> LocalCurrencyRepository::lastUpdatedTimestamp()
{
    return currencies().lastUpdatedTimestamp();
}

Future<void> LocalCurrencyRepository::onInitialize()
{
    database::DatabaseService& service = m_database();
    Future<void> open = service.initialize();
    co_await open;
    // Checked after the wait, directly before the assignment, so nothing can be assigned between
    // the check and the lines below.
    if (m_currencies)
        throw StateError("LocalCurrencyRepository: the data access is already assigned");
    m_currencies = std::make_unique<CurrencyDataAccess>(service.appConnection());
}

} // namespace pellum::reference
