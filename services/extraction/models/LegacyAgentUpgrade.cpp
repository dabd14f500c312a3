/*
 * Fills in missing watch flags in stored agent settings and turns the result into an agent. A
 * backend row enters through read, which runs apply, parses the outcome and only then, if
 * something changed, hands the agent to writeBack. Local rows go through watches, which wraps its
 * two values as a settings object so that the same apply serves both. The caller passes in the
 * saving function, and a failed save costs only a log line, not the agent.
 */
#include "services/extraction/models/LegacyAgentUpgrade.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "services/extraction/models/ExtractionAgent.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <utility>

namespace pellum::extraction {

namespace legacy_agent_upgrade {

//! True when \a element is an object that lacks one of the three flags in the right kind.
bool needsUpgrade(const Json& element)
{
    // A non-object has nowhere to put flags, so it counts as up to date and passes through as it
    // is.
    if (!element.is_object())
        return false;
    const auto active = element.find("active");
    if (active == element.end() || !active->is_boolean())
        return true;
    const auto autoAccept = element.find("auto_accept");
    if (autoAccept == element.end() || !autoAccept->is_boolean())
        return true;
    // A floating-point 0.0 is not an integer to nlohmann::json, so it marks the element just as a
    // missing key does.
    const auto catchUp = element.find("catch_up");
    return catchUp == element.end() || !catchUp->is_number_integer();
}

} // namespace legacy_agent_upgrade

LegacyAgentUpgrade::Result LegacyAgentUpgrade::apply(const Json& settings)
{
    const auto list = settings.is_object() ? settings.find("collections") : settings.end();
    if (!settings.is_object() || list == settings.end() || !list->is_array())
        return {false, settings};
    // Stays false when the agent-level flag is missing or not a boolean, so such watches get
    // auto_accept false.
    bool legacyFlag = false;
    if (const auto flag = settings.find("auto_accept"); flag != settings.end() && flag->is_boolean())
        legacyFlag = flag->get<bool>();
    bool changed = false;
    Json upgraded = Json::array();
    for (const Json& element : *list) {
        if (!legacy_agent_upgrade::needsUpgrade(element)) {
            upgraded.push_back(element);
            continue;
        }
        Json copy = element;
        // Tests only for the key, so an existing value is never overwritten: with an agent-level
        // true, {"active": false} becomes active false, auto_accept true, catch_up 0.
        if (!copy.contains("active"))
            copy["active"] = true;
        if (!copy.contains("auto_accept"))
            copy["auto_accept"] = legacyFlag;
        if (!copy.contains("catch_up"))
            copy["catch_up"] = 0;
        // A flag present with the wrong kind stays; reading the agent rejects it.
        changed = true;
        upgraded.push_back(std::move(copy));
    }
    if (!changed)
        return {false, settings};
    // Copies the whole object first, so that keys other than collections survive the upgrade.
    Json out = settings;
    out["collections"] = std::move(upgraded);
    return {true, std::move(out)};
}

Json LegacyAgentUpgrade::watches(const Json& collections, bool autoAccept)
{
    Json settings = Json::object();
    settings["collections"] = collections;
    settings["auto_accept"] = autoAccept;
    // The key was set just above, so it exists even when apply returns its input unchanged; a null
    // or other non-list value then ends as an empty list.
    Json list = apply(settings).settings["collections"];
    return list.is_array() ? list : Json::array();
}

Future<ExtractionAgent> LegacyAgentUpgrade::writeBack(ExtractionAgent agent, Save save)
{
    std::exception_ptr failure;
    // Covers both the call to save and the wait for its result, so a throw from either leads to
    // the warning and the agent as read.
    try {
        Future<ExtractionAgent> saving = save(agent);
        ExtractionAgent saved = co_await saving;
        co_return saved;
    } catch (...) {
        failure = std::current_exception();
    }
    qCWarning(lcExtraction).noquote() << QStringLiteral("LegacyAgentUpgrade: writing collection flags failed: ")
                                             + QString::fromStdString(errorText(failure));
    co_return agent;
}

Future<ExtractionAgent> LegacyAgentUpgrade::read(const Json& row, const WallClock& now, Save save)
{
    Result upgraded = apply(row);
    ExtractionAgent agent = ExtractionAgent::fromJson(upgraded.settings, now);
    if (!upgraded.changed)
        co_return agent;
    Future<ExtractionAgent> written = writeBack(std::move(agent), std::move(save));
    ExtractionAgent saved = co_await written;
    co_return saved;
}

} // namespace pellum::extraction
