#pragma once

#include "core/lifecycle/Wipe.h"
#include "services/database/service/DatabaseService.h"
#include "services/files/models/UploadQueue.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::files {

class UploadQueueDataAccess;

//! \brief The store of the upload queue's rows. Every write takes its write turn.
//!
//! Held by the upload queue (`FileRepository`), which builds it and retires it with itself.
class LocalFileRepository : public lifecycle::Wipe
{
public:
    //! The database the rows live in: the program's database service, which the composition
    //! root gives (a test gives its own).
    using DatabaseSource = std::function<database::DatabaseService&()>;

    //! Keeps its rows in the database \a source reaches. Fails with ArgumentError when
    //! \a source is unset.
    explicit LocalFileRepository(DatabaseSource source);
    ~LocalFileRepository() override;

    Future<std::optional<UploadQueue>> getById(QString id);
    //! Inserts all rows in one batch; an existing id fails the batch.
    Future<std::vector<UploadQueue>> createFileRecords(std::vector<UploadQueue> rows);
    Future<void> updateFile(UploadQueue row);
    Future<void> deleteFile(QString id);
    Future<std::vector<UploadQueue>> getPendingUploads();
    Future<std::vector<UploadQueue>> underPrefix(QString prefix);
    //! Rows an ended run left processing or uploading are pending again.
    Future<int> resumeInterrupted();

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    UploadQueueDataAccess& files();

    DatabaseSource m_database;
    std::unique_ptr<UploadQueueDataAccess> m_files;
};

} // namespace pellum::files
