#include "app/startup/ReferenceWiring.h"

#include "app/startup/AccountsWiring.h"
#include "core/async/Async.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/reference/service/CatalogueLookups.h"
#include "services/reference/service/UnitsService.h"

namespace pellum::app {

ReferenceWiring::ReferenceWiring(AccountsWiring& accounts)
{
    const reference::ReferenceStores stores{accounts.environment().database, accounts.environment().backend};
    reference::ReferenceWorkspaces workspaces;
    workspaces.initialize = [&accounts] { return accounts.workspaces().initialize(); };
    workspaces.hasCurrent = [&accounts] { return accounts.workspaces().hasCurrentOrganisation(); };
    workspaces.setAwaitedCallback = [&accounts](const std::string& name, std::function<Future<void>()> action) {
        accounts.workspaces().setCallback(name, std::move(action), true);
    };
    m_units = std::make_unique<reference::UnitsService>(reference::UnitsService::Dependencies{stores, std::move(workspaces)});
    m_currencies = std::make_unique<reference::CurrencyService>(stores);
    m_unitsCatalogue = std::make_shared<reference::UnitsCatalogue>(*m_units);
    m_currencyCatalogue = std::make_shared<reference::CurrencyCatalogue>(*m_currencies);
}

ReferenceWiring::~ReferenceWiring() = default;

std::shared_ptr<collection::UnitsDirectory> ReferenceWiring::unitsDirectory() const
{
    return m_unitsCatalogue;
}

std::shared_ptr<collection::CurrencyDirectory> ReferenceWiring::currencyDirectory() const
{
    return m_currencyCatalogue;
}

std::shared_ptr<const collection::CurrencyLookup> ReferenceWiring::currencyLookup() const
{
    return m_currencyCatalogue;
}

Future<void> ReferenceWiring::started()
{
    std::vector<Future<void>> starts;
    starts.push_back(m_units->initialize());
    starts.push_back(m_currencies->initialize());
    return async::whenAll(std::move(starts));
}

} // namespace pellum::app
