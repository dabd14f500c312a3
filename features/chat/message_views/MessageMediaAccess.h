#pragma once

#include "core/async/Future.h"
#include "core/ui/QmlProgramObjects.h"

#include <QtCore/QString>
#include <QtQml/QQmlEngine>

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
//! program gives the window's engine the file service's chat media cache, the chat service
//! and the files area's dialogs (provideMessageMediaAccess); the file, voice-note and
//! contact-card bubbles and the message menu that QML makes take them from their engine,
//! and one built in C++ is given them. Without them no file is found, no event is written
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

    //! \a access with every unset function replaced by the store-less one's.
    static MessageMediaAccess orWithoutStore(MessageMediaAccess access);
    //! No file is found, no event is written, nothing is saved.
    static const MessageMediaAccess& withoutStore();
};

//! Gives \a engine the message views' media \a access (its unset functions find nothing),
//! before it loads a view that uses it; a later one replaces it for the views made after.
void provideMessageMediaAccess(QJSEngine& engine, MessageMediaAccess access);
//! What \a engine was given; none when nothing was.
const MessageMediaAccess* providedMessageMediaAccess(const QJSEngine* engine);

//! The access of \a object: \a given when set, else what the engine of the QML-made
//! \a object was given for its class; the store-less one without either.
template<typename T>
const MessageMediaAccess& messageMediaAccessOf(const T* object, const std::optional<MessageMediaAccess>& given)
{
    if (given)
        return *given;
    const MessageMediaAccess* provided = ui::QmlProgramObjects::providedPorts<T>(qmlEngine(object));
    return provided ? *provided : MessageMediaAccess::withoutStore();
}

} // namespace pellum::chatui
