#pragma once

#include "core/async/Future.h"
#include "core/ui/ChatMediaFiles.h"
#include "core/ui/ThumbnailMemoryCache.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>
#include <optional>

namespace pellum::ui {

//! \brief The native media library's frame extraction, as the video views use it.
//!
//! The program builds its extractor and gives it to the QML engine of its window
//! (`QmlProgramObjects::provide<VideoFrameExtractor>`); the video views that QML makes take it
//! from their engine when they start. Without one encrypted videos get no still.
class VideoFrameExtractor : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~VideoFrameExtractor() override = default;
    //! Writes a JPEG frame of \a input at \a positionMs, scaled to fit \a maxWidth (and
    //! \a maxHeight unless 0), to \a output; 0 on success. Runs off the UI thread.
    virtual async::Future<int> imageThumb(const QString& input, const QString& output, int positionMs, int maxWidth, int maxHeight) = 0;
};

//! \brief Where the video views keep the stills they make: the folder that holds chat/.
//!
//! The program gives one to the QML engine of its window
//! (`QmlProgramObjects::provide<VideoStillsFolder>`); the video views that QML makes take it
//! from their engine when they start. A view of an engine given none keeps its stills in the
//! application's data folder and keeps none in memory.
class VideoStillsFolder : public QObject
{
    Q_OBJECT

public:
    explicit VideoStillsFolder(QString root, QObject* parent = nullptr)
        : QObject(parent), m_root(std::move(root)), m_memory(std::make_shared<ThumbnailMemoryCache>())
    {
    }

    const QString& root() const { return m_root; }
    //! The stills last used by every view of this folder, shared with the stills still being
    //! made.
    const std::shared_ptr<ThumbnailMemoryCache>& memory() const { return m_memory; }

private:
    QString m_root;
    std::shared_ptr<ThumbnailMemoryCache> m_memory;
};

//! \brief What a still is made from.
struct VideoThumbnailRequest
{
    QString eventId;
    QList<QPair<QByteArray, QByteArray>> headers;
    int maxWidth = 512;
    QString roomId;
    ChatMediaFile file;
    //! The video's local path or the address it streams from.
    QString source;
    //! The file store an encrypted video's local copy comes from; without one an encrypted
    //! video gets no still.
    QPointer<ChatMediaFiles> files;
    //! What makes an encrypted video's still from its local copy; without one an encrypted
    //! video gets no still.
    QPointer<VideoFrameExtractor> extractor;
    //! The folder that holds chat/, where the still is kept on disk; the application's data
    //! folder when empty.
    QString storageRoot;
    //! The stills kept in memory (`VideoStillsFolder::memory`); without it each still is read
    //! from its file or made.
    std::shared_ptr<ThumbnailMemoryCache> memory{};
};

//! \brief Makes and keeps the stills of chat videos: in the request's memory cache, in files
//! on disk, and one generation at a time for the whole process.
class VideoThumbnailUtils
{
public:
    using BytesFuture = async::Future<std::optional<QByteArray>>;
    //! Encrypted videos above this size are not downloaded just for a still.
    static constexpr qint64 kMaxEncryptedDownload = 26'214'400;
    static constexpr int kPositionMs = 1000;

    //! JPEG bytes of a still of the video, from memory, from its file or newly made; none
    //! when none could be had.
    static BytesFuture generate(const VideoThumbnailRequest& request);
    //! A still of the local file \a input through \a extractor, written to \a output and
    //! kept in \a memory when given; none without an extractor.
    static BytesFuture generateWithFFmpeg(VideoFrameExtractor* extractor, const QString& output, int maxWidth, const QString& input,
                                          std::shared_ptr<ThumbnailMemoryCache> memory);

    //! Digest of "source|1000|maxWidth|image/jpeg".
    static QString generationKey(const QString& source, int maxWidth);
    //! Digest of "input|1000|maxWidth|image/jpeg||ffmpeg".
    static QString extractionKey(const QString& input, int maxWidth);
    //! The room's "<event>_thumb.jpg" under \a storageRoot, or "<key>.jpg" in its thumbnails
    //! folder without a room.
    static QString thumbnailFile(const QString& storageRoot, const QString& eventId, const QString& roomId, const QString& key);

    //! Where stills are kept when a request names no folder: the application's data folder.
    static QString defaultStorageRoot();
};

} // namespace pellum::ui
