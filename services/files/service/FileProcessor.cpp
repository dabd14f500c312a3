/*
 * Re-encodes queued media through the media library and hands back a changed row only when the
 * result is smaller. processFile sends each row through the lock into process, which picks the
 * kind from the MIME type, skips what should stay as it is, compresses into a sibling file and
 * compares sizes. A failed compression is logged and answered with the row as it came in.
 * resizeImageBytes does similar work for bytes in memory, in a temporary folder of its own and
 * without taking the lock.
 */
#include "services/files/service/FileProcessor.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/paths/FilePaths.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

namespace pellum::files {

namespace {

enum class MediaKind { none, image, video, audio };

// The prefix is matched with its slash on the lower-cased type, so "Image/PNG" is an image while
// "application/pdf" or an empty type gives none.
MediaKind kindOf(const UploadQueue& row)
{
    const QString mime = row.mimeType.toLower();
    if (mime.startsWith(QLatin1String("image/")))
        return MediaKind::image;
    if (mime.startsWith(QLatin1String("video/")))
        return MediaKind::video;
    if (mime.startsWith(QLatin1String("audio/")))
        return MediaKind::audio;
    return MediaKind::none;
}

QString newExtension(MediaKind kind)
{
    switch (kind) {
    case MediaKind::image:
        return QStringLiteral(".jpg");
    case MediaKind::video:
        return QStringLiteral(".mp4");
    default:
        return QStringLiteral(".m4a");
    }
}

//! \a path without the extension of its last segment.
QString withoutExtension(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The dot must come after the first character of the last segment: "/a/b.png" becomes "/a/b",
    // while "/a/.png" and "/a.b/c" stay whole. Without a slash the index is -1, so a dot at
    // position 0 is still kept.
    return dot > slash + 1 ? path.left(dot) : path;
}

Future<int> compress(const MediaCalls& media, MediaKind kind, const QString& input, const QString& output)
{
    switch (kind) {
    case MediaKind::image:
        return media.imageCompress(input, output, 85, 2048, 2048);
    case MediaKind::video:
        return media.videoCompress(input, output);
    // Stands for audio: process returns for none before it gets here.
    default:
        return media.audioCompress(input, output);
    }
}

// In bytes, 200 KiB. Images below it come back unchanged, except PNGs, which are compressed at any
// size.
constexpr qint64 kLargeImage = 204800;

} // namespace

FileProcessor::FileProcessor(FilePaths& paths, MediaCalls media)
    : Initializer("FileProcessor"), m_paths(paths), m_media(std::move(media))
{
}

Future<void> FileProcessor::onInitialize()
{
    qCInfo(lcFiles).noquote() << logging::text("Initialized");
    co_return;
}

bool FileProcessor::needsProcessing(const UploadQueue& row)
{
    return kindOf(row) != MediaKind::none;
}

QString FileProcessor::thumbnailPath(const QString& stagedPath)
{
    const QFileInfo staged(stagedPath);
    // Both "/q/ab.mp4" and its compressed copy "/q/ab.tmp.mp4" give "/q/thumb_ab.jpg", so the
    // thumbnail is still found after the row's path has changed.
    return staged.path() + QStringLiteral("/thumb_") + staged.baseName() + QStringLiteral(".jpg");
}

Future<UploadQueue> FileProcessor::processFile(UploadQueue row)
{
    // The lambda owns the row, as its turn may come after this call has returned. It also holds a
    // bare this, so the processor must outlive the results still pending.
    return m_lock.run([this, row = std::move(row)]() { return process(row); });
}

Future<UploadQueue> FileProcessor::process(UploadQueue row)
{
    const MediaKind kind = kindOf(row);
    if (kind == MediaKind::none)
        co_return row;
    const qint64 inputSize = QFileInfo(row.localPath).size();
    const QString mime = row.mimeType.toLower();
    if (kind == MediaKind::image) {
        // Re-encoding would lose a GIF's animation and an SVG's drawing.
        if (mime.contains(QLatin1String("gif")) || mime.contains(QLatin1String("svg")))
            co_return row;
        // The bound itself is compressed: a JPEG of 204799 bytes returns here, one of 204800 goes
        // on.
        if (!mime.contains(QLatin1String("png")) && inputSize < kLargeImage)
            co_return row;
    }
    const QString extension = newExtension(kind);
    // The ".tmp" keeps the output apart from the input when both have the same extension:
    // "/q/a.jpg" is written to "/q/a.tmp.jpg".
    const QString output = withoutExtension(row.localPath) + QStringLiteral(".tmp") + extension;
    const std::string label = "\"" + row.fileName.toStdString() + "\"";
    qCInfo(lcFiles).noquote() << logging::text("Processing " + label + "...");
    QElapsedTimer stopwatch;
    stopwatch.start();
    if (kind == MediaKind::video) {
        // The thumbnail is taken from the uncompressed video, and a failure here does not stop the
        // compression. It stays in place even when the row later comes back unchanged.
        Future<int> thumb = m_media.imageThumb(row.localPath, thumbnailPath(row.localPath), 1000, 512, 512);
        std::exception_ptr thumbFailure;
        try {
            co_await thumb; // a non-zero code leaves no thumbnail, which the uploader tolerates
        } catch (...) {
            thumbFailure = std::current_exception();
        }
        if (thumbFailure)
            qCCritical(lcFiles).noquote() << logging::text("Thumbnail extraction failed", thumbFailure);
    }
    Future<int> compressing = compress(m_media, kind, row.localPath, output);
    int code = -1;
    std::exception_ptr failure;
    try {
        code = co_await compressing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCCritical(lcFiles).noquote() << logging::text("Compression failed", failure);
        co_return row;
    }
    const qint64 elapsed = stopwatch.elapsed();
    // A zero code alone is not enough; the output must also exist as a regular file.
    if (code != 0 || !QFileInfo(output).isFile()) {
        qCCritical(lcFiles).noquote() << logging::text("Native processing failed");
        co_return row;
    }
    const qint64 outputSize = QFileInfo(output).size();
    // This has to come before the size comparison, where 0 bytes would count as the best saving
    // and replace the media with nothing.
    if (outputSize == 0) {
        // Left for the uploader's staging clean-up.
        qCCritical(lcFiles).noquote() << logging::text("Native processing produced an empty file");
        co_return row;
    }
    // Equal size counts as no gain. An input size of 0 also ends here, since the output holds at
    // least one byte, so the division below never has a zero divisor.
    if (outputSize >= inputSize) {
        qCInfo(lcFiles).noquote() << logging::text("Processed file is larger than original. Discarding.");
        QFile::remove(output);
        co_return row;
    }
    // From 1000 bytes down to 250 this is 100 - 25 = 75, logged as "-75.0%".
    const double saving = 100.0 - double(outputSize) / double(inputSize) * 100.0;
    qCInfo(lcFiles).noquote() << logging::text("Processed " + label + " in " + std::to_string(elapsed) + "ms (-"
                   + QString::number(saving, 'f', 1).toStdString() + "%)");
    // Name, path and size change together so that the row describes the compressed file:
    // "trip.png" becomes "trip.jpg". The file at the old path is not deleted here.
    row.fileName = QFileInfo(withoutExtension(row.fileName)).fileName() + extension;
    row.localPath = output;
    row.size = outputSize;
    co_return row;
}

Future<std::optional<QByteArray>> FileProcessor::resizeImageBytes(QByteArray bytes)
{
    std::optional<QByteArray> answer;
    std::unique_ptr<QTemporaryDir> folder;
    FilePaths& paths = m_paths;
    Future<void> started = paths.initialize();
    try {
        co_await started;
        // In the private root, never the shared system folder.
        folder = std::make_unique<QTemporaryDir>(paths.temporaryRoot() + QStringLiteral("/varnel_resize-XXXXXX"));
    } catch (...) {
        qCCritical(lcFiles).noquote() << logging::text("Image resize failed", std::current_exception());
        folder.reset();
    }
    // QTemporaryDir does not throw when it cannot create its folder; it reports that through
    // isValid.
    if (!folder || !folder->isValid())
        co_return std::nullopt;
    const QString input = folder->filePath(QStringLiteral("input"));
    const QString output = folder->filePath(QStringLiteral("output.jpg"));
    QFile in(input);
    if (!in.open(QIODevice::WriteOnly) || in.write(bytes) != bytes.size()) {
        qCCritical(lcFiles).noquote() << logging::text("Image resize failed", "cannot write " + input.toStdString());
        co_return std::nullopt;
    }
    // Closing flushes the buffered bytes, so the library finds the whole input when it opens the
    // path.
    in.close();
    Future<int> compressing = m_media.imageCompress(input, output, 85, 512, 512);
    std::exception_ptr failure;
    try {
        const int code = co_await compressing;
        if (code == 0 && QFileInfo(output).isFile()) {
            QFile out(output);
            if (out.open(QIODevice::ReadOnly)) {
                QByteArray jpeg = out.readAll();
                if (!jpeg.isEmpty() && jpeg.size() < bytes.size())
                    answer = std::move(jpeg);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCCritical(lcFiles).noquote() << logging::text("Image resize failed", failure);
    // The early returns after the folder is made rely on the destructor of QTemporaryDir for the
    // same removal.
    folder->remove();
    co_return answer;
}

} // namespace pellum::files
