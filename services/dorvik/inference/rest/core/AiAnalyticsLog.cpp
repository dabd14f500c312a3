/*
 * Arranges an event's properties, writes them as a log line and forwards the event when its name
 * is in the catalogue. Typed properties are first turned into JSON and then take the same path as
 * the rest. The surface is the only state that changes after construction, and the mutex guards it
 * so that it can be set while events are being tracked.
 */
#include "services/dorvik/inference/rest/core/AiAnalyticsLog.h"

#include "core/config/AppLogger.h"

#include <array>

namespace pellum::dorvik {

// An unset writer is replaced here, so track can call m_write without a check, whereas m_forward
// may stay empty.
AiAnalyticsLog::AiAnalyticsLog(Writer write, analytics::AnalyticsTrack forward)
    : m_write(write ? std::move(write) : Writer([](const std::string& line) { config::AppLogger::log(line); })),
      m_forward(std::move(forward))
{
}

void AiAnalyticsLog::setSurface(std::string surface)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_surface = std::move(surface);
}

Json AiAnalyticsLog::ordered(const Json& properties) const
{
    static const std::array<std::string, 2> leading{"$ai_session_id", "$ai_trace_id"};
    Json out = Json::object();
    const bool isObject = properties.is_object();
    auto give = [&out](const std::string& key, const Json& value) {
        if (!value.is_null())
            out[key] = AiAnalytics::clipped(value);
    };
    if (isObject) {
        for (const std::string& key : leading)
            if (const auto found = properties.find(key); found != properties.end())
                give(key, *found);
    }
    {
        // The inner block releases the lock before the remaining values are clipped and copied.
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_surface.empty())
            out["surface"] = m_surface;
    }
    // Properties that are not an object contribute nothing, leaving at most the surface.
    if (!isObject)
        return out;
    // A null surface from the caller does not replace the one set above, because give drops nulls.
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        if (it.key() == leading[0] || it.key() == leading[1])
            continue;
        // A caller's own surface names where the event happened and stands.
        give(it.key(), it.value());
    }
    return out;
}

void AiAnalyticsLog::track(const std::string& event, const std::optional<std::string>& session,
                           const analytics::AnalyticsProperties& properties)
{
    Json sent = Json::object();
    if (session)
        sent["$ai_session_id"] = *session;
    const Json given = Json::parse(properties.toJson().toStdString());
    // Runs after the session is set, so a "$ai_session_id" among the typed properties replaces it.
    for (const auto& [key, value] : given.items())
        sent[key] = value;
    track(event, sent);
}

void AiAnalyticsLog::track(const std::string& event, const Json& properties)
{
    const std::string sent = ordered(properties).dump();
    m_write("AI ANALYTICS: " + event + " " + sent);
    if (!m_forward)
        return;
    const std::optional<analytics::AnalyticsEvent> member = analytics::analyticsEventNamed(QString::fromStdString(event));
    if (!member) {
        m_write("AI ANALYTICS: not an event of the catalogue, not sent: " + event);
        return;
    }
    // Built from the logged text, so the forwarded values are the clipped ones. If that text
    // cannot be read back, the event still goes out, with empty properties.
    m_forward(*member, analytics::AnalyticsProperties::fromJson(QByteArray::fromStdString(sent)).value_or(analytics::AnalyticsProperties()));
}

} // namespace pellum::dorvik
