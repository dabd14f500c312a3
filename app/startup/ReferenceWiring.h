#pragma once

#include "core/async/Future.h"
#include "core/lifecycle/RetiringSlot.h"

#include <functional>
#include <memory>

namespace pellum::collection {
class CurrencyDirectory;
class CurrencyLookup;
class UnitsDirectory;
} // namespace pellum::collection

namespace pellum::reference {
class CurrencyCatalogue;
class CurrencyService;
class SubscriptionService;
class UnitsCatalogue;
class UnitsService;
} // namespace pellum::reference

namespace pellum::app {

class AccountsWiring;

//! \brief The reference data: the units and currency services, built once and kept for the
//! whole run (they are the same for every workspace and no sign-out or workspace switch
//! wipes them), the collection model's views of them, and the subscription service, which a
//! sign-out wipes and replaces (held in a retiring slot).
class ReferenceWiring
{
public:
    //! The services keep their tables in the database and read the backend of \a accounts,
    //! and the units service follows its workspace service; \a accounts outlives this.
    explicit ReferenceWiring(AccountsWiring& accounts);
    ~ReferenceWiring();
    ReferenceWiring(const ReferenceWiring&) = delete;
    ReferenceWiring& operator=(const ReferenceWiring&) = delete;

    reference::UnitsService& units() { return *m_units; }
    reference::CurrencyService& currencies() { return *m_currencies; }
    //! The current subscription service, built on first use.
    reference::SubscriptionService& subscriptions();
    std::function<reference::SubscriptionService&()> subscriptionsAccess();
    //! The units a number field offers and keeps, and the record resolver's units.
    std::shared_ptr<collection::UnitsDirectory> unitsDirectory() const;
    //! The currency codes the record resolver checks and pulls.
    std::shared_ptr<collection::CurrencyDirectory> currencyDirectory() const;
    //! The workspace country's currency and the symbols prices show.
    std::shared_ptr<const collection::CurrencyLookup> currencyLookup() const;
    //! Both services' start, which collection sync waits for.
    Future<void> started();

private:
    std::unique_ptr<reference::UnitsService> m_units;
    std::unique_ptr<reference::CurrencyService> m_currencies;
    std::shared_ptr<reference::UnitsCatalogue> m_unitsCatalogue;
    std::shared_ptr<reference::CurrencyCatalogue> m_currencyCatalogue;
    lifecycle::RetiringSlot<reference::SubscriptionService> m_subscriptions;
};

} // namespace pellum::app
