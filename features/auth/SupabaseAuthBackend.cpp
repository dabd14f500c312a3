#include "features/auth/SupabaseAuthBackend.h"

#include "services/supabase/AuthClient.h"

namespace pellum::auth {

namespace {

SignedInUser toSignedIn(const supabase::User& user) { return {user.id, user.email.value_or(std::string())}; }

} // namespace

SupabaseAuthBackend::SupabaseAuthBackend(std::shared_ptr<supabase::AuthClient> client) : m_client(std::move(client)) {}

Future<void> SupabaseAuthBackend::requestCode(const std::string& email) { return m_client->signInWithOtp(email, true); }

Future<std::optional<SignedInUser>> SupabaseAuthBackend::verifyCode(const std::string& email, const std::string& code)
{
    Future<supabase::AuthResponse> response = m_client->verifyOtp(email, code);
    const supabase::AuthResponse answer = co_await response;
    if (answer.user)
        co_return toSignedIn(*answer.user);
    if (answer.session)
        co_return toSignedIn(answer.session->user);
    co_return std::nullopt;
}

std::optional<SignedInUser> SupabaseAuthBackend::currentUser() const
{
    const std::optional<supabase::User> user = m_client->currentUser();
    if (!user)
        return std::nullopt;
    return toSignedIn(*user);
}

} // namespace pellum::auth
