#pragma once

//! \file
//! What the message notifier needs of the chat service and the native core.

#include "corelink/notify/PushRecords.h"
#include "core/async/Future.h"
#include "services/chat/models/ChatRoom.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellum::notifications {

//! \brief The chat service as the message notifier uses it.
class NotifierChat
{
public:
    using IncomingMessage = std::function<void(const QString& roomId, const QString& eventId)>;
    using RoomsUpdated = std::function<void(const QStringList& roomIds)>;
    using SignedIn = std::function<void()>;

    virtual ~NotifierChat() = default;
    //! Starts the chat service (once) and waits for it.
    virtual Future<void> initialize() = 0;
    //! Whether the chat service is signed in to the homeserver.
    virtual bool isSignedIn() const = 0;
    //! The signed-in Matrix user id, if known.
    virtual std::optional<QString> userId() const = 0;
    //! Whether the room is on screen in the chat window.
    virtual bool isViewingRoom(const QString& roomId) const = 0;

    //! Callbacks under a name; registering a present name replaces its callback.
    virtual void setIncomingMessageCallback(const std::string& name, IncomingMessage callback) = 0;
    virtual void setRoomsUpdatedCallback(const std::string& name, RoomsUpdated callback) = 0;
    //! Called each time the chat service completes a homeserver sign-in.
    virtual void setSignedInCallback(const std::string& name, SignedIn callback) = 0;
    virtual void removeIncomingMessageCallback(const std::string& name) = 0;
    virtual void removeRoomsUpdatedCallback(const std::string& name) = 0;
    virtual void removeSignedInCallback(const std::string& name) = 0;

    //! Which of \a roomIds are visible rooms.
    virtual Future<QStringList> visibleRoomIds(const QStringList& roomIds) = 0;
    virtual Future<std::vector<chat::ChatRoom>> fetchRoomsByIds(const QStringList& roomIds) = 0;
};

//! The native core's rendering of an event's notification text.
using NotificationRenderer = std::function<Future<std::optional<corelink::notify::PushNotification>>(
    const std::string& eventId, const corelink::notify::PushLabels& labels)>;

} // namespace pellum::notifications
