#pragma once

#include "services/extraction/scheduler/ExtractionScheduler.h"

namespace pellum::notifications {
class NotificationService;
}
namespace pellum::network {
class NetworkUtils;
}
namespace pellum::dorvik {
class DorvikServices;
} // namespace pellum::dorvik
namespace pellum::extraction {
class ExtractionLauncher;
}

namespace pellum::app {

class ChatWiring;
class AccountsWiring;
class CollectionWiring;
class FillWiring;
class TextTable;

//! When the chats of \a chats last became connected, on the wall clock: now less how long
//! they have been connected, measured on the monotonic clock, which a change of the wall
//! clock does not move and a walkthrough can skip. None while not connected.
std::function<std::optional<utils::Instant>()> chatsConnectedSince(ChatWiring& chats);

//! The background scheduler's ports over the program's services: the workspace and
//! account, the chat service, the extraction service and repository, the review, the text
//! table and router for the notice, and \a notifications to show it.
//!
//! Each cycle's session is started by \a launcher (required), which also closes a
//! carried-on run with nothing left; the live sessions are its. \a chats is the program's
//! chat engine, \a collections holds its review, a check or cycle gives way to the fills of
//! \a fills, and \a accounts reaches the app service (the AI terms); the notifications'
//! words come from \a texts; cycles run while \a network sees a connection; each cycle's
//! launch starts the AI service of \a ai first; all seven outlive the ports.
extraction::ExtractionScheduler::Ports programSchedulerPorts(notifications::NotificationService& notifications,
                                                             std::shared_ptr<extraction::ExtractionLauncher> launcher,
                                                             ChatWiring& chats, CollectionWiring& collections,
                                                             FillWiring& fills, AccountsWiring& accounts, const TextTable& texts,
                                                             network::NetworkUtils& network, dorvik::DorvikServices& ai);

} // namespace pellum::app
