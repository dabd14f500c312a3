#pragma once

#include "core/async/Future.h"

#include <QtCore/QString>

#include <functional>
#include <optional>

namespace pellum::chat {
class ChatEvent;
} // namespace pellum::chat

namespace pellum::files {
class FileDialogs;
} // namespace pellum::files

namespace pellum::chatui {

//! \brief What the media bubbles need of the chat media store and the chat service, by
//! event so that encrypted attachments are decrypted on the way, and the save dialog. The
//! program installs the file service's chat media cache, the chat service and the files
//! area's dialogs; tests install fakes. Until then no file is found, no event is written
//! and nothing is saved.
struct MessageMediaAccess
{
    using PathFuture = Future<std::optional<QString>>;

    //! The local copy of the event's attachment, downloading (and decrypting) it when needed.
    std::function<PathFuture(const chat::ChatEvent&)> resolve;
    //! The local copy when there is one; never downloads.
    std::function<PathFuture(const chat::ChatEvent&)> cached;
    //! Writes \a changed over \a original; false when the event is gone.
    std::function<Future<bool>(const chat::ChatEvent& original, const chat::ChatEvent& changed)> updateEvent;
    //! The save dialog the bubbles and the message menu save through; not owned. Unset,
    //! `saveDialogs` fails.
    files::FileDialogs* dialogs = nullptr;

    //! The save dialog; StateError when none was given.
    files::FileDialogs& saveDialogs() const;

    static const MessageMediaAccess& current();
    static void install(MessageMediaAccess access);
};

} // namespace pellum::chatui
