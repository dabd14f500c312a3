#pragma once

#include "services/analytics/models/AnalyticsTrack.h"

#include <initializer_list>
#include <string>

namespace pellum::analytics {

//! \brief The analytics of one multi-step screen: `flowStarted` when made, `flowStepViewed`
//! for each new step, and `flowCancelled` when it ends without completing. Finishing is
//! silent: the screen's own success event reports it. Every event carries "flow" first; the
//! flow's own keys win over a caller's of the same name. Its stopwatch runs on the program's
//! clock from its creation. Owning screens call `cancel` when they go, so an abandoned flow
//! reports its cancellation once and a completed one nothing more.
class AnalyticsFlow
{
public:
    //! Reports `flowStarted` with "flow", "entry_point" and then \a properties.
    AnalyticsFlow(AnalyticsTrack track, std::string flow, std::string entryPoint, const AnalyticsProperties& properties = {});

    //! Unless ended, and when \a step differs from the last step, remembers and reports it.
    void stepViewed(const std::string& step);
    //! The last step reported; empty before the first.
    const std::string& step() const { return m_step; }
    //! Ends the flow without an event.
    void complete() { m_ended = true; }
    //! Unless ended: ends it and reports `flowCancelled` with "flow", "step" (left out before
    //! any step), "duration_ms" and then \a properties.
    void cancel(const AnalyticsProperties& properties = {});
    bool hasEnded() const { return m_ended; }
    long long elapsedMs() const;

private:
    //! Tracks \a own and then the keys of \a extra that are neither in it nor \a reserved.
    void send(AnalyticsEvent event, AnalyticsProperties own, const AnalyticsProperties& extra,
              std::initializer_list<QString> reserved) const;

    AnalyticsTrack m_track;
    std::string m_flow;
    std::string m_step;
    long long m_startMs = 0;
    bool m_ended = false;
};

} // namespace pellum::analytics
