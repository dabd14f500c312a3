#pragma once

class QJSEngine;

namespace pellum::chat {
class ChatTexts;
}

namespace pellum::app {

struct ChatScreenHosts;
class ChatWiring;
class Router;

//! Gives \a engine the ports of the chat lists its screens make: the real chat service and
//! the routes they open, with the program's chat \a texts (which outlive them); the chat set-up and the contact picker
//! open through their \a hosts. Until its screen exists, the chat search opens the search route's page;
//! the linked network accounts and the history imports are not known yet, so no network cards show.
void provideChatListPorts(QJSEngine& engine, Router& router, ChatWiring& chats, const ChatScreenHosts& hosts,
                          const chat::ChatTexts& texts);

} // namespace pellum::app
