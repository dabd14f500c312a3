#pragma once

#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/extraction/models/ExtractionCoverage.h"
#include "services/extraction/models/ExtractionDraftedRecord.h"
#include "services/extraction/models/ExtractionReport.h"
#include "services/extraction/models/ExtractionRoomState.h"
#include "services/extraction/models/ExtractionRunResult.h"
#include "services/extraction/runner/ExtractionWindow.h"

#include <QtCore/QString>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace pellum::extraction {

//! \brief A record the model drafted in a chunk; `editedUid` names the record it updates,
//! none for a new one.
struct CollectedDraft
{
    std::optional<QString> editedUid;
    collection::Record record;
};

//! \brief A draft that is not committed, and why.
struct ExtractionDroppedDraft
{
    collection::Record record;
    std::optional<QString> editedUid;
    DraftDropReason reason = DraftDropReason::collectionGone;
};

//! \brief The drafts of a chunk sorted into what is committed and what is dropped.
struct ExtractionClassification
{
    std::vector<ExtractionDraftedRecord> drafted;
    std::vector<ExtractionDroppedDraft> dropped;
};

//! \brief A chunk the model did not finish: the windows read far enough to commit, and
//! the windows still to read (planned, in window order).
struct ExtractionSplit
{
    ExtractionChunk done{{}};
    std::vector<ExtractionWindow> rest;
};

//! \brief What one chunk step decides from what the model did: which drafts it commits,
//! where an unfinished chunk is cut, the coverage and room states it writes, the closing
//! instruction of its prompt and the result of a step that was discarded.
//!
//! Pure functions over values; nothing here reads storage or the clock beyond the
//! creation times of new segments and states.
struct ChunkResults
{
    //! The most open items one room state keeps.
    static constexpr std::size_t kOpenItems = 10;

    //! \a drafts in the order collected. A draft of a collection outside \a collections
    //! is dropped; an update of a record created earlier in the chunk replaces that
    //! create in place; an update of a reviewed \a known record is an edit, of the own
    //! (\a me) unreviewed draft an edit once the backend holds it (else it waits); an
    //! update of anything else is dropped as gone.
    static ExtractionClassification classify(const std::vector<CollectedDraft>& drafts,
                                             const std::vector<collection::Collection>& collections,
                                             const std::map<QString, collection::Record>& known,
                                             const std::optional<QString>& me);

    //! The ids a split treats as read: every chat link of every draft and the report's
    //! `stoppedAfter`.
    static std::set<QString> doneIds(const std::vector<CollectedDraft>& drafts, const ExtractionReport* report);

    //! Each window with a room and messages cut after its last \a done message (kept off
    //! a run of equal times): the part before goes to `done`, the part after to `rest` as
    //! a planned window with its estimate. A window with no done message goes wholly to
    //! `rest`; windows without a room or messages stay in `done`.
    static ExtractionSplit splitAtCap(const ExtractionChunk& chunk, const std::set<QString>& done);

    //! One segment per window with a room and messages and per collection of it, "done"
    //! or "failed" by \a done, with the (attributed) report's summary of the room, capped.
    static std::vector<ExtractionCoverage> coverageFor(const ExtractionChunk& chunk, const QString& workspace,
                                                       const ExtractionReport* report, bool done);

    //! Per room and collection, from the earliest first to the latest last message of its
    //! windows, the report's capped digest and last kOpenItems open items of that
    //! collection (looked up by name). Nothing without a report, nor for a pair with
    //! neither digest nor open items.
    static std::vector<ExtractionRoomState> roomStatesFor(const ExtractionChunk& chunk, const QString& workspace,
                                                          const ExtractionReport* report);

    //! The closing user message of an ordinary chunk read for \a collections collections.
    static QString instruction(std::size_t collections);
    //! The closing user message of a refill chunk.
    static QString refillInstruction();

    //! What a step answers that was stopped, lost its rooms' leases, or whose commit was
    //! refused as stopped: nothing committed, the counts of what was done, and \a error
    //! or "cancelled".
    struct Discarded
    {
        QString run{};
        QStringList collections{};
        int messages = 0;
        int mediaRead = 0;
        int draftCalls = 0;
        int emptyDraftCalls = 0;
        std::shared_ptr<const ExtractionReport> report{};
        bool hitCap = false;
        std::optional<QString> error{};
        int filesNotRead = 0;
    };
    static ExtractionRunResult discarded(const Discarded& step);

    //! The words the runner logs for a dropped draft.
    static QString dropWords(DraftDropReason reason);
    //! "run <run> dropped a draft of <uid>: <words>".
    static QString dropLine(const QString& run, const ExtractionDroppedDraft& dropped);
};

} // namespace pellum::extraction
