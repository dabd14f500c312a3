#pragma once

#include "core/utils/IsoTime.h"
#include "services/database/data/TableDataAccess.h"
#include "services/extraction/models/ExtractionCoverage.h"

#include <QtCore/QString>

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

namespace pellum::extraction {

//! \brief The local table "extraction_coverage", keyed by uid: segments to rows and
//! back, and the reads that scope resolution, fills, catch-up planning and the status
//! tool make.
//!
//! Message times are stored in epoch milliseconds, the other times in whole seconds.
//! Every moment a query compares is taken in epoch milliseconds rounded toward
//! negative infinity. Reads take no write turn and pass database errors on unchanged.
class ExtractionCoverageDataAccess : public database::TableDataAccess<ExtractionCoverage>
{
public:
    //! The most room ids one statement carries.
    static constexpr std::size_t kRoomBatch = 500;
    //! The most segments forReport returns.
    static constexpr int kReportLimit = 500;

    explicit ExtractionCoverageDataAccess(database::ConnectionProvider connection);

    //! For each of \a collections, the latest processing time of its done segments in
    //! the workspace, in \a rooms when given (an empty list gives an empty map). Rooms go
    //! in statements of at most kRoomBatch, one after another; MAX is computed in SQL
    //! and the later time wins across them. Collections without such a segment are absent.
    Future<std::map<QString, utils::Instant>> lastReadByCollection(
        std::vector<QString> collections, QString organisation,
        std::optional<std::vector<QString>> rooms = std::nullopt);
    //! For each of \a rooms, the earliest first-message time of its done and failed
    //! segments of \a collection; rooms without one are absent. Batched as above.
    Future<std::map<QString, utils::Instant>> earliestFromByRoom(QString collection, QString organisation,
                                                                 std::vector<QString> rooms);
    //! The nearest done segment ending at or before \a moment (\a before) or starting at
    //! or after it, unless a failed segment lies strictly between the two.
    Future<std::optional<ExtractionCoverage>> adjacentSegment(bool before, utils::Instant moment, QString collection,
                                                              QString organisation, QString roomId);
    //! The done segments of the room and collection, latest end first.
    Future<std::vector<ExtractionCoverage>> doneSegments(QString collection, QString organisation, QString roomId);
    //! \brief What judging what a done segment covers takes of it: its collection, its
    //! stretch and when it was read, and the row that holds the rest.
    struct DoneStretch
    {
        QString collection;
        utils::Instant fromTs{};
        utils::Instant toTs{};
        utils::Instant processedAt{};
        //! The segment's row in the local table, for stretchEnds.
        std::int64_t row = 0;
    };
    //! The done segments of the room for any of \a collections, in no set order. A room read
    //! for long holds thousands, so only what says what they cover is read.
    Future<std::vector<DoneStretch>> doneStretches(std::vector<QString> collections, QString organisation,
                                                   QString roomId);
    //! \brief A segment's stretch and its first and last messages, by its row.
    struct StretchEnds
    {
        std::int64_t row = 0;
        utils::Instant fromTs{};
        utils::Instant toTs{};
        QString fromEventId;
        QString toEventId;
    };
    //! The ends of the segments in \a rows (as doneStretches gave them) that are still
    //! stored, in no set order: one statement. A row removed since is absent.
    Future<std::vector<StretchEnds>> stretchEnds(std::vector<std::int64_t> rows);
    //! The failed segments of \a run in the room for the collection, in no set order.
    Future<std::vector<ExtractionCoverage>> failedSegmentsOfRun(QString collection, QString roomId, QString run);
    //! At most kReportLimit segments of the workspace of any status, latest end first,
    //! limited to \a collections and \a rooms where those are not empty.
    Future<std::vector<ExtractionCoverage>> forReport(std::vector<QString> collections, QString organisation,
                                                      std::optional<std::vector<QString>> rooms = std::nullopt);
    //! Every segment of \a run, latest end first.
    Future<std::vector<ExtractionCoverage>> forRun(QString run);
    //! The later of the newest creation and the newest update time in the table; none
    //! for an empty table. The cursor of the incremental pull.
    Future<std::optional<utils::Instant>> lastUpdatedTimestamp();

protected:
    ExtractionCoverage domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    //! Every column; "id" only when the segment has one.
    database::ChangeSet domainToInsertCompanion(const ExtractionCoverage& coverage) const override;
    //! Every column, "id" included when none.
    database::ChangeSet domainToUpdateCompanion(const ExtractionCoverage& coverage) const override;
    database::Value extractPrimaryKey(const ExtractionCoverage& coverage) const override { return coverage.uid(); }

private:
    Future<std::vector<ExtractionCoverage>> segments(database::Statement statement);
};

} // namespace pellum::extraction
