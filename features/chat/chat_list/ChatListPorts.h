#pragma once

#include "core/async/Future.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::chat {

class ChatModelContext;
class ChatRoom;
class ChatTexts;
class ChatUsage;

//! \brief One linked account of the WhatsApp network, as the chat list shows it.
struct ChatListAccount
{
    QString id;
    //! The account's bridge state by name: "connected", "connecting", "badCredentials",
    //! "loggedOut", "unknownError", "transientDisconnect", ...
    QString state;
    QString network;
    std::optional<QString> networkName;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> username;
    std::optional<QString> name;
    bool operator==(const ChatListAccount&) const = default;
};

//! \brief What the chat list needs of the chat service, the contact service, the linked
//! network accounts and the screens it opens. The composition root fills it from the real
//! services; tests give fakes. Required: setRoomsUpdated, fetchVisibleRoomIds,
//! fetchRoomsByIds and texts; a controller given ports without one of them fails at construction
//! (ArgumentError), one that QML made fails its first start. Every other unset port does
//! nothing (a read answers empty).
struct ChatListPorts
{
    std::function<Future<void>()> ensureLocalReady;
    std::function<bool()> isLocalReady;
    //! Registers (or with an empty function removes) the callback under \a key that the
    //! chat service calls with the ids of changed rooms.
    std::function<void(const std::string& key, std::function<void(const QStringList&)> callback)> setRoomsUpdated;
    //! Every visible room id: pinned first, then newest activity first, then by name.
    std::function<Future<std::vector<QString>>()> fetchVisibleRoomIds;
    //! The visible rooms among \a ids.
    std::function<Future<std::map<QString, ChatRoom>>(QSet<QString> ids)> fetchRoomsByIds;
    //! What the rows read of the session: who sent the own messages, the avatars' downloads.
    //! Unset: the empty context (nobody signed in, no avatars).
    std::function<std::shared_ptr<const ChatModelContext>()> modelContext;
    //! The chat service's and the contact service's starts, run in the background.
    std::function<Future<void>()> initializeChat;
    std::function<Future<void>()> initializeContacts;

    //! The accounts of the WhatsApp network; none while the bridge accounts are not loaded.
    std::function<std::optional<std::vector<ChatListAccount>>()> networkAccounts;
    //! Puts \a callback into the bridge list's chat-screen slot (an empty one clears it).
    std::function<void(std::function<void()> callback)> setBridgesListener;
    //! Whether a history import runs for the account, whether any import runs, and whether
    //! the first rooms have arrived since the chat started.
    std::function<bool(const QString& accountId)> isImporting;
    std::function<bool()> hasImports;
    std::function<bool()> firstRoomsReceived;
    //! Calls \a callback whenever the imports or the first-rooms flag change (an empty
    //! one stops it).
    std::function<void(std::function<void()> callback)> watchCardInputs;

    //! Entry points of the screens the list opens; each completes when the screen closes.
    std::function<Future<void>(QString entryPoint)> openContactPicker;
    std::function<Future<void>(QString entryPoint)> openNetworkOnboarding;
    std::function<Future<void>()> openSearch;
    std::function<void(QString roomId)> openRoom;

    //! Where the openings and searches are counted; not owned. Unset: the counters the engine
    //! of a list that QML made was given (none: nothing is counted).
    ChatUsage* usage = nullptr;
    //! The texts of the rows' titles and previews; not owned, it outlives the list.
    const ChatTexts* texts = nullptr;
};

} // namespace pellum::chat
