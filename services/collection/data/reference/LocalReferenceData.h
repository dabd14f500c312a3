#pragma once

#include "core/async/Future.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/CurrencyLookup.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

namespace pellum::database {
class Connection;
}

namespace pellum::collection {

//! \brief The units and currencies of the workspace's reference data as the local
//! `units` and `currencies` tables hold them, read into memory so editors can look them
//! up at once. Until the first read finishes the lookups find nothing.
class LocalReferenceData : public UnitsLookup,
                           public CurrencyLookup,
                           public std::enable_shared_from_this<LocalReferenceData>
{
public:
    //! A country, its currency's code and that currency's symbol (may be empty).
    struct CountryCurrency
    {
        QString country;
        QString currency;
        QString symbol;
    };

    //! Reads both tables from \a connection, in their stored order, and replaces what the
    //! lookups answer from.
    Future<void> load(database::Connection& connection);
    void replace(std::vector<Unit> units, std::vector<CountryCurrency> currencies);

    std::optional<Unit> getUnit(const QString& id) const override;
    std::vector<Unit> getUnitsByType(const QString& unitTypeKey) const override;
    std::optional<QString> currencyCodeForCountry(const QString& countryCode) const override;
    std::optional<QString> currencySymbol(const QString& currencyCode) const override;

private:
    std::vector<Unit> m_units;
    std::vector<CountryCurrency> m_currencies;
};

} // namespace pellum::collection
