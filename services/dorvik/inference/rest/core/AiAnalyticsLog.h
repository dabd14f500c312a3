#pragma once

#include "services/dorvik/inference/rest/core/AiAnalytics.h"

#include <functional>
#include <mutex>
#include <string>

namespace pellum::dorvik {

//! \brief The program's sink of the AI layer's product events until an analytics client
//! sends them: each event becomes one log line, "AI ANALYTICS: <event> <properties>".
//!
//! Properties go out in the order analytics reads them: "$ai_session_id" and
//! "$ai_trace_id" when the caller gave them, "surface" (where the assistant is shown now,
//! when known), then the others in the caller's order; properties whose value is null are
//! left out. Every value is clipped as `AiAnalytics::clipped` does.
class AiAnalyticsLog final : public AiAnalyticsSink
{
public:
    using Writer = std::function<void(const std::string& line)>;
    //! Takes each event with its properties as sent (a JSON object text), for the analytics service.
    using Forward = std::function<void(const std::string& event, const std::string& properties)>;

    //! \a write takes each line; unset, the program's log. \a forward, when set, takes each
    //! event on as well.
    explicit AiAnalyticsLog(Writer write = {}, Forward forward = {});

    void track(const std::string& event, const Json& properties) override;

    //! The surface kind the assistant is shown in from now on ("tab", "sheet" or
    //! "sidebar"); empty when not known.
    void setSurface(std::string surface);

    //! \a properties in the order they are sent, the surface added.
    Json ordered(const Json& properties) const;

private:
    Writer m_write;
    Forward m_forward;
    mutable std::mutex m_mutex;
    std::string m_surface;
};

} // namespace pellum::dorvik
