#pragma once

#include "core/async/Future.h"

#include <functional>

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
//! open through their \a hosts, the chat search through \a openSearch (done when the search closes);
//! the linked network accounts and the history imports are not known yet, so no network cards show.
void provideChatListPorts(QJSEngine& engine, Router& router, ChatWiring& chats, const ChatScreenHosts& hosts,
                          const chat::ChatTexts& texts, std::function<Future<void>()> openSearch);

} // namespace pellum::app
