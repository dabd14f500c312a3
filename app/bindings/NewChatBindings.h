#pragma once

#include "features/chat/new_chat/ContactPickerPorts.h"

class QJSEngine;

namespace pellum::chat {
class ChatUsage;
} // namespace pellum::chat

namespace pellum::app {

class ChatWiring;
class Router;

//! What the new-chat picker reads and opens: the local contact tables, the current
//! workspace, the WhatsApp bridge, the chat store and the room route; it counts the chats
//! it opens to \a usage, which outlives the ports.
chat::ContactPickerPorts contactPickerPorts(Router& router, ChatWiring& chats, chat::ChatUsage& usage);

//! Gives \a engine the ports of the seen-by lists its views make: the chat service's reads.
void provideMessageInfoPorts(QJSEngine& engine, ChatWiring& chats);

} // namespace pellum::app
