#pragma once

#include "core/utils/IsoTime.h"
#include "services/database/data/TableDataAccess.h"
#include "services/extraction/models/AiRecordChange.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::extraction {

//! \brief The local table "ai_record_changes": changes to rows and back, newest first.
//!
//! A row whose `id` is NULL holds local edits the backend has not acknowledged (pending
//! push). An update writes every column, `id` included, so an update from a change
//! without an id makes the row pending. Declines and their undo change only the review
//! columns, never `id`, `updated_at` or `updated_by`: a declined change is deleted on the
//! backend later, not pushed.
class AiRecordChangeDataAccess : public database::TableDataAccess<AiRecordChange>
{
public:
    //! How many uids one status statement names.
    static constexpr int kStatusSlice = 200;

    explicit AiRecordChangeDataAccess(database::ConnectionProvider connection);

    //! The workspace's changes, newest `created_at` first.
    Future<std::vector<AiRecordChange>> getByOrganisation(QString organisation);
    //! The workspace's changes without a backend id, in no particular order.
    Future<std::vector<AiRecordChange>> getPendingPush(QString organisation);
    //! The workspace's declined changes, in no particular order.
    Future<std::vector<AiRecordChange>> getDeclinedChanges(QString organisation);
    //! The later of the greatest `created_at` and the greatest `updated_at` over every
    //! workspace; none for an empty table.
    Future<std::optional<utils::Instant>> lastUpdatedTimestamp();

    //! Declines the open (pending or failed) changes among \a uids: rejected, no error,
    //! reviewed at \a reviewedAt by \a reviewer. Answers the uids that were declined.
    Future<QSet<QString>> declineChanges(QSet<QString> uids, utils::Instant reviewedAt, QString reviewer);
    //! Takes declines back: the rejected changes among \a uids become pending again with
    //! no reviewer. Answers the uids that were restored.
    Future<QSet<QString>> undoDeclineChanges(QStringList uids);

protected:
    AiRecordChange domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const AiRecordChange& change) const override;
    database::ChangeSet domainToUpdateCompanion(const AiRecordChange& change) const override;
    database::Value extractPrimaryKey(const AiRecordChange& change) const override { return change.uid(); }
    std::vector<std::string> defaultOrdering() const override;

private:
    Future<std::vector<AiRecordChange>> changesWhere(database::Statement condition, bool ordered);
    //! One write turn and one transaction; per slice of kStatusSlice uids in order,
    //! "UPDATE … SET <set> WHERE uid IN (?, …) AND <condition> RETURNING uid", binding
    //! \a leading and then the slice. The texts are fixed clauses of this class.
    Future<QSet<QString>> setChangeStatus(QStringList uids, std::string setClause, std::string condition,
                                          std::vector<database::Value> leading = {});
    Future<void> statusSlices(QStringList uids, std::string setClause, std::string condition,
                              std::vector<database::Value> leading, std::shared_ptr<QSet<QString>> changed);
};

} // namespace pellum::extraction
