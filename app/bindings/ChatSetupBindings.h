#pragma once

namespace pellum::app {

class ChatWiring;

//! Gives the chat set-up (its network list, login flow and onboarding) the chat service's
//! bridges, the history imports, the chat analytics, the clipboard and the application's
//! lifecycle, and the encryption screens the chat service's encryption side.
void installChatSetupPorts(ChatWiring& chats);

} // namespace pellum::app
