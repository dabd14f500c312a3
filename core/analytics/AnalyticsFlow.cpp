#include "core/analytics/AnalyticsFlow.h"

#include "core/async/Clock.h"

namespace pellum::analytics {

AnalyticsFlow::AnalyticsFlow(Track track, std::string flow, std::string entryPoint, const Properties& properties)
    : m_track(std::move(track)), m_flow(std::move(flow)), m_startMs(async::Clock::now().count())
{
    Properties started = properties;
    started["flow"] = m_flow;
    started["entry_point"] = std::move(entryPoint);
    if (m_track)
        m_track("flow_started", started);
}

void AnalyticsFlow::stepViewed(const std::string& step)
{
    if (m_ended || step == m_step)
        return;
    m_step = step;
    if (m_track)
        m_track("flow_step_viewed", {{"flow", m_flow}, {"step", step}});
}

void AnalyticsFlow::cancel(const Properties& properties)
{
    if (m_ended)
        return;
    m_ended = true;
    Properties cancelled = properties;
    cancelled["flow"] = m_flow;
    cancelled["step"] = m_step;
    cancelled["duration_ms"] = std::to_string(elapsedMs());
    if (m_track)
        m_track("flow_cancelled", cancelled);
}

long long AnalyticsFlow::elapsedMs() const
{
    return async::Clock::now().count() - m_startMs;
}

} // namespace pellum::analytics
