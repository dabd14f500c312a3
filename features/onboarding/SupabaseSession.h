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
    SupabaseSession(std::shared_ptr<supabase::AuthClient> auth, std::function<Future<void>()> logout);
    //! Reaches the client through \a auth at each use; a null answer means not started.
    SupabaseSession(std::function<std::shared_ptr<supabase::AuthClient>()> auth, std::function<Future<void>()> logout);
    std::optional<SessionUser> user() const override;
    Future<void> refresh() override;
    Future<void> logout() override;

private:
    std::shared_ptr<supabase::AuthClient> client() const;

    std::function<std::shared_ptr<supabase::AuthClient>()> m_auth;
    std::function<Future<void>()> m_logout;
};

} // namespace pellum::onboarding
