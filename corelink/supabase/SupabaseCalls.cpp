#include "corelink/supabase/SupabaseCalls.h"

#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "core/config/AppConfig.h"

namespace pellum::corelink::supabase {

void initSupabase(const std::string& anonKey)
{
    auto& api = NativeCore::instance().api();
    api.initSupabase(config::AppConfig::supabaseUrl(), anonKey);
}

void refreshSupabaseToken(const std::optional<std::string>& accessToken)
{
    NativeCore::instance().api().refreshSupabaseToken(accessToken);
}

} // namespace pellum::corelink::supabase
