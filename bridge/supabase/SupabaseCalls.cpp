#include "bridge/supabase/SupabaseCalls.h"

#include "bridge/NativeCore.h"
#include "bridge/NativeCoreApi.h"
#include "core/config/AppConfig.h"

namespace pellum::bridge::supabase {

void initSupabase(const std::string& anonKey)
{
    auto& api = NativeCore::instance().api();
    api.initSupabase(config::AppConfig::supabaseUrl(), anonKey);
}

void refreshSupabaseToken(const std::optional<std::string>& accessToken)
{
    NativeCore::instance().api().refreshSupabaseToken(accessToken);
}

} // namespace pellum::bridge::supabase
