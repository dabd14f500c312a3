#include "services/user/AccountsEnvironment.h"

#include "core/errors/Errors.h"
#include "services/settings/LocalAppRepository.h"

namespace pellum::user {

namespace {

AccountsEnvironment defaults()
{
    AccountsEnvironment e;
    // The program gives the database service, the backend holder and the signed-in user
    // (the composition root).
    e.database = []() -> database::DatabaseService& {
        throw StateError("AccountsEnvironment: no database service was given");
    };
    e.backend = []() -> supabase::SupabaseService& {
        throw StateError("AccountsEnvironment: no backend client holder was given");
    };
    e.signedInUser = []() -> std::optional<SignedInUser> { return std::nullopt; };
    e.currentOrganisation = [] { return settings::LocalAppRepository::instance().currentOrganisation(); };
    e.setPreferredCountry = [](const QString& code) {
        settings::LocalAppRepository::instance().setPreferredCountry(code);
    };
    return e;
}

AccountsEnvironment& slot()
{
    static AccountsEnvironment s_environment = defaults();
    return s_environment;
}

} // namespace

const AccountsEnvironment& AccountsEnvironment::current()
{
    return slot();
}

void AccountsEnvironment::set(AccountsEnvironment environment)
{
    AccountsEnvironment base = defaults();
    if (environment.database)
        base.database = std::move(environment.database);
    if (environment.backend)
        base.backend = std::move(environment.backend);
    if (environment.signedInUser)
        base.signedInUser = std::move(environment.signedInUser);
    if (environment.currentOrganisation)
        base.currentOrganisation = std::move(environment.currentOrganisation);
    if (environment.setPreferredCountry)
        base.setPreferredCountry = std::move(environment.setPreferredCountry);
    slot() = std::move(base);
}

} // namespace pellum::user
