/*
 * Takes upload rows from the local store through processing, transfer and filing, writing each
 * change of status back to the store. `enqueueAndUpload` and `sync` both end in
 * `uploadSingleFile`, which waits for a pool slot before `uploadOne` runs `transfer` and passes
 * any exception to `recover`. Cancelling means deleting the row: the stages share no flag but look
 * the row up again by id. Reasons for failures live only in memory, in `m_failures`.
 */
#include "services/files/data/repository/FileRepository.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/files/data/repository/LocalFileRepository.h"
#include "services/files/data/repository/RemoteFileRepository.h"
#include "services/files/data/repository/UploadQueueDriver.h"
#include "services/files/data/repository/UploadStaging.h"
#include "services/files/paths/FilePaths.h"
#include "services/files/service/FileProcessor.h"
#include "services/supabase/SupabaseErrors.h"

#include <QtCore/QFileInfo>

#include <algorithm>

namespace pellum::files {

namespace {

const QString kCancelled = QStringLiteral("its upload was cancelled");

std::string quoted(const QString& text)
{
    return "\"" + text.toStdString() + "\"";
}

//! The object path of the thumbnail sent beside \a objectPath.
QString thumbnailObject(const QString& objectPath, const QString& thumbnailFile)
{
    const qsizetype slash = objectPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = objectPath.lastIndexOf(QLatin1Char('.'));
    // The dot must lie in the last path segment and not open it. With a `.jpg` thumbnail,
    // `a/clip.mp4` gives `a/clip_thumb.jpg`, while `a.b/clip` (dot 1, slash 3) keeps its whole
    // name and gives `a.b/clip_thumb.jpg`. `a/.env` (dot 2, slash 1) is not cut either.
    const QString stem = dot > slash + 1 ? objectPath.left(dot) : objectPath;
    const QString suffix = QFileInfo(thumbnailFile).suffix();
    return stem + QStringLiteral("_thumb") + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

// Changes a copy only; the store learns of the new status when the caller passes the result to
// `updateFile`.
UploadQueue withStatus(UploadQueue row, UploadStatus status)
{
    row.status = status;
    row.updatedAt = QDateTime::currentDateTime();
    return row;
}

//! Forwards to whichever instance is current, so a reset never strands the file service.
class CurrentUploadQueue : public UploadQueueDriver
{
public:
    explicit CurrentUploadQueue(std::function<FileRepository&()> current) : m_current(std::move(current)) {}

    Future<void> initialize() override { return m_current().initialize(); }
    Future<bool> sync() override { return m_current().sync(); }
    Future<bool> wipe() override { return m_current().wipe(); }
    void reset() override { m_current().reset(); }

private:
    std::function<FileRepository&()> m_current;
};

} // namespace

// What one pass through `transfer` leaves behind for `recover`. It is shared between them because
// a `transfer` that throws returns nothing.
struct FileRepository::Attempt
{
    // The local path from before processing. The processor may answer a row with another
    // `localPath`, yet the thumbnail lookup and the staging clean-up still start from this one.
    QString stagedPath;
    // Object path of the thumbnail, set only once its upload has completed, so a later clean-up
    // knows there is something to delete.
    std::optional<QString> sentThumbnail;
};

FileRepository::FileRepository(Dependencies dependencies) : Wipe("FileRepository"), m_dependencies(std::move(dependencies))
{
    requirePorts("FileRepository", {{"paths", m_dependencies.paths != nullptr},
                                    {"remote", m_dependencies.remote != nullptr},
                                    {"processor", m_dependencies.processor != nullptr},
                                    {"database", bool(m_dependencies.database)},
                                    {"retire", bool(m_dependencies.retire)}});
    m_local = std::make_unique<LocalFileRepository>(m_dependencies.database);
}

FileRepository::~FileRepository() = default;

std::shared_ptr<UploadQueueDriver> FileRepository::driver(std::function<FileRepository&()> current)
{
    return std::make_shared<CurrentUploadQueue>(std::move(current));
}

void FileRepository::reset()
{
    m_dependencies.retire(this);
}

Future<void> FileRepository::onInitialize()
{
    // Not awaited, so the queue's start does not wait for the backend.
    async::detach(m_dependencies.remote->initialize(), "FileRepository: remote start");
    Future<void> started = async::whenAll({m_dependencies.paths->initialize(), m_local->initialize()});
    co_await started;
    // The processor starts only after the paths and the row store are up.
    Future<void> processor = m_dependencies.processor->initialize();
    co_await processor;
    // A run that ended mid-upload left its rows processing or uploading, which no run
    // would pick up again.
    Future<int> resumed = m_local->resumeInterrupted();
    if (const int count = co_await resumed; count > 0)
        qCInfo(lcFiles).noquote() << logging::text(std::to_string(count) + " interrupted uploads are pending again");
}

Future<void> FileRepository::onWipe()
{
    // A wipe may come before the first use, and the row store throws StateError until it has been
    // started.
    LocalFileRepository& local = *m_local;
    Future<void> started = local.initialize();
    co_await started;
    Future<bool> wiped = local.wipe();
    co_await wiped;
    // Comes last, as it gives up this instance together with the row store just emptied.
    reset();
}

// None for an id that has not failed, and again after a later success or a `dequeue`.
std::optional<QString> FileRepository::failureOf(const QString& id) const
{
    const auto found = m_failures.constFind(id);
    if (found == m_failures.constEnd())
        return std::nullopt;
    return *found;
}

Future<std::optional<UploadQueue>> FileRepository::enqueueAndUpload(UploadQueue row)
{
    Future<void> started = initialize();
    co_await started;
    LocalFileRepository& local = *m_local;
    Future<std::optional<UploadQueue>> lookup = local.getById(row.id);
    const std::optional<UploadQueue> stored = co_await lookup;
    if (stored && stored->status == UploadStatus::synced)
        co_return stored;
    // The row has to be stored before the upload, since `uploadOne` takes a missing row for a
    // cancelled one. A stored row that is not synced goes on whatever its status or retry count,
    // which is how an explicit enqueue gets past the limit on retries.
    if (!stored) {
        Future<std::vector<UploadQueue>> created = local.createFileRecords({row});
        co_await created;
    }
    Future<std::optional<UploadQueue>> uploaded = uploadSingleFile(stored.value_or(row));
    co_return co_await uploaded;
}

Future<std::optional<UploadQueue>> FileRepository::uploadSingleFile(UploadQueue row)
{
    // The lambda keeps its own copy of the row, because it may run long after this call has
    // returned.
    return m_pool.withResource<std::optional<UploadQueue>>([this, row = std::move(row)]() { return uploadOne(row); });
}

Future<std::optional<UploadQueue>> FileRepository::uploadOne(UploadQueue row)
{
    // Time may have passed in the pool's queue, so only the id of the argument is used and the
    // rest comes from the store.
    Future<std::optional<UploadQueue>> lookup = m_local->getById(row.id);
    const std::optional<UploadQueue> current = co_await lookup;
    if (!current) {
        m_failures.insert(row.id, kCancelled);
        co_return std::nullopt;
    }
    // The same row may have been queued twice; if the first pass has finished, the second sends
    // nothing.
    if (current->status == UploadStatus::synced)
        co_return current;
    auto attempt = std::make_shared<Attempt>(Attempt{current->localPath, std::nullopt});
    Future<std::optional<UploadQueue>> running = transfer(*current, attempt);
    std::optional<UploadQueue> result;
    // `co_await` is not allowed inside a catch handler, so the exception is carried out of it and
    // the recovery awaited below.
    std::exception_ptr error;
    try {
        result = co_await running;
    } catch (...) {
        error = std::current_exception();
    }
    if (!error)
        co_return result;
    Future<std::optional<UploadQueue>> recovering = recover(*current, attempt, error);
    co_return co_await recovering;
}

Future<std::optional<UploadQueue>> FileRepository::transfer(UploadQueue row, std::shared_ptr<Attempt> attempt)
{
    LocalFileRepository& local = *m_local;
    if (FileProcessor::needsProcessing(row)) {
        // Stored before the work begins, so a run that ends here leaves a row `resumeInterrupted`
        // can find at the next start.
        row = withStatus(row, UploadStatus::processing);
        Future<void> marked = local.updateFile(row);
        co_await marked;
        Future<UploadQueue> processed = m_dependencies.processor->processFile(row);
        // The processed row replaces the old one, and its `localPath` is the file sent from here
        // on.
        row = co_await processed;
    }
    row = withStatus(row, UploadStatus::uploading);
    Future<void> marked = local.updateFile(row);
    co_await marked;

    RemoteFileRepository& remote = *m_dependencies.remote;
    const QString thumbnail = FileProcessor::thumbnailPath(attempt->stagedPath);
    // No thumbnail beside the staged file is a normal case and simply skips this step.
    if (QFileInfo(thumbnail).isFile()) {
        const QString object = thumbnailObject(row.path, thumbnail);
        Future<QString> sent = remote.uploadFile(row.bucket, thumbnail, object);
        co_await sent;
        // Set after the await: if sending the thumbnail throws, `recover` has nothing to delete.
        attempt->sentThumbnail = object;
        row.hasThumbnail = true;
    }
    // Reported as an ordinary failure: `recover` marks the row failed and counts the try.
    if (!QFileInfo(row.localPath).isFile())
        throw RecoverableError("Upload file not found: " + row.localPath.toStdString());
    // With an extension the storage takes the type from it.
    std::optional<QString> contentType;
    if (QFileInfo(row.localPath).suffix().isEmpty())
        contentType = row.mimeType;
    Future<QString> uploaded = remote.uploadFile(row.bucket, row.localPath, row.path, contentType);
    const QString url = co_await uploaded;

    // The row may have been deleted while the file was being sent. Both objects are then on the
    // server with no row to account for them, so they are removed here.
    Future<std::optional<UploadQueue>> after = local.getById(row.id);
    if (!co_await after) {
        QStringList sent{row.path};
        if (attempt->sentThumbnail)
            sent << *attempt->sentThumbnail;
        Future<void> removed = deleteQuietly(row.bucket, sent);
        co_await removed;
        qCInfo(lcFiles).noquote() << logging::text("Upload of " + quoted(row.fileName) + " was cancelled; removed what it sent");
        co_return std::nullopt;
    }
    // The local file moves only after the server has it and the row is known to exist. The
    // clean-up follows the move because it needs the file's new place.
    UploadQueue moved = staging::moveToUploadDir(*m_dependencies.paths, row, attempt->stagedPath);
    staging::cleanupStaging(*m_dependencies.paths, attempt->stagedPath, moved.localPath);
    // Status, address and new local path reach the store in one update, so a row read as synced
    // already carries all three.
    moved = withStatus(moved, UploadStatus::synced);
    moved.remoteUrl = url;
    Future<void> stored = local.updateFile(moved);
    co_await stored;
    m_failures.remove(moved.id);
    qCInfo(lcFiles).noquote() << logging::text("Synced " + quoted(moved.fileName));
    co_return moved;
}

Future<std::optional<UploadQueue>> FileRepository::recover(UploadQueue row, std::shared_ptr<Attempt> attempt,
                                                            std::exception_ptr error)
{
    LocalFileRepository& local = *m_local;
    // Tells a cancelled upload from a failed one: without a row there is no retry to count, only a
    // thumbnail that may have to be removed.
    Future<std::optional<UploadQueue>> lookup = local.getById(row.id);
    const std::optional<UploadQueue> current = co_await lookup;
    if (!current) {
        if (attempt->sentThumbnail) {
            Future<void> removed = deleteQuietly(row.bucket, {*attempt->sentThumbnail});
            co_await removed;
        }
        m_failures.insert(row.id, kCancelled);
        co_return std::nullopt;
    }
    // Another pass over the same row has succeeded meanwhile; its result stands and this error is
    // dropped.
    if (current->status == UploadStatus::synced)
        co_return current;
    qCCritical(lcFiles).noquote() << logging::text("Upload failed for " + quoted(row.fileName), error);
    m_failures.insert(row.id, describeUploadFailure(error));
    // Built on the row as stored now, which includes what `transfer` saved before it threw. A
    // `retryCount` of 1 becomes 2, and `sync` stops picking the row up once the limit is reached.
    UploadQueue failed = withStatus(*current, UploadStatus::failed);
    failed.retryCount += 1;
    Future<void> stored = local.updateFile(failed);
    co_await stored;
    co_return std::nullopt;
}

// Swallows the error because its callers are cleaning up after a cancellation; thrown on from
// `transfer`, it would send the cancelled upload into `recover`.
Future<void> FileRepository::deleteQuietly(QString bucket, QStringList paths)
{
    Future<void> removing = m_dependencies.remote->deleteFiles(bucket, paths);
    std::exception_ptr error;
    try {
        co_await removing;
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        qCInfo(lcFiles).noquote() << logging::text("Could not delete " + paths.join(QStringLiteral(", ")).toStdString() + ": "
                       + errorText(error));
}

Future<bool> FileRepository::sync()
{
    Future<void> started = initialize();
    co_await started;
    // The service lock's run yields no value, so the answer of `runQueue` comes back through this
    // shared flag.
    auto found = std::make_shared<bool>(false);
    // The service lock keeps a wipe out; the sync lock keeps two runs apart.
    Future<void> ran = lock().run([this, found]() { return syncLocked(found); });
    co_await ran;
    co_return *found;
}

Future<void> FileRepository::syncLocked(std::shared_ptr<bool> found)
{
    Future<bool> queued = m_syncLock.run([this]() { return runQueue(); });
    *found = co_await queued;
}

Future<bool> FileRepository::runQueue()
{
    Future<std::vector<UploadQueue>> reading = m_local->getPendingUploads();
    std::vector<UploadQueue> rows = co_await reading;
    if (rows.empty())
        co_return false;
    // Plain uploads first: they need no turn of the one-at-a-time processor.
    std::stable_partition(rows.begin(), rows.end(), [](const UploadQueue& r) { return !FileProcessor::needsProcessing(r); });
    qCInfo(lcFiles).noquote() << logging::text("Processing " + std::to_string(rows.size()) + " uploads");
    std::vector<Future<std::optional<UploadQueue>>> uploads;
    // All rows are handed over at once and the pool does the limiting: of five, three run and two
    // wait for a slot.
    for (const UploadQueue& row : rows)
        uploads.push_back(uploadSingleFile(row));
    Future<std::vector<std::optional<UploadQueue>>> all = async::whenAll(std::move(uploads));
    co_await all;
    // True says that there were rows, not that they went through; each row's outcome is in its
    // status and in `failureOf`.
    co_return true;
}

Future<bool> FileRepository::dequeue(QString id)
{
    LocalFileRepository& local = *m_local;
    // Starts just the row store, so taking a row out does not wait for the processor or for
    // interrupted uploads to be reset.
    Future<void> started = local.initialize();
    co_await started;
    Future<std::optional<UploadQueue>> lookup = local.getById(id);
    const std::optional<UploadQueue> row = co_await lookup;
    m_failures.remove(id);
    if (!row)
        co_return false;
    // The row goes before its files, so a running upload that looks again finds it cancelled.
    Future<void> deleted = local.deleteFile(id);
    co_await deleted;
    // Drops the last segment of the object path: `org/7/a.jpg` gives the folder `org/7`.
    staging::deleteStaged(*m_dependencies.paths, *row, row->path.section(QLatin1Char('/'), 0, -2));
    co_return true;
}

Future<void> FileRepository::cancelUploadsUnder(QString prefix, QSet<QString> keep)
{
    LocalFileRepository& local = *m_local;
    Future<void> started = local.initialize();
    co_await started;
    Future<std::vector<UploadQueue>> reading = local.underPrefix(prefix);
    const std::vector<UploadQueue> rows = co_await reading;
    for (const UploadQueue& row : rows) {
        // `keep` holds object paths, not row ids.
        if (keep.contains(row.path))
            continue;
        Future<void> deleted = local.deleteFile(row.id);
        co_await deleted;
        staging::deleteStaged(*m_dependencies.paths, row, prefix);
    }
}

QString FileRepository::shortened(const QString& text)
{
    const QString single = text.simplified();
    if (single.size() <= 120)
        return single;
    // 119 characters and the ellipsis make 120; a text of exactly 120 was returned whole above.
    return single.left(119) + QChar(0x2026);
}

QString FileRepository::describeUploadFailure(const std::exception_ptr& error)
{
    const QString unreachable = QStringLiteral("the server could not be reached");
    // Rethrowing lets the handlers sort the error by type. `std::exception` has to stay behind the
    // specific types, or it would catch them first.
    try {
        std::rethrow_exception(error);
    } catch (const supabase::BackendNetworkError&) {
        return unreachable;
    } catch (const TimeoutError&) {
        return unreachable;
    } catch (const supabase::StorageException& e) {
        // Status 0 is treated as no answer from the server; a 413 would read "storage refused the
        // file (413): " and the message.
        if (e.status() == 0)
            return unreachable;
        return shortened(QStringLiteral("storage refused the file (") + QString::number(e.status()) + QStringLiteral("): ")
                         + QString::fromStdString(e.what()));
    } catch (const std::exception& e) {
        return shortened(QString::fromStdString(e.what()));
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace pellum::files
