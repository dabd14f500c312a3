/*
 * Builds the units and currency services and their catalogues at construction, and leaves the
 * subscription service to a slot that makes it on demand. They get the database and backend from
 * one accounts object; units and subscriptions also reach the workspaces, through lambdas that ask
 * for the service again on each call. Collection code gets the catalogues through shared
 * interfaces, and `started` joins the initialisation of the two fixed services.
 */
#include "app/startup/ReferenceWiring.h"

#include "app/startup/AccountsWiring.h"
#include "core/async/Async.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/reference/service/CatalogueLookups.h"
#include "services/reference/service/SubscriptionService.h"
#include "services/reference/service/UnitsService.h"

namespace pellum::app {

namespace {

//! The workspace service of \a accounts as the reference services reach it: through its
//! current instance, which a sign-out replaces.
reference::ReferenceWorkspaces workspacesOf(AccountsWiring& accounts)
{
    reference::ReferenceWorkspaces workspaces;
    // The lambdas hold the accounts object and not the service: a reference kept from before a
    // sign-out would point at the replaced instance.
    workspaces.initialize = [&accounts] { return accounts.workspaces().initialize(); };
    workspaces.hasCurrent = [&accounts] { return accounts.workspaces().hasCurrentOrganisation(); };
    workspaces.setAwaitedCallback = [&accounts](const std::string& name, std::function<Future<void>()> action) {
        accounts.workspaces().setCallback(name, std::move(action), true);
    };
    workspaces.currentUid = [&accounts]() -> std::optional<QString> {
        auto& service = accounts.workspaces();
        // Checked before it is read, so having no current workspace gives an empty optional.
        return service.hasCurrentOrganisation() ? std::optional<QString>(service.currentOrganisation().uid) : std::nullopt;
    };
    workspaces.allUids = [&accounts] {
        std::vector<QString> uids;
        for (const organisation::Organisation& workspace : accounts.workspaces().organisations())
            uids.push_back(workspace.uid);
        return uids;
    };
    return workspaces;
}

} // namespace

// The factory names `m_subscriptions` while that member is still being initialised, which works
// because it runs only at the first use.
ReferenceWiring::ReferenceWiring(AccountsWiring& accounts)
    : m_subscriptions([this, &accounts] {
          return std::make_unique<reference::SubscriptionService>(reference::SubscriptionService::Dependencies{
              {accounts.environment().database, accounts.environment().backend}, workspacesOf(accounts),
              m_subscriptions.retirement()});
      })
{
    const reference::ReferenceStores stores{accounts.environment().database, accounts.environment().backend};
    m_units = std::make_unique<reference::UnitsService>(reference::UnitsService::Dependencies{stores, workspacesOf(accounts)});
    m_currencies = std::make_unique<reference::CurrencyService>(stores);
    // The catalogues are made from the dereferenced services, so both services must exist by now.
    m_unitsCatalogue = std::make_shared<reference::UnitsCatalogue>(*m_units);
    m_currencyCatalogue = std::make_shared<reference::CurrencyCatalogue>(*m_currencies);
}

// Defined here, where the types the header only forward-declares are complete, as `unique_ptr`
// needs to delete them.
ReferenceWiring::~ReferenceWiring() = default;

reference::SubscriptionService& ReferenceWiring::subscriptions()
{
    return m_subscriptions.get();
}

std::function<reference::SubscriptionService&()> ReferenceWiring::subscriptionsAccess()
{
    return m_subscriptions.accessor();
}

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
    // The same object that `currencyDirectory` gives, seen through a const interface.
    return m_currencyCatalogue;
}

Future<void> ReferenceWiring::started()
{
    // Both starts are called before anything is waited for, so neither needs the other to finish;
    // the subscription service takes no part.
    std::vector<Future<void>> starts;
    starts.push_back(m_units->initialize());
    starts.push_back(m_currencies->initialize());
    return async::whenAll(std::move(starts));
}

} // namespace pellum::app
