/*
 * Forwards the session calls to the core's API, taking the backend address from the app
 * configuration so that callers supply only the key or token.
 */
#include "corelink/supabase/SupabaseCalls.h"

#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "core/config/AppConfig.h"

namespace pellum::corelink::supabase {

void initSupabase(NativeCore& core, const std::string& anonKey)
{
    auto& api = core.api();
    api.initSupabase(config::AppConfig::supabaseUrl(), anonKey);
}

void refreshSupabaseToken(NativeCore& core, const std::optional<std::string>& accessToken)
{
    core.api().refreshSupabaseToken(accessToken);
}

} // namespace pellum::corelink::supabase
