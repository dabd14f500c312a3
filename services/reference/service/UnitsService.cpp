/*
 * Holds two catalogues in memory, units and currencies, which are loaded from local tables and
 * answer lookups without waiting. Both start alike: bring up the repository, reload, then pull, in
 * the background if the reload found rows and awaited if not. After a pull that changed something
 * the lists are reloaded before the listeners are told; for units the repository's callback does
 * that reload, for currencies sync does it itself.
 */
#include "services/reference/service/UnitsService.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"

namespace pellum::reference {

UnitsService::UnitsService(Dependencies dependencies)
    : Initializer("UnitsService"), m_workspaces(std::move(dependencies.workspaces)),
      m_repository(std::move(dependencies.stores), [this] { return refreshData(); })
{
    // currentUid and allUids are not checked, as nothing in this class calls them.
    requirePorts("UnitsService", {{"workspaces.initialize", bool(m_workspaces.initialize)},
                                  {"workspaces.hasCurrent", bool(m_workspaces.hasCurrent)},
                                  {"workspaces.setAwaitedCallback", bool(m_workspaces.setAwaitedCallback)}});
}

Future<void> UnitsService::onInitialize()
{
    std::vector<Future<void>> starts;
    starts.push_back(m_workspaces.initialize());
    starts.push_back(m_repository.initialize());
    Future<void> started = async::whenAll(std::move(starts));
    co_await started;
    // The catalogue is the same for every workspace: a switch reloads, it does not pull.
    m_workspaces.setAwaitedCallback("units_service", [this] { return refreshData(); });
    // The callback above is already registered when this throws, so a workspace set later still
    // reloads the lists.
    if (!m_workspaces.hasCurrent())
        throw StateError("Current Organisation must be selected to initialize UnitsService.");
    Future<void> reloaded = refreshData();
    co_await reloaded;
    // Listeners hear of the stored lists first; a pull that changes them tells them again.
    Future<void> told = callListeners();
    co_await told;
    if (!m_units.empty()) {
        async::detach(sync(), "UnitsService sync");
        co_return;
    }
    Future<bool> pulled = sync();
    co_await pulled;
}

Future<bool> UnitsService::sync()
{
    // The repository reloads the lists (its change callback) before answering true.
    Future<bool> pulled = m_repository.sync();
    const bool changed = co_await pulled;
    if (changed) {
        Future<void> told = callListeners();
        co_await told;
    }
    co_return changed;
}

Future<void> UnitsService::refreshData()
{
    return m_reloadLock.run([this] { return reload(); });
}

Future<void> UnitsService::reload()
{
    // Both tables are read into locals before either list is replaced. The two moves have no
    // suspension between them, so a lookup sees the old pair or the new pair, and a failed read
    // leaves both lists as they were.
    Future<std::vector<UnitType>> types = m_repository.local().getUnitTypes();
    std::vector<UnitType> readTypes = co_await types;
    Future<std::vector<Unit>> units = m_repository.local().getUnits();
    std::vector<Unit> readUnits = co_await units;
    m_unitTypes = std::move(readTypes);
    m_units = std::move(readUnits);
}

std::optional<Unit> UnitsService::getUnit(const QString& id) const
{
    // A linear search that returns a copy, which stays valid when a reload replaces the list.
    for (const Unit& unit : m_units)
        if (unit.id == id)
            return unit;
    return std::nullopt;
}

std::vector<Unit> UnitsService::getUnitsByType(const QString& unitTypeKey) const
{
    std::vector<Unit> out;
    for (const Unit& unit : m_units)
        if (unit.unitTypeKey == unitTypeKey)
            out.push_back(unit);
    return out;
}

CurrencyService::CurrencyService(ReferenceStores stores)
    : Initializer("CurrencyService"), m_repository(std::move(stores))
{
}

Future<void> CurrencyService::onInitialize()
{
    Future<void> started = m_repository.initialize();
    co_await started;
    // Unlike the unit service, this start tells no listeners of the stored list; they are called
    // only after a pull that changed something.
    Future<void> reloaded = refreshData();
    co_await reloaded;
    if (!m_currencies.empty()) {
        async::detach(sync(), "CurrencyService sync");
        co_return;
    }
    Future<bool> pulled = sync();
    co_await pulled;
}

Future<bool> CurrencyService::sync()
{
    Future<bool> pulled = m_repository.sync();
    const bool changed = co_await pulled;
    if (changed) {
        Future<void> reloaded = refreshData();
        co_await reloaded;
        Future<void> told = callListeners();
        co_await told;
    }
    co_return changed;
}

Future<void> CurrencyService::refreshData()
{
    return m_reloadLock.run([this] { return reload(); });
}

Future<void> CurrencyService::reload()
{
    Future<std::vector<CurrencyInfo>> read = m_repository.local().getCurrencies();
    // Assigned only once the read has succeeded, so a failure keeps the old list.
    m_currencies = co_await read;
}

std::optional<CurrencyInfo> CurrencyService::getByCode(const QString& currencyCode) const
{
    for (const CurrencyInfo& currency : m_currencies)
        if (currency.currencyCode == currencyCode)
            return currency;
    return std::nullopt;
}

std::optional<CurrencyInfo> CurrencyService::getByCountryCode(const QString& countryCode) const
{
    // " no " becomes "NO". The field compared below is code, the entry's country, while getByCode
    // compares currencyCode.
    const QString wanted = countryCode.trimmed().toUpper();
    for (const CurrencyInfo& currency : m_currencies)
        if (currency.code.toUpper() == wanted)
            return currency;
    return std::nullopt;
}

} // namespace pellum::reference
