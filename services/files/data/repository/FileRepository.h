#pragma once

#include "core/async/Pool.h"
#include "core/async/SequentialLock.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/files/models/UploadQueue.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace pellum::database {
class DatabaseService;
}

namespace pellum::files {

class FilePaths;
class FileProcessor;
class LocalFileRepository;
class RemoteFileRepository;
class UploadQueueDriver;

//! \brief The uploader: every file bound for backend storage goes through its persistent
//! queue, at most three at a time, compressed first when the processor asks for it, with
//! a video's thumbnail sent before the file. After the upload the file moves into the
//! local mirror of its bucket and the staging leftovers go.
//!
//! An upload never throws: it answers none and remembers a short reason (`failureOf`). A
//! row is retried by `sync` until it failed three times; an explicit enqueue tries again.
//! `dequeue` and `cancelUploadsUnder` take no lock: a running upload reads its row again
//! before and after the transfer and treats a missing row as cancelled. Rows an ended run
//! left processing or uploading are pending again once the repository has started.
//!
//! The program holds the current one in a `lifecycle::RetiringSlot` (`app::FileWiring`): a
//! wipe or reset retires it with its row store, and the next use builds a fresh one.
class FileRepository : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    struct Dependencies
    {
        //! The file roots the staged files and the buckets' local mirrors lie below.
        //! Outlives the queue. Required.
        FilePaths* paths = nullptr;
        //! The backend's file storage the files go to. Outlives the queue. Required.
        RemoteFileRepository* remote = nullptr;
        //! Shrinks media before their upload. Outlives the queue. Required.
        FileProcessor* processor = nullptr;
        //! The database the queue's rows live in. Required.
        std::function<database::DatabaseService&()> database;
        //! The holder's retirement of this instance, which `reset` calls. Required.
        std::function<void(const FileRepository*)> retire;
    };

    //! Fails with ArgumentError when \a dependencies leave a required port unset.
    explicit FileRepository(Dependencies dependencies);
    ~FileRepository() override;

    //! The synced row, or none when the upload failed or was cancelled. An id already
    //! synced is answered without a request; another stored row is uploaded as stored.
    Future<std::optional<UploadQueue>> enqueueAndUpload(UploadQueue row);
    //! Uploads the stored row of \a row's id once a slot of the pool is free.
    Future<std::optional<UploadQueue>> uploadSingleFile(UploadQueue row);
    //! Runs every ready row; false when there was none.
    Future<bool> sync();
    //! True when a row was removed (with its staged files below its object folder).
    Future<bool> dequeue(QString id);
    //! Removes the rows of the bucket "organisations" below \a prefix, except \a keep.
    Future<void> cancelUploadsUnder(QString prefix, QSet<QString> keep = {});
    std::optional<QString> failureOf(const QString& id) const;
    //! The store of its rows, which it built and retires with itself.
    LocalFileRepository& local() { return *m_local; }

    //! The reason people read for \a error.
    static QString describeUploadFailure(const std::exception_ptr& error);
    //! White space runs made one space, trimmed, and at most 120 characters ("…" last).
    static QString shortened(const QString& text);

    //! Retires this instance, with its row store, through the holder.
    void reset() override;
    //! The queue as the file service drives it: always the instance \a current reaches.
    static std::shared_ptr<UploadQueueDriver> driver(std::function<FileRepository&()> current);

    static constexpr std::size_t kConcurrentUploads = 3;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    struct Attempt;

    Future<std::optional<UploadQueue>> uploadOne(UploadQueue row);
    Future<std::optional<UploadQueue>> transfer(UploadQueue row, std::shared_ptr<Attempt> attempt);
    Future<std::optional<UploadQueue>> recover(UploadQueue row, std::shared_ptr<Attempt> attempt, std::exception_ptr error);
    Future<void> syncLocked(std::shared_ptr<bool> found);
    Future<bool> runQueue();
    //! Removes sent objects; a failure only logs.
    Future<void> deleteQuietly(QString bucket, QStringList paths);

    Dependencies m_dependencies;
    std::unique_ptr<LocalFileRepository> m_local;
    SequentialLock<bool> m_syncLock;
    async::Pool m_pool{kConcurrentUploads};
    QHash<QString, QString> m_failures;
};

} // namespace pellum::files
