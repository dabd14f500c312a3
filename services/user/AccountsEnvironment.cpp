/*
 * Fills the gaps in a set of callbacks so that callers can invoke each one without testing it for
 * emptiness. completed starts from a full set of defaults and overwrites those the caller
 * supplied.
 */
#include "services/user/AccountsEnvironment.h"

#include "core/errors/Errors.h"

namespace pellum::user {

namespace {

AccountsEnvironment defaults()
{
    AccountsEnvironment e;
    // The program gives the database service, the backend holder, the signed-in user and
    // the settings store's current workspace and preferred country (the composition root).
    e.database = []() -> database::DatabaseService& {
        throw StateError("AccountsEnvironment: no database service was given");
    };
    e.backend = []() -> supabase::SupabaseService& {
        throw StateError("AccountsEnvironment: no backend client holder was given");
    };
    e.signedInUser = []() -> std::optional<SignedInUser> { return std::nullopt; };
    e.currentOrganisation = []() -> std::optional<QString> {
        throw StateError("AccountsEnvironment: no settings store was given");
    };
    e.setPreferredCountry = [](const QString&) { throw StateError("AccountsEnvironment: no settings store was given"); };
    return e;
}

} // namespace

std::optional<QString> AccountsEnvironment::signedInUserId() const
{
    // The callback is asked once and its answer kept, so the test and the id come from the same
    // user. An empty callback would throw std::bad_function_call.
    const std::optional<SignedInUser> user = signedInUser();
    return user ? std::optional<QString>(QString::fromStdString(user->id)) : std::nullopt;
}

// Each part is decided by itself: given just signedInUser, the result uses it, while database,
// backend and the settings parts keep their throwing defaults.
AccountsEnvironment AccountsEnvironment::completed(AccountsEnvironment environment)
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
    return base;
}

} // namespace pellum::user
