/*
 * Sorts review references into unique records and unique changes, then counts them per collection.
 * The sorting depends on the references alone, so one prepared set can be counted again against
 * newer states or pending changes without repeating it. Records are counted before changes, and
 * both add to the same list of tallies.
 */
#include "features/assistant/state/CollectionReviewTally.h"

#include <QtCore/QSet>

#include <algorithm>

namespace pellum::assistant {

ReviewRefSet ReviewRefSet::of(std::vector<review::ReviewRef> refs)
{
    ReviewRefSet set;
    std::vector<review::ReviewRef> records;
    QSet<QString> changes;
    for (const review::ReviewRef& ref : refs) {
        // A reference that names a change goes to the changes only: record A alone, then A twice
        // with change c, gives one record and one change.
        if (!ref.change)
            records.push_back(ref);
        else if (!changes.contains(*ref.change)) {
            changes.insert(*ref.change);
            set.changes << *ref.change;
        }
    }
    set.records = review::ReviewRef::dedupe(records);
    set.uids.reserve(qsizetype(set.records.size()));
    for (const review::ReviewRef& ref : set.records)
        set.uids << ref.record;
    set.refs = std::move(refs);
    return set;
}

std::vector<std::pair<QString, CollectionReviewTally>>
collectionReviewTally(const std::vector<review::ReviewRef>& refs, const QHash<QString, collection::RecordReviewState>& states,
                      const QHash<QString, QString>& pendingChanges)
{
    return collectionReviewTally(ReviewRefSet::of(refs), states, pendingChanges);
}

std::vector<std::pair<QString, CollectionReviewTally>>
collectionReviewTally(const ReviewRefSet& refs, const QHash<QString, collection::RecordReviewState>& states,
                      const QHash<QString, QString>& pendingChanges)
{
    std::vector<std::pair<QString, CollectionReviewTally>> out;
    // Records come in runs of one collection: the one met last is looked at first.
    std::size_t last = 0;
    // The reference returned points into the vector, which a later call may grow and move, so use
    // it before calling again.
    const auto tallyOf = [&out, &last](const QString& collection) -> CollectionReviewTally& {
        if (last < out.size() && out[last].first == collection)
            return out[last].second;
        last = std::size_t(std::find_if(out.begin(), out.end(), [&](const auto& entry) { return entry.first == collection; })
                           - out.begin());
        if (last == out.size())
            out.emplace_back(collection, CollectionReviewTally{});
        return out[last].second;
    };
    for (const review::ReviewRef& ref : refs.records) {
        const auto state = states.constFind(ref.record);
        const bool known = state != states.constEnd();
        // Skipped before the tally is looked up, since the lookup itself would add a collection
        // with nothing counted.
        if (known && state->softDeleted && state->reviewed && !state->declining)
            continue;
        CollectionReviewTally& tally = tallyOf(known ? state->collection : ref.collection);
        // Declining is tested before reviewed, so a reviewed record now being declined counts as
        // declined, not as added.
        if (!known || state->declining || state->softDeleted)
            ++tally.declined;
        else if (state->reviewed)
            ++tally.added;
        else
            ++tally.unreviewed;
    }
    // A change that is no longer pending adds neither a count nor a collection.
    for (const QString& change : refs.changes)
        if (const auto pending = pendingChanges.constFind(change); pending != pendingChanges.constEnd())
            ++tallyOf(*pending).unreviewed;
    return out;
}

} // namespace pellum::assistant
