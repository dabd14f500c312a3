#pragma once

#include "services/analytics/activity/ChatActivityWalk.h"

#include <functional>
#include <memory>

namespace pellum::analytics {
class AppAnalyticsService;
} // namespace pellum::analytics
namespace pellum::settings {
class LocalAppRepository;
} // namespace pellum::settings

namespace pellum::app {

class ChatWiring;

//! \brief The daily activity summaries of the bridged chats, sent for the past days not yet
//! reported each time the chat sync reports that it is initialised (as the usage counters'
//! flush does, which will drive the walk once they exist).
//!
//! One walk runs at a time; a report that comes while one runs is dropped, since the running
//! walk covers the same days. A sign-out or a switch of chat account during a walk counts as
//! a wipe: nothing more is sent or marked.
class ChatActivityReports
{
public:
    //! \a chats, the settings \a settings reaches and the analytics service \a analytics
    //! reaches must outlive this; a walk may still run when its holder lets go, so the holder
    //! keeps this until the process exits.
    ChatActivityReports(ChatWiring& chats, std::function<settings::LocalAppRepository&()> settings,
                        std::function<analytics::AppAnalyticsService&()> analytics);

    //! Starts a walk unless one runs or no chat user is signed in; never waits.
    void run();
    //! Whether a walk runs now.
    bool isRunning() const { return m_running; }

private:
    Future<void> walk();

    ChatWiring& m_chats;
    std::function<settings::LocalAppRepository&()> m_settings;
    std::function<analytics::AppAnalyticsService&()> m_analytics;
    std::unique_ptr<analytics::ChatActivityWalk> m_walk;
    QString m_walkingFor;
    bool m_running = false;
};

} // namespace pellum::app
