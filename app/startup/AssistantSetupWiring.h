#pragma once

#include "services/dorvik/varnel/VarnelSetupPorts.h"

namespace pellum::app {
class ChatWiring;
class CollectionWiring;
} // namespace pellum::app
namespace pellum::supabase {
class SupabaseService;
} // namespace pellum::supabase

namespace pellum::app::ai_wiring {

//! The chat, collection and extraction services as the assistant's set-up reaches them;
//! \a chats, \a collections and the backend client holder \a backend must outlive the ports.
dorvik::varnel::VarnelSetupPorts assistantSetupPorts(ChatWiring& chats, CollectionWiring& collections,
                                                     supabase::SupabaseService& backend);

} // namespace pellum::app::ai_wiring
