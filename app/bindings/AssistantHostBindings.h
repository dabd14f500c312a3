#pragma once

#include "features/assistant/AssistantHost.h"

namespace pellum::app {

class CompositionRoot;
class TextTable;

//! The assistant view host's ports over the program's services: the controller the program
//! holds now, the text table, the chats the pickers search and page through, the chat session for avatars,
//! the open collection page's chips, what the suggestion rows follow, the analytics surface
//! and the unreviewed drafts of the header's chip. \a root and
//! \a texts outlive the ports.
assistant::AssistantHost::Ports programAssistantHostPorts(CompositionRoot& root, const TextTable& texts);

} // namespace pellum::app
