#pragma once

#include "features/auth/AuthBackend.h"

#include <functional>
#include <memory>

namespace pellum::supabase {
class AuthClient;
}

namespace pellum::auth {

//! \brief Sign-in over the backend client's authentication API.
class SupabaseAuthBackend : public AuthBackend
{
public:
    explicit SupabaseAuthBackend(std::shared_ptr<supabase::AuthClient> client);
    //! Reaches the client through \a client at each use, for a program that installs the
    //! sign-in before its backend client has started; a null answer means not started.
    explicit SupabaseAuthBackend(std::function<std::shared_ptr<supabase::AuthClient>()> client);

    Future<void> requestCode(const std::string& email) override;
    Future<std::optional<SignedInUser>> verifyCode(const std::string& email, const std::string& code) override;
    std::optional<SignedInUser> currentUser() const override;

private:
    std::shared_ptr<supabase::AuthClient> client() const;

    std::function<std::shared_ptr<supabase::AuthClient>()> m_client;
};

} // namespace pellum::auth
