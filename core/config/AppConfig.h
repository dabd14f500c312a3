#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pellum::config {

//! How the AI layer reaches language models.
enum class InferenceMode { routing = 0, live = 1, cloud = 2, local = 3 };

//! The status of a request that a screen controller runs.
enum class ApiStatus { initial, loading, success, error };

//! "InferenceMode.routing", "InferenceMode.live", ...
std::string toString(InferenceMode mode);
//! "ApiStatus.initial", "ApiStatus.loading", ...
std::string toString(ApiStatus status);

//! \brief Settings fixed when the program is built (CMake cache values, passed as
//! compile definitions). Nothing is read from a file at run time.
//!
//! The backend's client key and the analytics key are public by design and are build
//! settings. The live model endpoint's key is never compiled in: the user provides it,
//! and whoever holds it (the secure settings store) registers a provider here.
class AppConfig
{
public:
    static InferenceMode inferenceMode();
    //! The mode whose name equals \a setting; `routing` for anything else.
    static InferenceMode inferenceModeFor(std::string_view setting);

    static std::string supabaseUrl();
    static std::string supabaseAnonKey();
    //! The Matrix homeserver's base address (the build setting PELLUM_HOMESERVER_URL).
    static std::string homeserverUrl();
    //! The product-analytics project key (PELLUM_POSTHOG_KEY); empty by default, and then
    //! nothing is sent.
    static std::string posthogApiKey();
    //! The product-analytics ingestion endpoint (PELLUM_POSTHOG_HOST; the local stand-in's
    //! address by default).
    static std::string posthogHost();

    //! The live mode's OpenAI-compatible endpoint (PELLUM_LIVE_BASE_URL; the model
    //! stand-in's by default).
    static std::string liveBaseUrl();
    //! The cloud inference service's base address (PELLUM_CLOUD_INFERENCE_URL).
    static std::string cloudInferenceUrl();
    //! Whether this is the shipped configuration (PELLUM_SHIPPED_BUILD).
    static bool isShippedBuild();
};

} // namespace pellum::config
