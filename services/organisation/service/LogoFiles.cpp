#include "services/organisation/service/LogoFiles.h"

#include "core/config/AppLogger.h"
#include "core/errors/Errors.h"
#include "services/supabase/StorageClient.h"
#include "services/supabase/SupabaseClient.h"
#include "services/supabase/SupabaseService.h"
#include "services/user/AccountsEnvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QUuid>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

namespace pellum::organisation {

namespace {

constexpr int kLogoEdge = 512;

} // namespace

LogoFiles::LogoFiles(QString storageRoot, QString temporaryRoot)
    : m_storageRoot(storageRoot.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                          : std::move(storageRoot)),
      m_temporaryRoot(temporaryRoot.isEmpty() ? QDir::tempPath() : std::move(temporaryRoot))
{
}

std::optional<ImageFile> LogoFiles::inspect(const QString& path)
{
    QImageReader reader(path);
    if (!reader.canRead())
        return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    return ImageFile{path, size.width(), size.height(), reader.format() == "png", QFileInfo(path).size()};
}

ImageFile LogoFiles::convertToPng(const ImageFile& image) const
{
    QImage picture;
    if (!picture.load(image.path))
        throw StateError("Image conversion to PNG failed: the image could not be read");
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
    QString path = QDir(m_storageRoot).filePath(QStringLiteral("storage/") + bucket);
    for (const QString& segment : pathInBucket.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        path = QDir(path).filePath(segment);
    return path;
}

bool LogoFiles::move(const QString& from, const QString& to)
{
    if (QFileInfo(from).absoluteFilePath() == QFileInfo(to).absoluteFilePath())
        return true;
    QDir().mkpath(QFileInfo(to).absolutePath());
    if (QFile::rename(from, to))
        return true;
    // Across file systems a rename fails: copy, then drop the source.
    if (!QFile::copy(from, to))
        return false;
    QFile::remove(from);
    return true;
}

Future<bool> LogoFiles::upload(files::RemoteFile& file) const
{
    if (file.uploaded)
        co_return true;
    const QString source = file.localFile.value_or(localPath(file.bucket, file.path));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        config::AppLogger::log("LogoFiles: cannot read " + source.toStdString() + " for upload");
        co_return false;
    }
    const QByteArray bytes = in.readAll();
    try {
        supabase::SupabaseService& backend = user::AccountsEnvironment::current().backend();
        Future<void> started = backend.initialize();
        co_await started;
        const supabase::StorageBucket bucket = backend.client().storage().from(file.bucket.toStdString());
        Future<std::string> stored =
            bucket.upload(file.path.toStdString(), bytes, file.mimeType.value_or(QStringLiteral("image/png")).toStdString(), true);
        co_await stored;
    } catch (...) {
        config::AppLogger::error("LogoFiles: upload of " + file.path.toStdString() + " failed", std::current_exception());
        co_return false;
    }
    file.uploaded = true;
    co_return true;
}

} // namespace pellum::organisation
