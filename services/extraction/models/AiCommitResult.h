#pragma once

#include "core/errors/Errors.h"
#include "core/logging/ExtractionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/collection/models/CollectionJson.h"
#include "services/extraction/models/ExtractionCoverage.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/models/ExtractionRoomState.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <exception>
#include <type_traits>
#include <utility>
#include <memory>
#include <vector>

namespace pellum::extraction {

//! \brief What the backend did with one new record of a commit.
enum class AiRecordOutcome { created, autoAccepted, exists, deleted, collectionGone, conflict, unknown };
//! \brief What the backend did with one update of a commit.
enum class AiUpdateOutcome { amended, changePending, gone, unknown };

//! The wire value ("created", "auto_accepted", …); "unknown" for unknown, which no
//! answer is matched against.
QString wireValue(AiRecordOutcome outcome);
QString wireValue(AiUpdateOutcome outcome);
//! The first outcome whose wire value \a value is; unknown otherwise, also for a value
//! that is not text.
AiRecordOutcome aiRecordOutcomeFromValue(const Json& value);
AiUpdateOutcome aiUpdateOutcomeFromValue(const Json& value);

//! \brief The totals of one commit, or of several added up.
struct AiCommitCounts
{
    int created = 0;
    int autoAccepted = 0;
    int amended = 0;
    int changes = 0;
    int skipped = 0;

    //! Zeros when \a json is not an object; each key a number truncated to an integer, 0
    //! when absent or null. FormatError for a count that is neither a number nor null.
    static AiCommitCounts fromJson(const Json& json);
    //! "created", "auto_accepted", "amended", "changes", "skipped".
    Json toJson() const;

    AiCommitCounts operator+(const AiCommitCounts& other) const;
    bool operator==(const AiCommitCounts& other) const = default;
};

struct AiCommitRecordResult
{
    QString uid;
    //! Empty when the answer names none.
    QString collection;
    AiRecordOutcome outcome = AiRecordOutcome::unknown;
    //! The stored record row; null when the answer has none.
    std::shared_ptr<const Json> record;
};

struct AiCommitUpdateResult
{
    QString recordUid;
    AiUpdateOutcome outcome = AiUpdateOutcome::unknown;
    //! The record row after the update; null when the answer has none.
    std::shared_ptr<const Json> record;
    //! The AI record change row that now waits for review; null when the answer has none.
    std::shared_ptr<const Json> change;
};

//! \brief The backend's answer to a commit: an outcome per record and per update, and
//! the rows to mirror locally.
struct AiCommitResult
{
    std::vector<AiCommitRecordResult> records;
    std::vector<AiCommitUpdateResult> updates;
    //! The stored contact rows.
    std::vector<std::shared_ptr<const Json>> contacts;
    //! The stored coverage and room-state rows, read with their backend readers; a row
    //! that does not read is skipped with a log line (readCommitRows).
    std::vector<ExtractionCoverage> coverage;
    std::vector<ExtractionRoomState> roomStates;
    AiCommitCounts counts;

    //! Lenient over the lists: elements that do not read are dropped, a key that is not
    //! a list gives none. FormatError "Not a commit result: <type>" for an answer that is
    //! not an object, and for a count that is neither a number nor null.
    static AiCommitResult fromJson(const Json& json);

    //! The record rows of the record results, then those of the amended updates.
    std::vector<std::shared_ptr<const Json>> recordRows() const;
    //! The "uid" texts of recordRows.
    QSet<QString> recordUids() const;
    //! The change rows of the updates that became pending changes.
    std::vector<std::shared_ptr<const Json>> changeRows() const;
};

//! The values that \a read makes of \a rows, in order; a row it fails on is skipped and
//! logged "AiCommitResult: skipping a row it could not read - <error>".
template<typename Reader>
auto readCommitRows(const std::vector<std::shared_ptr<const Json>>& rows, Reader read)
    -> std::vector<std::decay_t<decltype(read(std::declval<const Json&>()))>>
{
    std::vector<std::decay_t<decltype(read(std::declval<const Json&>()))>> out;
    for (const auto& row : rows) {
        try {
            out.push_back(read(*row));
        } catch (...) {
            qCInfo(lcExtractionModels).noquote() << logging::text("skipping a row it could not read - "
                                                                  + errorText(std::current_exception()));
        }
    }
    return out;
}

} // namespace pellum::extraction
