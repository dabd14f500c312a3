/*
 * Fills one access object with functions over the file service and the chat sender, and hands it
 * to the script engine for the message views. The services come in as functions that are called at
 * each use, so setting this up doesn't reach for them yet.
 */
#include "features/chat/controllers/MessageMediaBackend.h"

#include "features/chat/message_views/MessageMediaAccess.h"
#include "services/chat/service/ChatSender.h"
#include "services/chat/service/ChatService.h"
#include "services/files/models/MatrixFile.h"
#include "services/files/service/FileService.h"

namespace pellum::chatui {

void provideMessageMediaBackend(QJSEngine& engine, std::function<chat::ChatService&()> chats,
                                std::function<files::FileService&()> fileService, files::FileDialogs& dialogs)
{
    MessageMediaAccess access;
    // A malformed attachment fails its future instead of throwing into the view.
    access.resolve = [fileService](const chat::ChatEvent& event) -> MessageMediaAccess::PathFuture {
        // The service look-up and the conversion of the event both run inside the try, so a throw
        // from either arrives as a failed future.
        try {
            return fileService().resolveChatMedia(files::MatrixFile::fromChatEvent(event));
        } catch (...) {
            return MessageMediaAccess::PathFuture::failed(std::current_exception());
        }
    };
    access.cached = [fileService](const chat::ChatEvent& event) -> MessageMediaAccess::PathFuture {
        try {
            return fileService().cachedChatMedia(files::MatrixFile::fromChatEvent(event));
        } catch (...) {
            return MessageMediaAccess::PathFuture::failed(std::current_exception());
        }
    };
    access.updateEvent = [chats](const chat::ChatEvent& original, const chat::ChatEvent& changed) {
        return chats().sender().updateEvent(original, changed);
    };
    // Only the address is kept.
    access.dialogs = &dialogs;
    provideMessageMediaAccess(engine, std::move(access));
}

} // namespace pellum::chatui
