/*
 * Carries a picked image through the steps of becoming a workspace logo: check it, convert it to a
 * small PNG in the temporary folder, move it to its place in local storage, then upload it from
 * there. The steps are separate calls that share only the configured roots and the backend port.
 * They report failure differently: inspecting gives none, converting throws, moving and uploading
 * give false.
 */
#include "services/organisation/service/LogoFiles.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/files/data/repository/RemoteFileRepository.h"
#include "services/files/paths/PathLocation.h"
#include "services/files/service/FileCopy.h"
#include "services/user/AccountsEnvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QUuid>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

namespace pellum::organisation {

namespace {

// The longest edge of a converted logo, in pixels.
constexpr int kLogoEdge = 512;

} // namespace

// An unset backend port is replaced by the one the accounts environment supplies, so the member is
// not simply left as passed.
LogoFiles::LogoFiles(std::function<supabase::SupabaseService&()> backend, QString storageRoot, QString temporaryRoot)
    : m_backend(backend ? std::move(backend) : user::AccountsEnvironment::completed({}).backend),
      m_storageRoot(storageRoot.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                          : std::move(storageRoot)),
      m_temporaryRoot(temporaryRoot.isEmpty() ? QDir::tempPath() : std::move(temporaryRoot))
{
}

std::optional<ImageFile> LogoFiles::inspect(const QString& path)
{
    QImageReader reader(path);
    if (!reader.canRead())
        return std::nullopt;
    // The size is asked of the reader without decoding the picture. Formats that cannot tell it in
    // advance give an invalid size and count as unreadable here.
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    return ImageFile{path, size.width(), size.height(), reader.format() == "png", QFileInfo(path).size()};
}

ImageFile LogoFiles::convertToPng(const ImageFile& image) const
{
    QImage picture;
    // Loads the file afresh; the sizes noted in the argument are not used, and the source file
    // stays where it is.
    if (!picture.load(image.path))
        throw StateError("Image conversion to PNG failed: the image could not be read");
    // Shrinks to fit and keeps the proportions: 2000 x 1000 becomes 512 x 256, while 300 x 200
    // stays as it is and is never enlarged.
    if (picture.width() > kLogoEdge || picture.height() > kLogoEdge)
        picture = picture.scaled(kLogoEdge, kLogoEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QDir().mkpath(m_temporaryRoot);
    const QString target =
        QDir(m_temporaryRoot).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png"));
    if (!picture.save(target, "PNG"))
        throw StateError("Image conversion to PNG failed: the PNG could not be written");
    return ImageFile{target, picture.width(), picture.height(), true, QFileInfo(target).size()};
}

QString LogoFiles::localPath(const QString& bucket, const QString& pathInBucket) const
{
    // The lambda holds its own copy of the root, so it does not depend on this object.
    const QString root = m_storageRoot;
    return files::StoragePaths([root] { return root; }).bucket(bucket).file(pathInBucket);
}

bool LogoFiles::move(const QString& from, const QString& to)
{
    // Absolute paths are compared, so a relative and an absolute spelling of one file count as the
    // same. The file's existence is not checked in this case.
    if (QFileInfo(from).absoluteFilePath() == QFileInfo(to).absoluteFilePath())
        return true;
    QDir().mkpath(QFileInfo(to).absolutePath());
    // Only a RecoverableError becomes false; other exceptions reach the caller.
    try {
        files::moveFile(from, to);
    } catch (const RecoverableError&) {
        return false;
    }
    return true;
}

// The file is taken by reference and changed after the wait, so the caller must keep it alive
// until the future completes.
Future<bool> LogoFiles::upload(files::RemoteFile& file) const
{
    if (file.uploaded)
        co_return true;
    // Without a recorded local file, the copy at its regular place in local storage is sent.
    const QString source = file.localFile.value_or(localPath(file.bucket, file.path));
    // The backend port is called inside the block, so a failure to reach the backend is logged and
    // answered with false like a failed transfer.
    try {
        Future<QString> stored = files::RemoteFileRepository::uploadThrough(
            m_backend(), file.bucket, source, file.path,
            file.mimeType.value_or(QStringLiteral("image/png")));
        co_await stored;
    } catch (...) {
        qCCritical(lcFiles).noquote() << logging::text("upload of " + file.path.toStdString() + " failed", std::current_exception());
        co_return false;
    }
    // Set only once the backend has stored the file, so a failed upload can be tried again with
    // the same object.
    file.uploaded = true;
    co_return true;
}

} // namespace pellum::organisation
