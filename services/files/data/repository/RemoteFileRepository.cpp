/*
 * Carries uploads, removals and downloads between local files and the backend's storage buckets.
 * Each operation gets the service from the stored callback, awaits its `initialize`, and only then
 * asks its client for the bucket. An upload is read whole into memory on a worker and sent in one
 * call, while a download is written piece by piece to a side file that takes the final name at the
 * end.
 */
#include "services/files/data/repository/RemoteFileRepository.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/files/models/RemoteFile.h"
#include "services/supabase/SupabaseErrors.h"
#include "services/supabase/SupabaseService.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>

#include <memory>

namespace pellum::files {

RemoteFileRepository::RemoteFileRepository(Backend backend) : Initializer("RemoteFileRepository"), m_backend(std::move(backend))
{
    // Checked here so that a missing callback shows at construction, not at the first transfer.
    requirePorts("RemoteFileRepository", {{"backend", bool(m_backend)}});
}

Future<void> RemoteFileRepository::onInitialize()
{
    // Nothing to prepare: each operation awaits the service's own `initialize`.
    co_return;
}

Future<QString> RemoteFileRepository::uploadFile(QString bucket, QString localPath, QString objectPath,
                                                 std::optional<QString> contentType, Progress progress)
{
    // Picks the service now and moves the arguments into a static coroutine, which never touches
    // this repository again.
    return uploadThrough(m_backend(), std::move(bucket), std::move(localPath), std::move(objectPath),
                         std::move(contentType), std::move(progress));
}

Future<QString> RemoteFileRepository::uploadThrough(supabase::SupabaseService& service, QString bucket,
                                                    QString localPath, QString objectPath,
                                                    std::optional<QString> contentType, Progress progress)
{
    // The service is held by reference across every wait below, so it must outlive the upload.
    Future<void> started = service.initialize();
    co_await started;
    // Taken once and used for both progress reports. A file of 5000 bytes reports (0, 5000) before
    // the read and (5000, 5000) after storing, with nothing in between. A missing file has size 0
    // here and fails only in the read below.
    const qint64 length = QFileInfo(localPath).size();
    if (progress)
        progress(0, length);
    // The blocking read stays off the calling thread. The lambda copies the path, and what it
    // throws comes out at the `co_await`.
    Future<QByteArray> reading = async::runOnWorker([localPath] {
        QFile in(localPath);
        if (!in.open(QIODevice::ReadOnly))
            throw RecoverableError("RemoteFileRepository: cannot read " + localPath.toStdString());
        return in.readAll();
    });
    QByteArray data = co_await reading;
    // Only the name is looked at, not the bytes: "photo.png" gives "image/png", and an unknown
    // extension gives Qt's default type, "application/octet-stream".
    const QString type = contentType.value_or(QMimeDatabase().mimeTypeForFile(localPath, QMimeDatabase::MatchExtension).name());
    const supabase::StorageBucket storage = service.client().storage().from(bucket.toStdString());
    Future<std::string> stored = storage.upload(objectPath.toStdString(), std::move(data), type.toStdString(), true, "3600");
    co_await stored;
    if (progress)
        progress(length, length);
    RemoteFile object;
    object.bucket = bucket;
    object.path = objectPath;
    qCInfo(lcFiles).noquote() << logging::text("Uploaded → " + objectPath.toStdString());
    co_return object.url(RemoteFile::storageEndpointOf(QString::fromStdString(service.url())));
}

Future<void> RemoteFileRepository::deleteFiles(QString bucket, QStringList objectPaths)
{
    supabase::SupabaseService& service = m_backend();
    Future<void> started = service.initialize();
    co_await started;
    std::vector<std::string> paths;
    for (const QString& p : objectPaths)
        paths.push_back(p.toStdString());
    const supabase::StorageBucket storage = service.client().storage().from(bucket.toStdString());
    Future<void> removed = storage.remove(paths);
    co_await removed;
}

Future<QString> RemoteFileRepository::downloadFile(QString bucket, QString localPath, QString objectPath)
{
    supabase::SupabaseService& service = m_backend();
    Future<void> started = service.initialize();
    co_await started;
    // `mkpath` also succeeds when the folder exists. It is needed because opening a file for
    // writing does not create its folders.
    if (!QDir().mkpath(QFileInfo(localPath).absolutePath()))
        throw RecoverableError("RemoteFileRepository: cannot make the folder of " + localPath.toStdString());
    const QString partial = localPath + QStringLiteral(".part");
    // The file and both flags are shared pointers because the piece callback keeps its own copies:
    // both sides see the same values, and the callback never points into this coroutine's frame.
    auto out = std::make_shared<QFile>(partial);
    auto writeFailed = std::make_shared<bool>(false);
    auto opened = std::make_shared<bool>(false);
    std::exception_ptr failure;
    const supabase::StorageBucket storage = service.client().storage().from(bucket.toStdString());
    // Made outside the try block: g++ 12 destroys temporaries of a co_await inside one twice.
    Future<void> transfer = storage.downloadTo(objectPath.toStdString(), [out, opened, writeFailed](const QByteArray& piece) {
        // The file is opened with the first piece: a refused download creates nothing.
        if (!*opened) {
            *opened = true;
            *writeFailed = !out->open(QIODevice::WriteOnly | QIODevice::Truncate);
        }
        // A short write counts as a failure. The flag then stays set and later pieces are dropped;
        // the error is raised once the transfer has ended.
        if (!*writeFailed && out->write(piece) != piece.size())
            *writeFailed = true;
    });
    try {
        co_await transfer;
        // An empty object may deliver no piece at all. The file is then created here, so that the
        // rename below has something to move.
        if (!*opened)
            *writeFailed = !out->open(QIODevice::WriteOnly | QIODevice::Truncate);
        // Flushing brings out write errors still hidden in Qt's buffer, such as a full disk,
        // before the old file is touched.
        if (*writeFailed || !out->flush())
            throw RecoverableError("RemoteFileRepository: cannot write " + partial.toStdString() + ": "
                                   + out->errorString().toStdString());
        out->close();
        // `QFile::rename` does not overwrite, so an earlier file has to go first.
        QFile::remove(localPath);
        if (!QFile::rename(partial, localPath))
            throw RecoverableError("RemoteFileRepository: cannot put the download at " + localPath.toStdString());
    } catch (const supabase::StorageException& e) {
        // Only the message changes; status and code are carried over so that callers can still
        // tell the cases apart.
        failure = std::make_exception_ptr(
            supabase::StorageException("Failed to download file: status " + std::to_string(e.status()), e.status(), e.code()));
    } catch (...) {
        failure = std::current_exception();
    }
    // One cleanup for every kind of failure. Closing a file that was never opened and removing one
    // that does not exist do nothing.
    if (failure) {
        out->close();
        QFile::remove(partial);
        std::rethrow_exception(failure);
    }
    co_return localPath;
}

} // namespace pellum::files
