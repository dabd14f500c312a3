/*
 * Carries out the operations on picked and stored files: delete, copy, move, save and image
 * conversion. Blocking file work runs on a worker that receives only path strings, and the AppFile
 * objects are touched outside it. Copies and conversions end by detecting the type of the new
 * file, so the returned object describes what is really on disk.
 */
#include "services/files/service/FileActions.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/models/AppFile.h"
#include "services/files/paths/FilePaths.h"
#include "services/files/service/FileCopy.h"
#include "services/files/service/FileDialogs.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

namespace pellum::files {

namespace {

QString temporaryFile(FilePaths& paths, const char* suffix)
{
    // Only a name is made, not a file. The random UUID keeps conversions running side by side from
    // writing to the same output.
    return paths.temp().file(QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1String(suffix));
}

Future<std::shared_ptr<ImageFile>> asImage(MediaCalls media, QString path)
{
    Future<std::shared_ptr<AppFile>> detecting = AppFile::fromFile(std::move(media), path, QFileInfo(path).fileName());
    std::shared_ptr<AppFile> file = co_await detecting;
    // The detected type decides, not the extension asked for, so output that is not recognised as
    // an image ends in an error.
    auto image = std::dynamic_pointer_cast<ImageFile>(file);
    if (!image)
        throw StateError("ImageFileConversion: the converted file is not an image: " + path.toStdString());
    co_return image;
}

} // namespace

Future<void> FileActions::remove(std::shared_ptr<AppFile> file)
{
    const QString path = file->path();
    Future<void> removed = async::runOnWorker([path] {
        // A file that is already gone counts as deleted; only one that exists and cannot be
        // removed fails the result.
        if (QFileInfo::exists(path) && !QFile::remove(path))
            throw RecoverableError("FileActions: cannot delete " + path.toStdString());
    });
    co_await removed;
}

Future<std::shared_ptr<AppFile>> FileActions::copy(MediaCalls media, std::shared_ptr<AppFile> file, QString target)
{
    Future<void> folder = ensureParentDirectory(target);
    co_await folder;
    const QString source = file->path();
    Future<void> copied = async::runOnWorker([source, target] { copyFile(source, target); });
    co_await copied;
    // The copy keeps the source's display name even when the target's file name differs.
    Future<std::shared_ptr<AppFile>> detecting = AppFile::fromFile(std::move(media), target, file->name());
    co_return co_await detecting;
}

Future<void> FileActions::move(std::shared_ptr<AppFile> file, QString target)
{
    const QString source = file->path();
    // Compared as absolute paths, so a relative and a full spelling of one place match, and the
    // file is not moved onto itself.
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        co_return;
    Future<void> folder = ensureParentDirectory(target);
    co_await folder;
    Future<void> moved = async::runOnWorker([source, target] { moveFile(source, target); });
    co_await moved;
    // Comes last, so after a failed move the object still points to the source.
    file->relocate(target);
}

Future<bool> FileActions::saveAs(FileDialogs& dialogs, QString sourcePath, QString suggestedName)
{
    Future<std::optional<QString>> asking = dialogs.saveFile(suggestedName);
    const std::optional<QString> target = co_await asking;
    // A cancelled dialog gives false, while a failed copy throws, so callers can tell the two
    // apart.
    if (!target)
        co_return false;
    Future<void> copied = async::runOnWorker([sourcePath, path = *target] { copyFile(sourcePath, path); });
    co_await copied;
    co_return true;
}

Future<bool> FileActions::share(FileDialogs& dialogs, std::shared_ptr<AppFile> file)
{
    // Sharing means saving a copy under the file's own name, so false again stands for a cancelled
    // dialog.
    return saveAs(dialogs, file->path(), file->name());
}

std::shared_ptr<AppFile> FileActions::asDocument(std::shared_ptr<AppFile> file)
{
    switch (file->kind()) {
    case FileType::image:
    case FileType::video:
    case FileType::audio:
        // Only the wrapper changes: the new object has the same path, name and MIME type, and no
        // bytes are copied. Documents and other files come back as the same object.
        return std::make_shared<GenericFile>(file->path(), file->name(), file->extension(), file->mimeType());
    case FileType::document:
    case FileType::other:
        break;
    }
    return file;
}

Future<std::shared_ptr<ImageFile>> ImageFileConversion::compressForModel(FilePaths& paths, MediaCalls media,
                                                                         std::shared_ptr<ImageFile> image)
{
    // SVG and GIF images are passed through as they are, with no temporary file.
    if (image->container() == ImageContainer::svg || image->container() == ImageContainer::gif)
        co_return image;
    const QString output = temporaryFile(paths, ".jpg");
    Future<int> compressing = media.imageCompress(image->path(), output, 85, 1024, 1024);
    const int code = co_await compressing;
    // A failed compression is not an error here: the caller gets the original image and must not
    // count on a smaller one.
    if (code != 0)
        co_return image;
    Future<std::shared_ptr<ImageFile>> detecting = asImage(std::move(media), output);
    co_return co_await detecting;
}

Future<std::shared_ptr<ImageFile>> ImageFileConversion::convertToPng(FilePaths& paths, MediaCalls media,
                                                                     std::shared_ptr<ImageFile> image)
{
    const QString output = temporaryFile(paths, ".png");
    Future<int> compressing = media.imageCompress(image->path(), output, 100, 512, 512);
    const int code = co_await compressing;
    // Unlike compressForModel(), there is no falling back to the original, because the caller
    // asked for a PNG and would otherwise receive another format unnoticed.
    if (code != 0)
        throw StateError("Image conversion to PNG failed: " + std::to_string(code));
    Future<std::shared_ptr<ImageFile>> detecting = asImage(std::move(media), output);
    co_return co_await detecting;
}

} // namespace pellum::files
