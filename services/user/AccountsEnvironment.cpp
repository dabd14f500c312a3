#include "services/user/AccountsEnvironment.h"

#include "services/database/service/DatabaseService.h"
#include "services/settings/LocalAppRepository.h"
#include "services/supabase/SupabaseService.h"

namespace pellum::user {

namespace {

AccountsEnvironment defaults()
{
    AccountsEnvironment e;
    e.database = []() -> database::DatabaseService& { return database::DatabaseService::instance(); };
    e.backend = []() -> supabase::SupabaseService& { return supabase::SupabaseService::instance(); };
    e.signedInUser = []() -> std::optional<SignedInUser> {
        auto& backend = supabase::SupabaseService::instance();
        if (!backend.isInitialized())
            return std::nullopt;
        auto user = backend.currentUser();
        if (!user)
            return std::nullopt;
        SignedInUser signedIn{user->id, user->email, std::nullopt};
        if (user->raw.contains("phone") && user->raw["phone"].is_string())
            signedIn.phone = user->raw["phone"].get<std::string>();
        return signedIn;
    };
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
