#pragma once

#include "services/collection/models/CollectionJson.h"
#include "services/extraction/models/AiCommitResult.h"
#include "services/extraction/models/ExtractionCommitOutcome.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace pellum::extraction {

class ExtractionReport;
class ExtractionRun;
class ExtractionWindow;

//! \brief What one step of a run reports after reading one chunk and committing what the
//! model drafted; the attempts of a retried step merge into one with `after`.
struct ExtractionRunResult
{
    QString run;
    //! Records the step's commit created, accepted at once or found stored.
    std::vector<CommittedRecord> drafted;
    QStringList autoAccepted;
    QStringList amended;
    QStringList pending;
    QStringList changes;
    //! Records reported gone, and targets of drafts dropped because theirs is gone.
    QStringList gone;
    QStringList filesLeftOff;
    AiCommitCounts counts;
    //! Names of the chunk's collections.
    QStringList collections;
    //! Messages given to the model; 0 when the step never reached it.
    int messages = 0;
    int mediaRead = 0;
    int draftCalls = 0;
    int emptyDraftCalls = 0;
    //! The model's report of the chunk; null without one.
    std::shared_ptr<const ExtractionReport> report;
    bool hitCap = false;
    std::optional<QString> error;
    QStringList busyRooms;
    bool unreachable = false;
    bool leaseLost = false;
    int filesNotRead = 0;
    //! The windows the model did not reach, to be packed again.
    std::vector<std::shared_ptr<const ExtractionWindow>> leftover;

    //! This later attempt merged into \a earlier: the earlier lists with the later
    //! entries they lack (records told apart by uid, files left off all kept), counts
    //! and draft calls summed, everything else this attempt's.
    ExtractionRunResult after(const ExtractionRunResult& earlier) const;
    //! A copy with other busy rooms.
    ExtractionRunResult withBusyRooms(QStringList rooms) const;
    //! No error, a report, no cap reached and no chat skipped as busy.
    bool isClean() const;
};

//! \brief The summary of a fill that the assistant shows, read from the run.
struct ExtractionRunOutcome
{
    int flagged = 0;
    int setAside = 0;
    int filesNotRead = 0;
    std::optional<QString> error;

    //! From a run's progress document (its "total" object: "flagged", "set_aside",
    //! "files_not_read", truncated, 0 when absent) and its error text; zeros when the
    //! document has no "total" object.
    static ExtractionRunOutcome of(const collection::Json* progress, std::optional<QString> error);
    //! The outcome of \a run's progress and error.
    static ExtractionRunOutcome of(const ExtractionRun& run);

    bool operator==(const ExtractionRunOutcome& other) const = default;
};

} // namespace pellum::extraction
