#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <string>

namespace pellum::backend {

//! \brief The model routing the backend grants: every route on the demo model, on one
//! platform, with the time it last changed.
class ModelRouting
{
public:
    //! \a platform is "openai", "openai-compat", "anthropic" or "vertex".
    explicit ModelRouting(std::string platform);

    //! The answer of ai.device_routing_access.
    nlohmann::json access() const;
    //! Puts every route on \a platform (and \a model when not empty) and moves updated_at.
    void swap(const std::string& platform, const std::string& model);
    //! Whether \a text names the current routing time (any ISO 8601 form of the same instant).
    bool current(const std::string& text) const;
    std::string updatedAt() const;

    //! Whether \a platform is one the client knows.
    static bool knownPlatform(const std::string& platform);

private:
    mutable std::mutex m_mutex;
    std::string m_platform;
    std::string m_model = "demo";
    std::int64_t m_updatedMicros;
};

class ProcedureRegistry;

//! ai.device_routing_access, for signed-in callers.
void addRoutingProcedures(ProcedureRegistry& registry, ModelRouting& routing);

} // namespace pellum::backend
