#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace pellum::analytics {

//! \brief The analytics of one multi-step flow: "flow_started" when made, "flow_step_viewed"
//! for each new step, and "flow_cancelled" when it ends without completing. Its stopwatch
//! runs on the program's clock from its creation. Shared by the chat set-up, the create
//! form and the autopilot's dialogs.
class AnalyticsFlow
{
public:
    using Properties = std::map<std::string, std::string>;
    using Track = std::function<void(const std::string& event, const Properties& properties)>;

    AnalyticsFlow(Track track, std::string flow, std::string entryPoint, const Properties& properties = {});

    //! Unless ended, and when \a step differs from the last step, remembers and reports it.
    void stepViewed(const std::string& step);
    const std::string& step() const { return m_step; }
    //! Ends the flow without an event.
    void complete() { m_ended = true; }
    //! Unless ended: ends it and reports its cancellation with \a properties.
    void cancel(const Properties& properties = {});
    bool hasEnded() const { return m_ended; }
    long long elapsedMs() const;

private:
    Track m_track;
    std::string m_flow;
    std::string m_step;
    long long m_startMs = 0;
    bool m_ended = false;
};

} // namespace pellum::analytics
