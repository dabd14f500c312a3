#pragma once

namespace pellum::app {

class ChatWiring;
class Router;

//! Gives the chat lists that the screens make the real chat service, the program's text
//! table and the routes they open; the chat set-up and the contact picker open through
//! their hosts. Until its screen exists, the chat search opens the search route's page;
//! the linked network accounts and the history imports are not known yet, so no network cards show.
void installChatListPorts(Router& router, ChatWiring& chats);

} // namespace pellum::app
