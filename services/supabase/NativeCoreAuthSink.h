#pragma once

#include <optional>
#include <string>

namespace pellum::supabase {

//! \brief What the backend client holder needs of the native core: the backend's address
//! and client key once, then every access token (none after sign-out). Both calls are
//! synchronous; a core that is not loaded throws StateError.
class NativeCoreAuthSink
{
public:
    virtual ~NativeCoreAuthSink() = default;
    virtual void initSupabase(const std::string& url, const std::string& anonKey) = 0;
    virtual void refreshSupabaseToken(const std::optional<std::string>& accessToken) = 0;
};

} // namespace pellum::supabase
