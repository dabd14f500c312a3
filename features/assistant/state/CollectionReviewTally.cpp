#include "features/assistant/state/CollectionReviewTally.h"

#include <QtCore/QSet>

#include <algorithm>

namespace pellum::assistant {

std::vector<std::pair<QString, CollectionReviewTally>>
collectionReviewTally(const std::vector<review::ReviewRef>& refs, const QHash<QString, collection::RecordReviewState>& states,
                      const QHash<QString, QString>& pendingChanges)
{
    std::vector<std::pair<QString, CollectionReviewTally>> out;
    const auto tallyOf = [&out](const QString& collection) -> CollectionReviewTally& {
        const auto found = std::find_if(out.begin(), out.end(), [&](const auto& entry) { return entry.first == collection; });
        if (found != out.end())
            return found->second;
        out.emplace_back(collection, CollectionReviewTally{});
        return out.back().second;
    };
    std::vector<review::ReviewRef> records;
    for (const review::ReviewRef& ref : refs)
        if (!ref.change)
            records.push_back(ref);
    for (const review::ReviewRef& ref : review::ReviewRef::dedupe(records)) {
        const auto state = states.constFind(ref.record);
        const bool known = state != states.constEnd();
        if (known && state->softDeleted && state->reviewed && !state->declining)
            continue;
        CollectionReviewTally& tally = tallyOf(known ? state->collection : ref.collection);
        if (!known || state->declining || state->softDeleted)
            ++tally.declined;
        else if (state->reviewed)
            ++tally.added;
        else
            ++tally.unreviewed;
    }
    QSet<QString> seen;
    for (const review::ReviewRef& ref : refs) {
        if (!ref.change || seen.contains(*ref.change))
            continue;
        seen.insert(*ref.change);
        if (const auto pending = pendingChanges.constFind(*ref.change); pending != pendingChanges.constEnd())
            ++tallyOf(*pending).unreviewed;
    }
    return out;
}

} // namespace pellum::assistant
