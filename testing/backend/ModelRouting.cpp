/*
 * Holds the one platform and model that every route answers with, and the time they last changed.
 * swap replaces them and moves the time forward, access reports them, and current tells the proxy
 * whether a client's copy is still valid. One mutex guards all three values, since requests and
 * the test control may reach them at once.
 */
#include "testing/backend/ModelRouting.h"

#include "testing/backend/Procedures.h"
#include "testing/backend/TimeText.h"

#include <stdexcept>

namespace pellum::backend {

using nlohmann::json;

ModelRouting::ModelRouting(std::string platform) : m_platform(std::move(platform)), m_updatedMicros(timetext::nowMicros())
{
    if (!knownPlatform(m_platform))
        throw std::invalid_argument("unknown AI platform: " + m_platform);
}

bool ModelRouting::knownPlatform(const std::string& platform)
{
    return platform == "openai" || platform == "openai-compat" || platform == "anthropic" || platform == "vertex";
}

json ModelRouting::access() const
{
    // Held while the whole answer is built, so platform, model and time belong together; the route
    // lambda relies on it.
    std::lock_guard lock(m_mutex);
    const json media = json::array({"image", "audio", "document"});
    auto route = [this](const json& modalities) { return json{{"platform", m_platform}, {"model", m_model}, {"modalities", modalities}}; };
    return {{"default", route(media)},
            {"small", route(media)},
            {"large", route(media)},
            {"image", route(json::array({"image"}))},
            {"audio", route(json::array({"audio"}))},
            {"document", route(json::array({"document"}))},
            {"updated_at", timetext::format(m_updatedMicros)}};
}

void ModelRouting::swap(const std::string& platform, const std::string& model)
{
    // Checked before anything changes, so a refused platform leaves the routing as it was.
    if (!knownPlatform(platform))
        throw std::invalid_argument("unknown AI platform: " + platform);
    std::lock_guard lock(m_mutex);
    m_platform = platform;
    if (!model.empty())
        m_model = model;
    // Always later than before, even within one clock tick.
    m_updatedMicros = std::max(timetext::nowMicros(), m_updatedMicros + 1000);
}

bool ModelRouting::current(const std::string& text) const
{
    // Text that does not parse is never current. Times are compared in whole milliseconds, which
    // is why swap adds at least 1000 microseconds: 5,000,400 moves to 5,001,400 or later, and 5000
    // no longer matches 5001.
    const auto micros = timetext::parse(text);
    std::lock_guard lock(m_mutex);
    // The client may keep milliseconds only.
    return micros && *micros / 1000 == m_updatedMicros / 1000;
}

std::string ModelRouting::updatedAt() const
{
    std::lock_guard lock(m_mutex);
    return timetext::format(m_updatedMicros);
}

void addRoutingProcedures(ProcedureRegistry& registry, ModelRouting& routing)
{
    registry.add("ai", "device_routing_access", [&routing](ProcedureContext& context, const json&) {
        if (!context.caller.signedIn())
            throw HttpError(401, "42501", "permission denied: sign-in required");
        return routing.access();
    });
}

} // namespace pellum::backend
