/*
 * Adapts the unit and currency services to the interfaces of the collection side. Lookups are
 * answered with copies from the lists the services hold in memory, and the pulls drop the
 * services' answer whether anything changed.
 */
#include "services/reference/service/CatalogueLookups.h"

#include "services/reference/service/UnitsService.h"

namespace pellum::reference {

namespace {

// Leaves out the conversion factor and both times.
collection::Unit shown(const Unit& unit)
{
    return {unit.id, unit.unitTypeKey, unit.label, unit.symbol};
}

// The future is taken by value so that the coroutine owns it while it waits.
Future<void> finished(Future<bool> pull)
{
    co_await pull;
}

} // namespace

std::optional<collection::Unit> UnitsCatalogue::getUnit(const QString& id) const
{
    const std::optional<Unit> found = m_units.getUnit(id);
    return found ? std::optional<collection::Unit>(shown(*found)) : std::nullopt;
}

std::vector<collection::Unit> UnitsCatalogue::getUnitsByType(const QString& unitTypeKey) const
{
    std::vector<collection::Unit> out;
    for (const Unit& unit : m_units.getUnitsByType(unitTypeKey))
        out.push_back(shown(unit));
    return out;
}

Future<void> UnitsCatalogue::sync()
{
    return finished(m_units.sync());
}

bool CurrencyCatalogue::hasCurrency(const QString& code) const
{
    // The match is exact, unlike in currencySymbol: "eur" is not found where the list has "EUR".
    return m_currencies.getByCode(code).has_value();
}

Future<void> CurrencyCatalogue::sync()
{
    return finished(m_currencies.sync());
}

std::optional<QString> CurrencyCatalogue::currencyCodeForCountry(const QString& countryCode) const
{
    const std::optional<CurrencyInfo> found = m_currencies.getByCountryCode(countryCode);
    return found ? std::optional<QString>(found->currencyCode) : std::nullopt;
}

std::optional<QString> CurrencyCatalogue::currencySymbol(const QString& currencyCode) const
{
    const QString wanted = currencyCode.trimmed().toUpper();
    // An entry with a blank symbol is passed over, so a later entry of the same currency can still
    // supply one; " eur " finds "EUR".
    for (const CurrencyInfo& entry : m_currencies.currencies())
        if (entry.currencyCode.toUpper() == wanted && !entry.currencySymbol.trimmed().isEmpty())
            return entry.currencySymbol.trimmed();
    return std::nullopt;
}

} // namespace pellum::reference
