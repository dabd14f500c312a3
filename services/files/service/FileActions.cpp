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

QString temporaryFile(const char* suffix)
{
    return FilePaths::instance().temp().file(QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1String(suffix));
}

Future<std::shared_ptr<ImageFile>> asImage(QString path)
{
    std::shared_ptr<AppFile> file = co_await AppFile::fromFile(path, QFileInfo(path).fileName());
    auto image = std::dynamic_pointer_cast<ImageFile>(file);
    if (!image)
        throw StateError("ImageFileConversion: the converted file is not an image: " + path.toStdString());
    co_return image;
}

} // namespace

FileDialogs& FileDialogs::current()
{
    if (!s_instance)
        throw StateError("FileDialogs: no dialogs are installed");
    return *s_instance;
}

Future<void> FileActions::remove(std::shared_ptr<AppFile> file)
{
    const QString path = file->path();
    co_await async::runOnWorker([path] {
        if (QFileInfo::exists(path) && !QFile::remove(path))
            throw RecoverableError("FileActions: cannot delete " + path.toStdString());
    });
}

Future<std::shared_ptr<AppFile>> FileActions::copy(std::shared_ptr<AppFile> file, QString target)
{
    co_await ensureParentDirectory(target);
    const QString source = file->path();
    co_await async::runOnWorker([source, target] { copyFile(source, target); });
    co_return co_await AppFile::fromFile(target, file->name());
}

Future<void> FileActions::move(std::shared_ptr<AppFile> file, QString target)
{
    const QString source = file->path();
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        co_return;
    co_await ensureParentDirectory(target);
    co_await async::runOnWorker([source, target] { moveFile(source, target); });
    file->relocate(target);
}

Future<bool> FileActions::saveAs(QString sourcePath, QString suggestedName)
{
    const std::optional<QString> target = co_await FileDialogs::current().saveFile(suggestedName);
    if (!target)
        co_return false;
    co_await async::runOnWorker([sourcePath, path = *target] { copyFile(sourcePath, path); });
    co_return true;
}

Future<bool> FileActions::share(std::shared_ptr<AppFile> file)
{
    return saveAs(file->path(), file->name());
}

std::shared_ptr<AppFile> FileActions::asDocument(std::shared_ptr<AppFile> file)
{
    switch (file->kind()) {
    case FileType::image:
    case FileType::video:
    case FileType::audio:
        return std::make_shared<GenericFile>(file->path(), file->name(), file->extension(), file->mimeType());
    case FileType::document:
    case FileType::other:
        break;
    }
    return file;
}

Future<std::shared_ptr<ImageFile>> ImageFileConversion::compressForModel(std::shared_ptr<ImageFile> image)
{
    if (image->container() == ImageContainer::svg || image->container() == ImageContainer::gif)
        co_return image;
    const QString output = temporaryFile(".jpg");
    const int code = co_await imageCompress(image->path(), output, 85, 1024, 1024);
    if (code != 0)
        co_return image;
    co_return co_await asImage(output);
}

Future<std::shared_ptr<ImageFile>> ImageFileConversion::convertToPng(std::shared_ptr<ImageFile> image)
{
    const QString output = temporaryFile(".png");
    const int code = co_await imageCompress(image->path(), output, 100, 512, 512);
    if (code != 0)
        throw StateError("Image conversion to PNG failed: " + std::to_string(code));
    co_return co_await asImage(output);
}

} // namespace pellum::files
