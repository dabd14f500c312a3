/*
 * Turns build-time macros into run-time settings and names the configuration enums. Each setting
 * macro gets a fallback only when the build has not defined it, and its accessor returns a fresh
 * string from it. The inference mode takes one more step: its text is looked up in kModes, the
 * same table that toString reads the other way.
 */
#include "core/config/AppConfig.h"

#include <array>
#include <utility>

#ifndef PELLUM_INFERENCE_MODE
// A definition passed by the build must expand to a quoted string literal, since the accessors
// convert it straight to string types.
#define PELLUM_INFERENCE_MODE "routing"
#endif
#ifndef PELLUM_SUPABASE_URL
#define PELLUM_SUPABASE_URL "http://127.0.0.1:54321"
#endif
#ifndef PELLUM_HOMESERVER_URL
#define PELLUM_HOMESERVER_URL "http://127.0.0.1:8008"
#endif
#ifndef PELLUM_SUPABASE_ANON_KEY
#define PELLUM_SUPABASE_ANON_KEY ""
#endif
#ifndef PELLUM_POSTHOG_KEY
#define PELLUM_POSTHOG_KEY ""
#endif
#ifndef PELLUM_POSTHOG_HOST
#define PELLUM_POSTHOG_HOST "http://127.0.0.1:54340"
#endif
#ifndef PELLUM_LIVE_BASE_URL
#define PELLUM_LIVE_BASE_URL "http://127.0.0.1:54330/v1"
#endif
#ifndef PELLUM_CLOUD_INFERENCE_URL
#define PELLUM_CLOUD_INFERENCE_URL ""
#endif

namespace pellum::config {

namespace {

// A new mode needs a row here as well as an enumerator; without it, its name parses as routing and
// it prints as routing.
constexpr std::array<std::pair<InferenceMode, std::string_view>, 4> kModes{{
    {InferenceMode::routing, "routing"},
    {InferenceMode::live, "live"},
    {InferenceMode::cloud, "cloud"},
    {InferenceMode::local, "local"},
}};

} // namespace

std::string toString(InferenceMode mode)
{
    for (const auto& [m, name] : kModes)
        if (m == mode)
            return "InferenceMode." + std::string(name);
    // Reached only for a value with no row in kModes, such as an integer cast to the enum.
    return "InferenceMode.routing";
}

std::string toString(ApiStatus status)
{
    switch (status) {
    case ApiStatus::initial:
        return "ApiStatus.initial";
    case ApiStatus::loading:
        return "ApiStatus.loading";
    case ApiStatus::success:
        return "ApiStatus.success";
    case ApiStatus::error:
        return "ApiStatus.error";
    }
    // Covers values outside the enumerators; a switch without a default lets compilers warn when a
    // new status is not handled.
    return "ApiStatus.initial";
}

InferenceMode AppConfig::inferenceModeFor(std::string_view setting)
{
    // The match is exact and case-sensitive: "live" gives live, while "Live" or " live" falls
    // through to routing.
    for (const auto& [mode, name] : kModes)
        if (name == setting)
            return mode;
    return InferenceMode::routing;
}

InferenceMode AppConfig::inferenceMode()
{
    return inferenceModeFor(PELLUM_INFERENCE_MODE);
}

std::string AppConfig::supabaseUrl()
{
    return PELLUM_SUPABASE_URL;
}

std::string AppConfig::homeserverUrl()
{
    return PELLUM_HOMESERVER_URL;
}

std::string AppConfig::supabaseAnonKey()
{
    return PELLUM_SUPABASE_ANON_KEY;
}

std::string AppConfig::posthogApiKey()
{
    return PELLUM_POSTHOG_KEY;
}

std::string AppConfig::posthogHost()
{
    return PELLUM_POSTHOG_HOST;
}

std::string AppConfig::liveBaseUrl()
{
    return PELLUM_LIVE_BASE_URL;
}

std::string AppConfig::cloudInferenceUrl()
{
    return PELLUM_CLOUD_INFERENCE_URL;
}

bool AppConfig::isShippedBuild()
{
#ifdef PELLUM_SHIPPED
    return true;
#else
    return false;
#endif
}

} // namespace pellum::config
