/*
 * Reports a flow's start, steps and cancellation by building the flow's own properties first and
 * passing them to `send`, which appends the caller's and calls the track function. `m_ended`
 * silences later steps and cancellations, and `m_step` both filters repeats and supplies the step
 * a cancellation names.
 */
#include "services/analytics/models/AnalyticsFlow.h"

#include "core/async/Clock.h"

#include <algorithm>

namespace pellum::analytics {

AnalyticsFlow::AnalyticsFlow(AnalyticsTrack track, std::string flow, std::string entryPoint,
                             const AnalyticsProperties& properties)
    : m_track(std::move(track)), m_flow(std::move(flow)), m_startMs(async::Clock::now().count())
{
    send(AnalyticsEvent::flowStarted, {{"flow", m_flow}, {"entry_point", entryPoint}}, properties, {});
}

void AnalyticsFlow::stepViewed(const std::string& step)
{
    // Only the latest step is compared, so going A, B, A reports three views, while an empty step
    // before the first is ignored.
    if (m_ended || step == m_step)
        return;
    m_step = step;
    send(AnalyticsEvent::flowStepViewed, {{"flow", m_flow}, {"step", step}}, {}, {});
}

void AnalyticsFlow::cancel(const AnalyticsProperties& properties)
{
    if (m_ended)
        return;
    // Set before sending, so a call back into this flow from the track function finds it already
    // ended.
    m_ended = true;
    AnalyticsProperties own{{"flow", m_flow}};
    if (!m_step.empty())
        own.set("step", m_step);
    own.set("duration_ms", elapsedMs());
    // "step" stays the flow's own even when there was none to send.
    send(AnalyticsEvent::flowCancelled, std::move(own), properties, {QStringLiteral("step")});
}

long long AnalyticsFlow::elapsedMs() const
{
    return async::Clock::now().count() - m_startMs;
}

void AnalyticsFlow::send(AnalyticsEvent event, AnalyticsProperties own, const AnalyticsProperties& extra,
                         std::initializer_list<QString> reserved) const
{
    if (!m_track)
        return;
    // With "flow" in `own` and "step" reserved, a caller's "flow", "step" and "reason" add only
    // "reason".
    for (const auto& [key, value] : extra)
        if (!own.contains(key) && std::find(reserved.begin(), reserved.end(), key) == reserved.end())
            own.set(key, value);
    m_track(event, own);
}

} // namespace pellum::analytics
