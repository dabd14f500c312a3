/*
 * Sorts the per-record and per-update results of a commit into the lists that a run keeps, in the
 * order the result gives them. The counts are copied from the result and not recomputed from those
 * lists.
 */
#include "services/extraction/models/ExtractionCommitOutcome.h"

#include <nlohmann/json.hpp>

namespace pellum::extraction {

ExtractionCommitOutcome ExtractionCommitOutcome::from(const AiCommitResult& result, QStringList filesLeftOff)
{
    ExtractionCommitOutcome out;
    for (const AiCommitRecordResult& record : result.records) {
        switch (record.outcome) {
        case AiRecordOutcome::autoAccepted:
            // Acceptance itself makes the record reviewed, so the returned row is not consulted.
            out.records.push_back({record.collection, true, record.uid});
            out.autoAccepted << record.uid;
            break;
        case AiRecordOutcome::created:
        case AiRecordOutcome::exists: {
            // `contains` must come first, since `[]` on a const object requires the key to exist.
            // No row, no key or a non-boolean value all count as not reviewed.
            const bool reviewed = record.record && record.record->contains("reviewed")
                                  && (*record.record)["reviewed"].is_boolean() && (*record.record)["reviewed"].get<bool>();
            out.records.push_back({record.collection, reviewed, record.uid});
            break;
        }
        case AiRecordOutcome::deleted:
        case AiRecordOutcome::collectionGone:
        case AiRecordOutcome::conflict:
        case AiRecordOutcome::unknown:
            break;
        }
    }
    for (const AiCommitUpdateResult& update : result.updates) {
        switch (update.outcome) {
        case AiUpdateOutcome::amended:
            out.amended << update.recordUid;
            break;
        case AiUpdateOutcome::changePending:
            out.pending << update.recordUid;
            // A change without a text uid adds nothing here, so `changes` can be shorter than
            // `pending` and the two must not be paired by index.
            if (update.change && update.change->contains("uid") && (*update.change)["uid"].is_string())
                out.changes << QString::fromStdString((*update.change)["uid"].get<std::string>());
            break;
        case AiUpdateOutcome::gone:
            out.gone << update.recordUid;
            break;
        case AiUpdateOutcome::unknown:
            break;
        }
    }
    out.filesLeftOff = std::move(filesLeftOff);
    out.counts = result.counts;
    return out;
}

} // namespace pellum::extraction
