#pragma once

#include "services/collection/data/repository/RecordResolver.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/CurrencyLookup.h"

namespace pellum::reference {

class CurrencyService;
class UnitsService;

//! \brief The unit catalogue as the collection model reads it: the units a number field
//! offers and keeps, and the record resolver's check and pull.
class UnitsCatalogue final : public collection::UnitsDirectory
{
public:
    //! \a units outlives this.
    explicit UnitsCatalogue(UnitsService& units) : m_units(units) {}

    std::optional<collection::Unit> getUnit(const QString& id) const override;
    std::vector<collection::Unit> getUnitsByType(const QString& unitTypeKey) const override;
    //! The service's pull, with the reload of its lists.
    Future<void> sync() override;

private:
    UnitsService& m_units;
};

//! \brief The currency catalogue as the collection model reads it: the price editor's
//! currency of the workspace's country and the symbols prices show, the check of a currency
//! code (exact) by the record resolver and by the model's prices, and the resolver's pull.
class CurrencyCatalogue final : public collection::CurrencyDirectory, public collection::CurrencyLookup
{
public:
    //! \a currencies outlives this.
    explicit CurrencyCatalogue(CurrencyService& currencies) : m_currencies(currencies) {}

    bool hasCurrency(const QString& code) const override;
    Future<void> sync() override;
    std::optional<QString> currencyCodeForCountry(const QString& countryCode) const override;
    std::optional<QString> currencySymbol(const QString& currencyCode) const override;

private:
    CurrencyService& m_currencies;
};

} // namespace pellum::reference
