#pragma once

#include "core/async/Future.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

#include <optional>

namespace pellum::ui {

//! \brief What the media views need to know of one chat file.
struct ChatMediaFile
{
    QString contentUri; //!< "mxc://server/id"; empty while the message is being sent
    QString name;
    std::optional<qint64> size;
    bool encrypted = false; //!< the file of an encrypted room: it must be downloaded to be read
};

//! \brief An authenticated download of a chat file: the address and the headers to send.
struct ChatMediaRequest
{
    QString url;
    QList<QPair<QByteArray, QByteArray>> headers;
};

//! \brief The chat file store as the media views see it: the local copy of a chat file,
//! with or without downloading it.
//!
//! The chat service installs its file store here; until one is installed every lookup
//! answers "no copy".
class ChatMediaFiles
{
public:
    using PathFuture = async::Future<std::optional<QString>>;

    virtual ~ChatMediaFiles() = default;

    //! The store's own copy when it is already on disk, found without waiting.
    virtual std::optional<QString> locallyCached(const ChatMediaFile& file) const = 0;
    //! The local copy, without downloading.
    virtual PathFuture cachedChatMedia(const ChatMediaFile& file) = 0;
    //! The local copy, downloading and decrypting it when needed; none on failure.
    virtual PathFuture resolveChatMedia(const ChatMediaFile& file) = 0;
    //! The homeserver request that downloads \a file, for players that stream it; none when
    //! the file has no valid content address or no one is signed in.
    virtual std::optional<ChatMediaRequest> downloadRequest(const ChatMediaFile& file) const
    {
        Q_UNUSED(file);
        return std::nullopt;
    }

    static ChatMediaFiles* instance() { return s_instance; }
    //! Not owned; pass nullptr before the store goes away.
    static void setInstance(ChatMediaFiles* files) { s_instance = files; }

private:
    static inline ChatMediaFiles* s_instance = nullptr;
};

//! \brief Files that this program itself is sending, the only local paths a media view
//! shows directly. Paths from received content never get here, so a peer cannot point a
//! view at an arbitrary file on this machine.
class OwnMediaPaths
{
public:
    static void remember(const QString& path);
    static void forget(const QString& path);
    static bool isOwn(const QString& path);
    static void clear();
};

} // namespace pellum::ui
