#pragma once

#include "core/async/Future.h"

#include <QtCore/QString>

#include <functional>
#include <optional>

namespace pellum::chat {
class ChatEvent;
} // namespace pellum::chat

namespace pellum::chatui {

//! \brief What the media bubbles need of the chat media store and the chat service, by
//! event so that encrypted attachments are decrypted on the way. The program installs
//! the file service's chat media cache and the chat service; tests install fakes. Until
//! then no file is found and no event is written.
struct MessageMediaAccess
{
    using PathFuture = Future<std::optional<QString>>;

    //! The local copy of the event's attachment, downloading (and decrypting) it when needed.
    std::function<PathFuture(const chat::ChatEvent&)> resolve;
    //! The local copy when there is one; never downloads.
    std::function<PathFuture(const chat::ChatEvent&)> cached;
    //! Writes \a changed over \a original; false when the event is gone.
    std::function<Future<bool>(const chat::ChatEvent& original, const chat::ChatEvent& changed)> updateEvent;

    static const MessageMediaAccess& current();
    static void install(MessageMediaAccess access);
};

} // namespace pellum::chatui
