#pragma once

#include "core/async/Future.h"
#include "features/chat/media_viewer/MediaViewerVideo.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"

#include <QtCore/QString>

class QObject;

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::chatui {

class ChatWindowBackend;

//! \brief What the chat screens are given by the program; tests install fakes. Unset
//! hooks leave the screens empty.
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
    //! The video pages' ports of a media viewer a chat window opens; the window gives them
    //! the chat's texts.
    MediaViewerVideoPorts videoPorts;

    static ChatFeatureEnvironment& current();
    static void install(ChatFeatureEnvironment environment);
};

} // namespace pellum::chatui
