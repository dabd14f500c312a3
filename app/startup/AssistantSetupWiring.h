#pragma once

#include "services/dorvik/varnel/VarnelSetupPorts.h"

namespace pellum::app {
class ChatWiring;
} // namespace pellum::app

namespace pellum::app::ai_wiring {

//! The chat, collection and extraction services as the assistant's set-up reaches them;
//! \a chats must outlive the ports.
dorvik::varnel::VarnelSetupPorts assistantSetupPorts(ChatWiring& chats);

} // namespace pellum::app::ai_wiring
