#pragma once

#include <functional>

#include <QtCore/QString>

class QJSEngine;

namespace pellum::chat {
class ChatUsage;
}

namespace pellum::app {

class ChatWiring;
class CollectionWiring;
class Router;
class TextTable;

//! Gives \a engine the ports of the global search screens it makes: the chat service's
//! room and message searches and the collection service's search (each reached anew, so a
//! sign-out's new services are searched), the texts of \a texts, the chat usage counters
//! \a usage, where a collection opening comes from (\a openingCollection), and the chat and
//! collection routes of \a router. All but the engine outlive the screens.
void provideGlobalSearchPorts(QJSEngine& engine, Router& router, ChatWiring& chats, CollectionWiring& collections,
                              chat::ChatUsage& usage, const TextTable& texts,
                              std::function<void(const QString& source)> openingCollection);

} // namespace pellum::app
