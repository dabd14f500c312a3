#pragma once

#include "core/async/Future.h"
#include "services/supabase/AuthClient.h"
#include "services/supabase/FunctionsClient.h"
#include "services/supabase/PostgrestClient.h"
#include "services/supabase/StorageClient.h"

#include <memory>
#include <string>

namespace pellum::supabase {

//! \brief The backend client: one connection pool, the auth client whose session signs
//! every request, and handles for tables, procedures, storage and edge functions.
class SupabaseClient
{
public:
    struct Options
    {
        std::string url;
        std::string anonKey;
        std::shared_ptr<SecretStore> secretStore;
        //! The key the session is kept under in the secret store.
        std::string sessionKey = "supabase.session";
    };

    //! Builds the client and restores the stored session (AuthClient::initialize).
    static Future<std::shared_ptr<SupabaseClient>> create(Options options);

    AuthClient& auth() const { return *m_auth; }
    std::shared_ptr<AuthClient> authHandle() const { return m_auth; }
    //! A fresh handle bound to \a name ("public", "config", "ai").
    PostgrestClient schema(const std::string& name) const { return PostgrestClient(m_context, name); }
    StorageClient storage() const { return StorageClient(m_context); }
    FunctionsClient functions() const { return FunctionsClient(m_context); }

private:
    explicit SupabaseClient(Options options);

    std::shared_ptr<ClientContext> m_context;
    std::shared_ptr<AuthClient> m_auth;
};

} // namespace pellum::supabase
