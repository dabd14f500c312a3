#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"

#include <functional>
#include <vector>

namespace pellum::chatui {

//! What forwarding does through the rest of the program.
struct ForwardPorts
{
    std::function<Future<void>(const chat::ChatRoom& room, const chat::ChatEvent& event)> forwardEvent;
    std::function<void(const chat::ChatRoom& room, const chat::ChatEvent& event)> messageForwarded;
    std::function<void()> actionFailed;
    //! Whether the view that opened the menu still exists.
    std::function<bool()> viewAlive;
    std::function<void(const QString& key)> showSuccess;
    std::function<void(const QString& key)> showError;
};

//! \brief Forwards messages into a chat one after another, stopping at the first failure.
class ForwardMessages
{
public:
    //! How many were forwarded; the snackbar says whether all were.
    static Future<int> forwardAll(ForwardPorts ports, chat::ChatRoom room, std::vector<chat::ChatEvent> events);
};

} // namespace pellum::chatui
