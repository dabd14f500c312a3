#pragma once

#include "core/async/Future.h"
#include "core/ui/MediaResolutionCache.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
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
//! The program builds its file store and gives it to the QML engine of its window
//! (`QmlProgramObjects::provide<ChatMediaFiles>`); the media views that QML makes take it from
//! their engine when they start. A view without a store (an engine given none) answers
//! "no copy" to every lookup and remembers nothing.
class ChatMediaFiles : public QObject
{
    Q_OBJECT

public:
    using PathFuture = async::Future<std::optional<QString>>;

    using QObject::QObject;
    ~ChatMediaFiles() override = default;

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

    //! What the image views over this store found, by content address; they share it.
    MediaResolutionCache& imageResolutions() { return m_imageResolutions; }
    //! What the video views over this store found for their thumbnails; they share it.
    MediaResolutionCache& videoThumbnailResolutions() { return m_videoThumbnailResolutions; }

private:
    MediaResolutionCache m_imageResolutions;
    MediaResolutionCache m_videoThumbnailResolutions;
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
