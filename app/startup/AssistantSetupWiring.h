#pragma once

#include "services/dorvik/varnel/VarnelSetupPorts.h"

namespace pellum::app {
class ChatWiring;
class CollectionWiring;
class FillWiring;
} // namespace pellum::app
namespace pellum::supabase {
class SupabaseService;
} // namespace pellum::supabase

namespace pellum::app::ai_wiring {

//! The chat, collection and extraction services as the assistant's set-up reaches them,
//! its first reads going through the fill queue and the fill offer of \a fills; \a chats,
//! \a collections, \a fills and the backend client holder \a backend must outlive the ports.
dorvik::varnel::VarnelSetupPorts assistantSetupPorts(ChatWiring& chats, CollectionWiring& collections, FillWiring& fills,
                                                     supabase::SupabaseService& backend);

} // namespace pellum::app::ai_wiring
