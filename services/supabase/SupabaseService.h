#pragma once

#include "core/lifecycle/Initializer.h"
#include "services/supabase/NativeCoreAuthSink.h"
#include "services/supabase/SupabaseClient.h"

#include <memory>
#include <optional>
#include <string>

namespace pellum::supabase {

//! \brief The one holder of the backend client, which the program builds (the composition
//! root) and gives to the services that talk to the backend.
//!
//! `initialize` builds the client (restoring the stored session), hands the address and
//! client key to the native core, then the current access token, and from then on every
//! token the auth-state stream reports (none after sign-out). It has no wipe and no
//! reset. The accessors are valid once initialised and throw StateError before.
class SupabaseService : public lifecycle::Initializer
{
public:
    struct Dependencies
    {
        std::string url;
        std::string anonKey;
        std::shared_ptr<SecretStore> secretStore;
        std::shared_ptr<NativeCoreAuthSink> nativeCore;
    };

    //! Without a native core initialisation fails as with an unloaded core.
    explicit SupabaseService(Dependencies dependencies);
    ~SupabaseService() override;

    //! The backend's address it was built with; valid before `initialize`.
    const std::string& url() const { return m_dependencies.url; }
    SupabaseClient& client() const;
    AuthClient& auth() const;
    std::optional<Session> session() const;
    std::optional<User> currentUser() const;
    std::optional<std::string> currentUserId() const;
    //! Fresh handles bound to the schemas "public", "config" and "ai".
    PostgrestClient publicSchema() const;
    PostgrestClient config() const;
    PostgrestClient ai() const;

protected:
    Future<void> onInitialize() override;

private:
    Dependencies m_dependencies;
    std::shared_ptr<SupabaseClient> m_client;
    int m_listener = 0;
};

} // namespace pellum::supabase
