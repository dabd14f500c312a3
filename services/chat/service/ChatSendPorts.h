#pragma once

#include "core/async/Future.h"

#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pellum::files {
class AppFile;
} // namespace pellum::files

namespace pellum::chat {

//! \brief What the send side of the chat service needs beyond the core and the store.
//! Unset ports take the program's own: the file roots, no usage recording; the chat wiring
//! gives the media library's calls, and unset media ports act as with no library.
struct ChatSendPorts
{
    // Usage figures of sends.
    //! "sent" or "delivered" with the time since the send began.
    std::function<void(const QString& timing, std::chrono::milliseconds elapsed)> recordTiming;
    struct Failure
    {
        QString errorType;
        bool isAutoRetry = false;
        bool isRetry = false;
        QString messageType;
        QString stage;
    };
    std::function<void(const Failure& failure)> sendFailed;
    //! How many echoes a sync start re-sends, and the age of the oldest.
    std::function<void(int count, std::chrono::milliseconds oldestAge)> autoResent;
    //! "reactionAdded", "reactionRemoved", "actionFailed".
    std::function<void(const QString& action)> countAction;

    // Media re-encoding; 0 is success.
    std::function<Future<int>(QString input, QString output, int quality, int maxWidth, int maxHeight)> imageCompress;
    std::function<Future<int>(QString input, QString output)> videoCompress;
    std::function<Future<int>(QString input, QString output)> audioRemux;
    //! A local file of the kind its content shows.
    std::function<Future<std::shared_ptr<files::AppFile>>(QString path, QString name)> fileFromPath;

    // Folders.
    //! The folder of a room's attachments (chat media storage); fails for a malformed id.
    std::function<QString(const QString& roomId)> roomFolder;
    //! The program's temporary folder (re-encoded copies).
    std::function<QString()> temporaryFolder;
    //! The platform's temporary folder (voice-note remuxes).
    std::function<QString()> systemTemporaryFolder;
};

} // namespace pellum::chat
