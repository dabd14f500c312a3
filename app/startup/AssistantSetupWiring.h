#pragma once

#include "services/dorvik/varnel/VarnelSetupPorts.h"

namespace pellum::app::ai_wiring {

//! The chat, collection and extraction services as the assistant's set-up reaches them.
dorvik::varnel::VarnelSetupPorts assistantSetupPorts();

} // namespace pellum::app::ai_wiring
