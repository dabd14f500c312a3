/*
 * Answers unit and currency lookups from two in-memory lists. `load` reads the database
 * asynchronously and hands the finished lists to `replace`; the lookups scan them in order, so the
 * first match wins.
 */
#include "services/collection/data/reference/LocalReferenceData.h"

#include "services/database/Connection.h"
#include "services/database/Session.h"

namespace pellum::collection {

Future<void> LocalReferenceData::load(database::Connection& connection)
{
    // Keeps the object alive while the reads are awaited. The object must already be owned by a
    // shared_ptr, else shared_from_this throws. The connection is used again after the first
    // await, so the caller must keep it alive too.
    const std::shared_ptr<LocalReferenceData> self = shared_from_this();
    Future<database::Rows> unitRows = connection.run([](database::Session& session) {
        return session.select(R"(SELECT "id", "unit_type_key", "label", "symbol" FROM "units" ORDER BY rowid)");
    });
    const database::Rows units = co_await unitRows;
    Future<database::Rows> currencyRows = connection.run([](database::Session& session) {
        return session.select(R"(SELECT "code", "currency_code", "currency_symbol" FROM "currencies" ORDER BY "id")");
    });
    const database::Rows currencies = co_await currencyRows;
    std::vector<Unit> readUnits;
    for (const database::Row& row : units) {
        // The symbol starts as unset and is filled only from a non-NULL column, so a missing
        // symbol stays distinct from an empty one.
        Unit unit{row.at(0).toQString(), row.at(1).toQString(), row.at(2).toQString(), std::nullopt};
        if (!row.at(3).isNull())
            unit.symbol = row.at(3).toQString();
        readUnits.push_back(std::move(unit));
    }
    // Countries without a currency code are left out; a missing symbol becomes an empty string.
    std::vector<CountryCurrency> readCurrencies;
    for (const database::Row& row : currencies)
        if (!row.at(1).isNull())
            readCurrencies.push_back({row.at(0).toQString(), row.at(1).toQString(),
                                      row.at(2).isNull() ? QString() : row.at(2).toQString()});
    // Both lists are swapped in only after both reads, so lookups answer from the old pair until
    // then.
    self->replace(std::move(readUnits), std::move(readCurrencies));
}

void LocalReferenceData::replace(std::vector<Unit> units, std::vector<CountryCurrency> currencies)
{
    m_units = std::move(units);
    m_currencies = std::move(currencies);
}

std::optional<Unit> LocalReferenceData::getUnit(const QString& id) const
{
    for (const Unit& unit : m_units)
        if (unit.id == id)
            return unit;
    return std::nullopt;
}

std::vector<Unit> LocalReferenceData::getUnitsByType(const QString& unitTypeKey) const
{
    std::vector<Unit> out;
    for (const Unit& unit : m_units)
        if (unit.unitTypeKey == unitTypeKey)
            out.push_back(unit);
    return out;
}

std::optional<QString> LocalReferenceData::currencyCodeForCountry(const QString& countryCode) const
{
    // The input is trimmed and case is ignored on both sides: " de " finds an entry stored as
    // "DE".
    const QString wanted = countryCode.trimmed().toUpper();
    for (const CountryCurrency& entry : m_currencies)
        if (entry.country.toUpper() == wanted)
            return entry.currency;
    return std::nullopt;
}

std::optional<QString> LocalReferenceData::currencySymbol(const QString& currencyCode) const
{
    // Several countries can share a currency, so entries with a blank symbol are passed over: if
    // the first "EUR" entry has none and the second has "€", the answer is "€".
    const QString wanted = currencyCode.trimmed().toUpper();
    for (const CountryCurrency& entry : m_currencies)
        if (entry.currency.toUpper() == wanted && !entry.symbol.trimmed().isEmpty())
            return entry.symbol.trimmed();
    return std::nullopt;
}

} // namespace pellum::collection
