#pragma once

#include "services/analytics/models/AnalyticsTrack.h"

#include <memory>

namespace pellum::autopilot {
class AutopilotActivity;
class AutopilotHost;
class ReviewPrompts;
} // namespace pellum::autopilot
namespace pellum::collection {
class CollectionFeatureHost;
}
namespace pellum::network {
class NetworkUtils;
}
namespace pellum::ui {
class Snackbars;
}

namespace pellum::app {

class AccountsWiring;
class Router;
class ChatWiring;
class CollectionWiring;
class TextTable;

//! \brief The program's autopilot for its views: one activity over the current scheduler,
//! extraction service, chats and network, and the host the autopilot page takes, whose
//! questions go to the root view's \a prompts, whose create-collection action opens the
//! collections' create form through \a collections, whose links go through \a router and
//! whose errors show in \a bars. Its cards save the autopilot settings through the
//! extraction service, as the signed-in user's in the current workspace.
//!
//! Each call reaches the wiring's current objects, so those rebuilt after a sign-out are
//! used; a view that listens follows the scheduler and service that were current when it
//! began. Every argument outlives the bindings.
class AutopilotBindings
{
public:
    AutopilotBindings(ChatWiring& chats, CollectionWiring& wiring, AccountsWiring& accounts, const TextTable& texts,
                      network::NetworkUtils& network, autopilot::ReviewPrompts& prompts,
                      collection::CollectionFeatureHost& collections, Router& router, ui::Snackbars& bars,
                      analytics::AnalyticsTrack track);
    ~AutopilotBindings();
    AutopilotBindings(const AutopilotBindings&) = delete;
    AutopilotBindings& operator=(const AutopilotBindings&) = delete;

    autopilot::AutopilotActivity& activity() const { return *m_activity; }
    autopilot::AutopilotHost& host() const { return *m_host; }

private:
    std::unique_ptr<autopilot::AutopilotActivity> m_activity;
    std::unique_ptr<autopilot::AutopilotHost> m_host;
};

} // namespace pellum::app
