/*
 * Produces a JPEG still for a video, looking first in memory, then on disk, and only then
 * extracting one. generate() answers a memory hit at once and otherwise runs inPool() through a
 * shared lock. From there plain videos go to the streaming player, and encrypted ones to a local
 * copy and the frame extractor. An extraction that fails ends in an empty result, not an
 * exception. generateWithFFmpeg() can also be called directly, and then does not pass through the
 * lock.
 */
#include "core/ui/VideoThumbnailUtils.h"

#include "core/async/Async.h"
#include "core/async/SequentialLock.h"
#include "core/logging/LogCategories.h"
#include "core/ui/ChatMediaPaths.h"
#include "core/ui/MpvFrameGrabber.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>

namespace pellum::ui {

namespace {

using Bytes = std::optional<QByteArray>;

// Built on first use and shared by the whole process, so requests from different callers meet at
// the same lock.
async::SequentialLock<Bytes>& pool()
{
    static async::SequentialLock<Bytes> lock;
    return lock;
}

std::optional<QByteArray> readFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // An empty file counts as a failure, so a zero-length thumbnail is made again instead of being
    // returned.
    if (bytes.isEmpty()) {
        *error = QStringLiteral("empty file");
        return std::nullopt;
    }
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    // QSaveFile replaces the target only at commit(), so a failed or short write leaves no partial
    // thumbnail for a later lookup to find.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Streams the video into the player and keeps the still it takes.
async::Future<Bytes> fromPlayer(VideoThumbnailRequest request, QString key, QString file)
{
    // The static makes initialize() run once per process, before the first grab is sent to a
    // worker; the comma expression only gives it a value to store.
    static const bool initialized = (MpvFrameGrabber::initialize(), true);
    Q_UNUSED(initialized);
    // The worker gets copies of just these three values and never touches the request's file
    // service or memory cache.
    const QString source = request.source;
    const auto headers = request.headers;
    const int maxWidth = request.maxWidth;
    async::Future<MpvFrameGrabber::Result> grabbed = async::runOnWorker([source, headers, maxWidth] {
        return MpvFrameGrabber::grab(source, headers, maxWidth);
    });
    MpvFrameGrabber::Result result;
    try {
        result = co_await grabbed;
    } catch (...) {
        qCWarning(lcUi).noquote() << "VIDEO_THUMBNAIL: Failed to generate thumbnail";
        co_return std::nullopt;
    }
    if (result.jpeg.isEmpty())
        co_return std::nullopt;
    // A failed write does not fail the request: the still goes into memory and back to the caller
    // all the same.
    writeFile(file, result.jpeg);
    if (request.memory)
        request.memory->put(key, result.jpeg);
    qCInfo(lcUi).noquote() << "VIDEO_THUMBNAIL: Saved to caches";
    co_return result.jpeg;
}

// Encrypted files must be on disk first; large ones are used only when already there.
async::Future<Bytes> fromLocalCopy(VideoThumbnailRequest request, QString file)
{
    ChatMediaFiles* files = request.files;
    if (!files)
        co_return std::nullopt;
    // An unknown size counts as small, and so does one exactly at the limit. Above it, only the
    // cached lookup is used.
    const bool small = !request.file.size || *request.file.size <= VideoThumbnailUtils::kMaxEncryptedDownload;
    try {
        ChatMediaFiles::PathFuture local = small ? files->resolveChatMedia(request.file) : files->cachedChatMedia(request.file);
        const std::optional<QString> path = co_await local;
        if (!path || !QFileInfo(*path).isFile())
            co_return std::nullopt;
        // This stores the still in memory under the extraction key of the local path, not the key
        // generate() looks up. A repeated request is therefore answered from the file on disk,
        // which inPool() then stores under its own key.
        VideoThumbnailUtils::BytesFuture extracted = VideoThumbnailUtils::generateWithFFmpeg(request.extractor, file, request.maxWidth, *path,
                                                                                             request.memory);
        const Bytes bytes = co_await extracted;
        co_return bytes;
    } catch (...) {
        qCWarning(lcUi).noquote() << "VIDEO_THUMBNAIL: Failed to thumbnail encrypted video";
        co_return std::nullopt;
    }
}

async::Future<Bytes> inPool(VideoThumbnailRequest request, QString key)
{
    const QString root = request.storageRoot.isEmpty() ? VideoThumbnailUtils::defaultStorageRoot() : request.storageRoot;
    const QString file = VideoThumbnailUtils::thumbnailFile(root, request.eventId, request.roomId, key);
    // Looked up when the task runs, not when generate() is called, so a file written by another
    // request in the meantime is found.
    if (QFileInfo::exists(file)) {
        qCInfo(lcUi).noquote() << "VideoThumbnail: File cache hit for " + request.source;
        QString error;
        // A hit on disk refills memory. A file that cannot be read falls through to generation,
        // which targets the same path.
        if (const auto bytes = readFile(file, &error)) {
            if (request.memory)
                request.memory->put(key, *bytes);
            co_return bytes;
        }
        qCWarning(lcUi).noquote() << "VIDEO_THUMBNAIL: Failed to read from cache, regenerating: " + error;
    }
    qCInfo(lcUi).noquote() << "VIDEO_THUMBNAIL: Cache miss for " + request.source + ", generating...";
    async::Future<Bytes> made = request.file.encrypted ? fromLocalCopy(request, file) : fromPlayer(request, key, file);
    const Bytes bytes = co_await made;
    co_return bytes;
}

// Arguments are taken by value because the coroutine can still be suspended after its caller's
// variables are gone.
async::Future<Bytes> extract(VideoFrameExtractor* extractor, QString input, QString output, int maxWidth, QString key,
                             std::shared_ptr<ThumbnailMemoryCache> memory)
{
    try {
        async::Future<int> status = extractor->imageThumb(input, output, VideoThumbnailUtils::kPositionMs, maxWidth, 0);
        const int code = co_await status;
        QString error;
        // A status of 0 is not enough: the output must also exist and have content, or nothing is
        // cached and the result is empty.
        const Bytes bytes = code == 0 && QFileInfo::exists(output) ? readFile(output, &error) : std::nullopt;
        if (bytes && memory)
            memory->put(key, *bytes);
        co_return bytes;
    } catch (...) {
        qCWarning(lcUi).noquote() << "VIDEO_THUMBNAIL: FFmpeg extraction failed";
        co_return std::nullopt;
    }
}

QString keyOf(const QStringList& parts)
{
    return ChatMediaPaths::digest(parts.join(QLatin1Char('|')));
}

} // namespace

// The width is part of the key, so stills of one source at widths 320 and 640 are kept apart in
// memory.
QString VideoThumbnailUtils::generationKey(const QString& source, int maxWidth)
{
    return keyOf({source, QString::number(kPositionMs), QString::number(maxWidth), QStringLiteral("image/jpeg")});
}

QString VideoThumbnailUtils::extractionKey(const QString& input, int maxWidth)
{
    // The extra parts at the end keep this key different from generationKey() for the same input
    // and width.
    return keyOf({input, QString::number(kPositionMs), QString::number(maxWidth), QStringLiteral("image/jpeg"), QString(), QStringLiteral("ffmpeg")});
}

QString VideoThumbnailUtils::thumbnailFile(const QString& storageRoot, const QString& eventId, const QString& roomId,
                                           const QString& key)
{
    // With a room the path follows from room and event alone, and the key, including its width,
    // plays no part. Without one the key names the file.
    if (!roomId.isEmpty())
        return ChatMediaPaths::videoThumbnail(storageRoot, roomId, eventId);
    return ChatMediaPaths::thumbnails(storageRoot) + QLatin1Char('/') + key + QStringLiteral(".jpg");
}

QString VideoThumbnailUtils::defaultStorageRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

VideoThumbnailUtils::BytesFuture VideoThumbnailUtils::generate(const VideoThumbnailRequest& request)
{
    const QString key = generationKey(request.source, request.maxWidth);
    if (auto hit = request.memory ? request.memory->take(key) : std::nullopt) {
        qCInfo(lcUi).noquote() << "VideoThumbnail: Memory cache hit for " + request.source;
        return BytesFuture::ready(Bytes(*hit));
    }
    // The request is captured by value, since the task may run after the caller's reference has
    // ended.
    return pool().run([request, key] { return inPool(request, key); });
}

VideoThumbnailUtils::BytesFuture VideoThumbnailUtils::generateWithFFmpeg(VideoFrameExtractor* extractor, const QString& output,
                                                                         int maxWidth, const QString& input,
                                                                         std::shared_ptr<ThumbnailMemoryCache> memory)
{
    const QString key = extractionKey(input, maxWidth);
    if (auto hit = memory ? memory->take(key) : std::nullopt)
        return BytesFuture::ready(Bytes(*hit));
    qCInfo(lcUi).noquote() << "VIDEO_THUMBNAIL: Using FFmpeg for " + input;
    // The output folder is created before the extractor is given a path in it; with no extractor
    // or no folder the result is empty at once.
    if (!extractor || !QDir().mkpath(QFileInfo(output).path()))
        return BytesFuture::ready(Bytes());
    return extract(extractor, input, output, maxWidth, key, std::move(memory));
}

} // namespace pellum::ui
