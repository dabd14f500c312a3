#pragma once

#include "core/lifecycle/RetiringSlot.h"
#include "services/analytics/service/ChatUsageService.h"

#include <functional>
#include <optional>

namespace pellum::analytics {
class AppAnalyticsService;
} // namespace pellum::analytics
namespace pellum::settings {
class LocalAppRepository;
} // namespace pellum::settings

namespace pellum::app {

class ChatWiring;
class CollectionWiring;

//! \brief The program's one set of usage counters (in a RetiringSlot: a sign-out's wipe
//! retires it and the next use builds a fresh one), over the app settings, the analytics
//! service, the chat store's activity reads and the collections of the current workspace.
//!
//! The chat service starts a flush whenever its sync reports that it is initialised, the
//! application's lifecycle resumes and pauses the clocks, and the screens count through the
//! adapters that reach `service()`.
class UsageWiring
{
public:
    //! \a chats, \a collections and what \a settings and \a analytics reach outlive this.
    UsageWiring(ChatWiring& chats, CollectionWiring& collections,
                std::function<settings::LocalAppRepository&()> settings,
                std::function<analytics::AppAnalyticsService&()> analytics);
    ~UsageWiring();
    UsageWiring(const UsageWiring&) = delete;
    UsageWiring& operator=(const UsageWiring&) = delete;

    analytics::ChatUsageService& service() { return m_service.get(); }
    std::function<analytics::ChatUsageService&()> access() { return m_service.accessor(); }
    //! Whether the application is in front; until set, its state counts as not known yet.
    void setLifecycle(std::function<bool()> resumed) { m_resumed = std::move(resumed); }

private:
    std::unique_ptr<analytics::ChatUsageService> make();

    ChatWiring& m_chats;
    CollectionWiring& m_collections;
    std::function<settings::LocalAppRepository&()> m_settings;
    std::function<analytics::AppAnalyticsService&()> m_analytics;
    std::function<bool()> m_resumed;
    lifecycle::RetiringSlot<analytics::ChatUsageService> m_service;
};

} // namespace pellum::app
