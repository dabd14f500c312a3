/*
 * Merges the results of a step's repeated attempts into one and reads a run's closing figures out
 * of its progress JSON. A merge is asked of the later attempt with the earlier one as argument,
 * and both stay unchanged because the work happens on a copy. The outcome readers tolerate an
 * absent or odd document by leaving the counters at 0.
 */
#include "services/extraction/models/ExtractionRunResult.h"

#include "services/extraction/models/ExtractionRun.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace pellum::extraction {

namespace run_result {

// Entries are checked against the growing list, so repeats within the later list go too: a, b
// joined with b, c, c gives a, b, c. Repeats already in the earlier list stay.
QStringList joined(const QStringList& earlier, const QStringList& later)
{
    QStringList out = earlier;
    for (const QString& entry : later)
        if (!out.contains(entry))
            out << entry;
    return out;
}

// Truncates toward zero, so 2.7 gives 2 and -2.7 gives -2. A number held as text, such as "3",
// counts as absent.
int wholeNumberAt(const collection::Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0;
    return static_cast<int>(std::trunc(it->get<double>()));
}

} // namespace run_result

ExtractionRunResult ExtractionRunResult::after(const ExtractionRunResult& earlier) const
{
    // Starting from this attempt is what lets its report, error, cap flag and leftover windows
    // win; a field not reassigned below keeps the later value.
    ExtractionRunResult merged = *this;
    merged.drafted = earlier.drafted;
    for (const CommittedRecord& record : drafted) {
        // On a shared uid the earlier record stays and the later one is dropped, even if their
        // other contents differ.
        const bool known = std::any_of(merged.drafted.begin(), merged.drafted.end(),
                                       [&](const CommittedRecord& r) { return r.uid == record.uid; });
        if (!known)
            merged.drafted.push_back(record);
    }
    merged.autoAccepted = run_result::joined(earlier.autoAccepted, autoAccepted);
    merged.amended = run_result::joined(earlier.amended, amended);
    merged.pending = run_result::joined(earlier.pending, pending);
    merged.changes = run_result::joined(earlier.changes, changes);
    merged.gone = run_result::joined(earlier.gone, gone);
    merged.filesLeftOff = earlier.filesLeftOff + filesLeftOff;
    merged.counts = earlier.counts + counts;
    merged.draftCalls = earlier.draftCalls + draftCalls;
    merged.emptyDraftCalls = earlier.emptyDraftCalls + emptyDraftCalls;
    return merged;
}

ExtractionRunResult ExtractionRunResult::withBusyRooms(QStringList rooms) const
{
    ExtractionRunResult copy = *this;
    copy.busyRooms = std::move(rooms);
    return copy;
}

bool ExtractionRunResult::isClean() const
{
    // The error is tested for presence, so an error with empty text still makes the result
    // unclean.
    return !error && report && !hitCap && busyRooms.isEmpty();
}

ExtractionRunOutcome ExtractionRunOutcome::of(const collection::Json* progress, std::optional<QString> error)
{
    ExtractionRunOutcome outcome;
    // Set before the early returns, so the error survives a missing or malformed progress
    // document.
    outcome.error = std::move(error);
    if (!progress || !progress->is_object())
        return outcome;
    const auto total = progress->find("total");
    if (total == progress->end() || !total->is_object())
        return outcome;
    outcome.flagged = run_result::wholeNumberAt(*total, "flagged");
    outcome.setAside = run_result::wholeNumberAt(*total, "set_aside");
    outcome.filesNotRead = run_result::wholeNumberAt(*total, "files_not_read");
    return outcome;
}

ExtractionRunOutcome ExtractionRunOutcome::of(const ExtractionRun& run)
{
    return of(&run.progress(), run.error());
}

} // namespace pellum::extraction
