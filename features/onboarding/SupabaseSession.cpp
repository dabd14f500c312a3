/*
 * Adapts an authentication client to the session port, asking a provider function for the client
 * at each use rather than holding one. Reading the user treats an absent client as nobody signed
 * in, while refresh and the fallback log-out go through client(), which throws StateError instead.
 */
#include "features/onboarding/SupabaseSession.h"

#include "core/errors/Errors.h"
#include "services/supabase/AuthClient.h"

namespace pellum::onboarding {

// Wraps the fixed pointer in a provider, so a null pointer is noticed at the first use and not
// here.
SupabaseSession::SupabaseSession(std::shared_ptr<supabase::AuthClient> auth, std::function<Future<void>()> logout)
    : SupabaseSession([auth = std::move(auth)] { return auth; }, std::move(logout))
{
}

SupabaseSession::SupabaseSession(std::function<std::shared_ptr<supabase::AuthClient>()> auth,
                                 std::function<Future<void>()> logout)
    : m_auth(std::move(auth)), m_logout(std::move(logout))
{
}

std::shared_ptr<supabase::AuthClient> SupabaseSession::client() const
{
    auto client = m_auth ? m_auth() : nullptr;
    if (!client)
        throw StateError("the backend client has not started");
    return client;
}

std::optional<SessionUser> SupabaseSession::user() const
{
    const auto handle = m_auth ? m_auth() : nullptr;
    const auto user = handle ? handle->currentUser() : std::nullopt;
    if (!user)
        return std::nullopt;
    // A user without an email gets an empty string here, not a missing value.
    return SessionUser{QString::fromStdString(user->id), QString::fromStdString(user->email.value_or(std::string()))};
}

Future<void> SupabaseSession::refresh()
{
    Future<supabase::Session> refreshing = client()->refreshSession();
    co_await refreshing;
}

Future<void> SupabaseSession::logout()
{
    // A log-out passed in replaces signOut entirely, so this branch works even while there is no
    // client.
    if (m_logout) {
        Future<void> out = m_logout();
        co_await out;
        co_return;
    }
    Future<void> out = client()->signOut();
    co_await out;
}

Future<bool> SupabaseSession::logoutConfirming(std::function<Future<bool>(int)> confirm)
{
    if (!m_confirmingLogout)
        return SessionPort::logoutConfirming(std::move(confirm));
    return m_confirmingLogout(std::move(confirm));
}

} // namespace pellum::onboarding
