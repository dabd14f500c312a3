#pragma once

namespace pellum::app {

class ChatWiring;
class Router;

//! Gives the new-chat picker the local contact tables, the current workspace, the WhatsApp
//! bridge, the chat store and the room route; and the seen-by list the chat service's
//! reads.
void installNewChatPorts(Router& router, ChatWiring& chats);

} // namespace pellum::app
