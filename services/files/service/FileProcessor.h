#pragma once

#include "core/async/SequentialLock.h"
#include "core/lifecycle/Initializer.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/models/UploadQueue.h"

#include <QtCore/QByteArray>

#include <optional>

namespace pellum::files {

class FilePaths;

//! \brief Shrinks queued media before upload: images to JPEG within 2048 x 2048, videos to
//! MP4 with a thumbnail, audio to M4A, one file at a time in the whole program. A
//! compressed copy replaces the file only when the library succeeded and it is smaller;
//! animated GIFs and SVG drawings are never re-encoded.
//!
//! The program builds one (`app::FileWiring`) and gives it to the upload queue: its one
//! turn at a time holds for the whole program only while there is one processor.
class FileProcessor : public lifecycle::Initializer
{
public:
    //! Works in the private temporary root of \a paths, which must outlive this, and
    //! re-encodes through \a media; without a library each file is left as it is, as when
    //! the library fails.
    FileProcessor(FilePaths& paths, MediaCalls media);

    //! The MIME type, lower-cased, is an image, video or audio type.
    static bool needsProcessing(const UploadQueue& row);
    //! The row, or a copy pointing at the smaller compressed file. Never fails.
    Future<UploadQueue> processFile(UploadQueue row);
    //! A JPEG within 512 x 512 when that is smaller than \a bytes; none otherwise. Works in
    //! a folder of its own inside the private temporary root and removes it. Never fails.
    Future<std::optional<QByteArray>> resizeImageBytes(QByteArray bytes);

    //! Where a video's thumbnail is kept before upload: "thumb_<base name>.jpg" beside
    //! \a stagedPath, the base name being the file name up to its first dot, so the staged
    //! file and its compressed ".tmp" copy name the same thumbnail. Object paths hold "/",
    //! so they never go into this name.
    static QString thumbnailPath(const QString& stagedPath);

protected:
    Future<void> onInitialize() override;

private:
    Future<UploadQueue> process(UploadQueue row);

    FilePaths& m_paths;
    MediaCalls m_media;
    SequentialLock<UploadQueue> m_lock;
};

} // namespace pellum::files
