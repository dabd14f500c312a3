#pragma once

#include "services/database/data/TableDataAccess.h"
#include "services/files/models/UploadQueue.h"

#include <vector>

namespace pellum::files {

//! \brief The table "upload_queues", keyed by "id"; the status is stored as its position.
class UploadQueueDataAccess : public database::TableDataAccess<UploadQueue>
{
public:
    explicit UploadQueueDataAccess(database::ConnectionProvider connection);

    //! Staged and pending rows, and failed rows tried fewer than three times.
    Future<std::vector<UploadQueue>> getReadyForUpload();
    //! The rows of the bucket "organisations" whose path begins with \a prefix.
    Future<std::vector<UploadQueue>> underPrefix(QString prefix);
    //! Rows left processing or uploading when the program stopped become pending again;
    //! the number of rows changed.
    Future<int> resumeInterrupted();

protected:
    UploadQueue domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const UploadQueue& row) const override;
    database::ChangeSet domainToUpdateCompanion(const UploadQueue& row) const override;
    database::Value extractPrimaryKey(const UploadQueue& row) const override { return row.id; }

private:
    Future<std::vector<UploadQueue>> rowsWhere(database::Statement statement);
};

} // namespace pellum::files
