#include "features/auth/SupabaseAuthBackend.h"

#include "core/errors/Errors.h"
#include "services/supabase/AuthClient.h"

namespace pellum::auth {

namespace {

SignedInUser toSignedIn(const supabase::User& user) { return {user.id, user.email.value_or(std::string())}; }

} // namespace

SupabaseAuthBackend::SupabaseAuthBackend(std::shared_ptr<supabase::AuthClient> client)
    : m_client([client = std::move(client)] { return client; })
{
}

SupabaseAuthBackend::SupabaseAuthBackend(std::function<std::shared_ptr<supabase::AuthClient>()> client)
    : m_client(std::move(client))
{
}

std::shared_ptr<supabase::AuthClient> SupabaseAuthBackend::client() const
{
    auto client = m_client ? m_client() : nullptr;
    if (!client)
        throw StateError("the backend client has not started");
    return client;
}

Future<void> SupabaseAuthBackend::requestCode(const std::string& email) { return client()->signInWithOtp(email, true); }

Future<std::optional<SignedInUser>> SupabaseAuthBackend::verifyCode(const std::string& email, const std::string& code)
{
    Future<supabase::AuthResponse> response = client()->verifyOtp(email, code);
    const supabase::AuthResponse answer = co_await response;
    if (answer.user)
        co_return toSignedIn(*answer.user);
    if (answer.session)
        co_return toSignedIn(answer.session->user);
    co_return std::nullopt;
}

std::optional<SignedInUser> SupabaseAuthBackend::currentUser() const
{
    const auto handle = m_client ? m_client() : nullptr;
    const std::optional<supabase::User> user = handle ? handle->currentUser() : std::nullopt;
    if (!user)
        return std::nullopt;
    return toSignedIn(*user);
}

} // namespace pellum::auth
