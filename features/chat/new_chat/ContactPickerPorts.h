#pragma once

#include "services/analytics/models/AnalyticsTrack.h"
#include "core/async/Future.h"
#include "services/chat/models/Contact.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::chat {

class ChatModelContext;
class ChatRoom;

//! \brief The bridge's answer about one phone number.
struct PickerBridgeAnswer
{
    //! Present when the number is reachable on the network.
    std::optional<QString> mxid;
    //! The direct chat with the person, when one exists.
    std::optional<QString> dmRoomId;
};

//! \brief One bridged network as the picker uses it: whether it has linked accounts, and
//! its bridge client's two requests.
struct PickerNetwork
{
    QString id;
    bool hasAccounts = false;
    std::function<Future<PickerBridgeAnswer>(QString identifier)> resolveIdentifier;
    std::function<Future<PickerBridgeAnswer>(QString identifier)> createDirectMessage;
};

//! \brief What the new-chat picker needs of the contact book, the workspace, the bridges,
//! the chat store, analytics and the screens. The composition root fills it from the real
//! services; tests give fakes. An unset read answers empty; an unset action does nothing.
struct ContactPickerPorts
{
    using Properties = analytics::AnalyticsProperties;

    //! The current workspace's uid; "" when none is selected.
    std::function<QString()> workspaceUid;
    std::function<Future<std::vector<Contact>>()> phonebookContacts;
    std::function<Future<std::vector<Contact>>()> whatsAppContacts;
    std::function<Future<std::vector<Contact>>(QString workspaceUid)> workspaceContacts;
    //! The bridged networks in the bridges' order.
    std::function<std::vector<PickerNetwork>()> networks;
    //! The visible rooms among \a ids, by id.
    std::function<Future<std::map<QString, ChatRoom>>(QSet<QString> ids)> fetchRoomsByIds;
    //! What the rows read of the session (the room avatars' downloads). Unset: the empty
    //! context (no avatars).
    std::function<std::shared_ptr<const ChatModelContext>()> modelContext;
    analytics::AnalyticsTrack track;
    //! Tells the usage counters where the next chat opening comes from.
    std::function<void(const QString& source)> openingChat;
    //! Goes to the room's route.
    std::function<void(const QString& roomId)> openRoom;
    //! The program's handler of failures nobody else handles.
    std::function<void(std::exception_ptr error)> reportError;
};

} // namespace pellum::chat
