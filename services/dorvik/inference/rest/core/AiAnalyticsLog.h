#pragma once

#include "services/analytics/models/AnalyticsTrack.h"
#include "services/dorvik/inference/rest/core/AiAnalytics.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace pellum::dorvik {

//! \brief The program's sink of the AI layer's product events: each event becomes one log
//! line, "AI ANALYTICS: <event> <properties>", and goes on to the analytics service.
//!
//! Properties go out in the order analytics reads them: "$ai_session_id" and
//! "$ai_trace_id" when the caller gave them, "surface" (where the assistant is shown now,
//! when known), then the others in the caller's order; properties whose value is null are
//! left out. Every value is clipped as `AiAnalytics::clipped` does.
class AiAnalyticsLog final : public AiAnalyticsSink
{
public:
    using Writer = std::function<void(const std::string& line)>;
    //! \a write takes each line; unset, the program's log. \a forward, when set, takes each
    //! event of the catalogue on as well, its properties typed and in the order sent; a name
    //! outside the catalogue is written with a warning line and goes no further.
    explicit AiAnalyticsLog(Writer write = {}, analytics::AnalyticsTrack forward = {});

    void track(const std::string& event, const Json& properties) override;
    //! As `track`, for an event given typed properties: \a session (when given) is its
    //! "$ai_session_id", \a properties follow in their order.
    void track(const std::string& event, const std::optional<std::string>& session,
               const analytics::AnalyticsProperties& properties);

    //! The surface kind the assistant is shown in from now on ("tab", "sheet" or
    //! "sidebar"); empty when not known.
    void setSurface(std::string surface);

    //! \a properties in the order they are sent, the surface added.
    Json ordered(const Json& properties) const;

private:
    Writer m_write;
    analytics::AnalyticsTrack m_forward;
    mutable std::mutex m_mutex;
    std::string m_surface;
};

} // namespace pellum::dorvik
