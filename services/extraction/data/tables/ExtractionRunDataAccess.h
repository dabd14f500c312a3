#pragma once

#include "services/database/data/TableDataAccess.h"
#include "services/extraction/models/ExtractionRun.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pellum::extraction {

class ExtractionRunsCompanion;

//! \brief The local table `extraction_runs`: runs to rows and back, and the run queries.
//!
//! Times are kept in whole seconds. An insert writes `id` only when the run has one; an
//! update writes every column, a missing `id` as NULL, which is how a run pending push is
//! stored. Database errors reach the caller.
class ExtractionRunDataAccess : public database::TableDataAccess<ExtractionRun>
{
public:
    //! Most uids one query asks for.
    static constexpr int kUidSlice = 500;
    //! Most runs of a workspace getByOrganisation gives.
    static constexpr int kOrganisationLimit = 50;

    explicit ExtractionRunDataAccess(database::ConnectionProvider connection);

    //! The runs whose uid is in \a uids, read kUidSlice uids per query, slice after slice;
    //! unknown uids are missing from the result. No query for an empty set.
    Future<std::vector<ExtractionRun>> getByUids(QSet<QString> uids);
    //! The workspace's 50 newest runs by start time.
    Future<std::vector<ExtractionRun>> getByOrganisation(QString organisation);
    //! The workspace's runs without an `id`: the ones the backend has not acknowledged.
    Future<std::vector<ExtractionRun>> getPendingPush(QString organisation);
    //! The later of the largest `created_at` and the largest `updated_at` over the whole
    //! table; none for an empty table.
    Future<std::optional<utils::Instant>> lastUpdatedTimestamp();

    ExtractionRunsCompanion insertCompanion(const ExtractionRun& run) const;
    ExtractionRunsCompanion updateCompanion(const ExtractionRun& run) const;

protected:
    ExtractionRun domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const ExtractionRun& run) const override;
    database::ChangeSet domainToUpdateCompanion(const ExtractionRun& run) const override;
    database::Value extractPrimaryKey(const ExtractionRun& run) const override { return run.uid(); }
    std::vector<std::string> defaultOrdering() const override;

private:
    Future<std::vector<ExtractionRun>> runsOf(database::Statement statement);
};

} // namespace pellum::extraction
