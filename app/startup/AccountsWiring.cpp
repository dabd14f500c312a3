#include "app/startup/AccountsWiring.h"

#include "services/organisation/service/OrganisationAiContextService.h"

namespace pellum::app {

AccountsWiring::AccountsWiring(std::function<AppService&()> app)
    : m_app(std::move(app)), m_notes(std::make_unique<organisation::OrganisationAiContextService>())
{
}

AccountsWiring::~AccountsWiring() = default;

} // namespace pellum::app
