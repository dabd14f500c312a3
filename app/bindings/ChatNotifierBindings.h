#pragma once

#include "services/notifications/MessageNotifierPorts.h"

#include <QtCore/QMetaObject>

#include <functional>
#include <map>
#include <string>

namespace pellum::chat {
class ChatRepository;
class ChatService;
} // namespace pellum::chat

namespace pellum::app {

//! \brief The chat service as the message notifier sees it.
//!
//! The service is looked up at each call, because a sign-out replaces it. A sign-in
//! counts as completed when the sync connects: the service syncs only with a homeserver
//! sign-in, and a start that was offline or refused connects once it has signed in.
class ChatServiceNotifierChat : public notifications::NotifierChat
{
public:
    //! Where the service and its repository are found; both are required.
    struct Sources
    {
        std::function<chat::ChatService&()> service;
        std::function<chat::ChatRepository&()> repository;
    };

    //! ArgumentError when the service is unset.
    explicit ChatServiceNotifierChat(Sources sources);
    ~ChatServiceNotifierChat() override;

    Future<void> initialize() override;
    bool isSignedIn() const override;
    std::optional<QString> userId() const override;
    bool isViewingRoom(const QString& roomId) const override;

    void setIncomingMessageCallback(const std::string& name, IncomingMessage callback) override;
    void setRoomsUpdatedCallback(const std::string& name, RoomsUpdated callback) override;
    void setSignedInCallback(const std::string& name, SignedIn callback) override;
    void removeIncomingMessageCallback(const std::string& name) override;
    void removeRoomsUpdatedCallback(const std::string& name) override;
    void removeSignedInCallback(const std::string& name) override;

    Future<QStringList> visibleRoomIds(const QStringList& roomIds) override;
    Future<std::vector<chat::ChatRoom>> fetchRoomsByIds(const QStringList& roomIds) override;

private:
    chat::ChatService& service() const;
    chat::ChatRepository& repository() const;

    Sources m_sources;
    std::map<std::string, QMetaObject::Connection> m_signedIn;
};

} // namespace pellum::app
