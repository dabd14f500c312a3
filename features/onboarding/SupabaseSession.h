#pragma once

#include "features/onboarding/OnboardingPorts.h"

#include <functional>
#include <memory>

namespace pellum::supabase {
class AuthClient;
} // namespace pellum::supabase

namespace pellum::onboarding {

//! \brief The session port over the backend's authentication client; log-out is the
//! caller's (the app service's, in the program).
class SupabaseSession : public SessionPort
{
public:
    using ConfirmingLogout = std::function<Future<bool>(std::function<Future<bool>(int)>)>;

    SupabaseSession(std::shared_ptr<supabase::AuthClient> auth, std::function<Future<void>()> logout);
    //! Reaches the client through \a auth at each use; a null answer means not started.
    SupabaseSession(std::function<std::shared_ptr<supabase::AuthClient>()> auth, std::function<Future<void>()> logout);
    std::optional<SessionUser> user() const override;
    Future<void> refresh() override;
    Future<void> logout() override;
    //! The caller's confirming log-out when one is set, else logout.
    Future<bool> logoutConfirming(std::function<Future<bool>(int)> confirm) override;
    void setConfirmingLogout(ConfirmingLogout logout) { m_confirmingLogout = std::move(logout); }

private:
    std::shared_ptr<supabase::AuthClient> client() const;

    std::function<std::shared_ptr<supabase::AuthClient>()> m_auth;
    std::function<Future<void>()> m_logout;
    ConfirmingLogout m_confirmingLogout;
};

} // namespace pellum::onboarding
