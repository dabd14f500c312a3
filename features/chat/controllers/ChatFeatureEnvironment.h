#pragma once

#include "core/async/Future.h"
#include "features/chat/media_viewer/MediaViewerVideo.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"

#include <QtCore/QString>

class QJSEngine;
class QObject;

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::chatui {

class ChatWindowBackend;

//! \brief What the chat screens are given by the program: the chat home's room names, the
//! chat home and the chat window take it from the QML engine they run in when they start
//! (provideChatFeatureEnvironment); one built in C++ is given it. View tests give their
//! engine fakes. Every hook is optional: an unset one leaves the screens empty (no window
//! backend: no timeline; no room reader: no open room; no assistant hooks: nothing is
//! attached).
struct ChatFeatureEnvironment
{
    //! The backend of a new chat window.
    std::function<std::shared_ptr<ChatWindowBackend>()> windowBackend;
    //! One visible room by id, none when it is not visible.
    std::function<Future<std::optional<chat::ChatRoom>>(QString roomId)> fetchRoom;
    //! Starts the chat service (once; a later call after a failure tries again).
    std::function<Future<void>()> startChat;
    //! The visible rooms in the chat list's order.
    std::function<Future<std::vector<chat::ChatRoom>>()> visibleRooms;
    //! The number of linked network accounts.
    std::function<Future<int>()> accountCount;
    //! Calls \a changed whenever the linked network accounts may have changed, until
    //! \a context goes.
    std::function<void(QObject* context, std::function<void()> changed)> watchAccounts;
    //! Removes every chat message attached to the assistant as context.
    std::function<void()> clearAssistantAttachments;
    //! Attaches chat messages to the assistant's next turn, and removes them again.
    std::function<void(const std::vector<chat::ChatEvent>&)> attachAssistantEvents;
    std::function<void(const std::vector<chat::ChatEvent>&)> detachAssistantEvents;
    //! Calls \a removed with the event id of each message the assistant's own card took off
    //! its next message, until \a context goes.
    std::function<void(QObject* context, std::function<void(const QString& eventId)> removed)> watchAssistantRemovals;
    //! The video pages' ports of a media viewer a chat window opens; the window gives them
    //! the chat's texts.
    MediaViewerVideoPorts videoPorts;
};

//! Gives \a engine the chat screens' \a environment, before it loads a view that uses it.
void provideChatFeatureEnvironment(QJSEngine& engine, const ChatFeatureEnvironment& environment);

} // namespace pellum::chatui
