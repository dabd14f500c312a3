/*
 * Answers a search from two sources: collections are matched in memory by name or description,
 * records by the local store's search.
 */
#include "services/collection/service/CollectionService.h"

#include "services/collection/data/repository/CollectionRepository.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"

#include <algorithm>

namespace pellum::collection {

Future<CollectionSearchAnswer> CollectionService::searchCollections(QString query, int limit, ReviewScope scope)
{
    const QString needle = query.trimmed();
    CollectionSearchAnswer answer;
    // A blank query would otherwise match every collection, since each text contains the empty
    // string.
    if (needle.isEmpty() || limit <= 0)
        co_return answer;
    const QString organisation = repository().currentOrganisation();
    for (const Collection& collection : m_collections)
        if (collection.name().contains(needle, Qt::CaseInsensitive) ||
            collection.description().contains(needle, Qt::CaseInsensitive))
            answer.collections.push_back(collection);
    // Sorting comes before the cut, so the first names survive. The match ignores case but this
    // order does not: "Zoo" precedes "apple".
    std::stable_sort(answer.collections.begin(), answer.collections.end(),
                     [](const Collection& a, const Collection& b) { return a.name() < b.name(); });
    if (int(answer.collections.size()) > limit)
        answer.collections.erase(answer.collections.begin() + limit, answer.collections.end());
    // The limit applies to each source separately, so a limit of 10 can give 10 collections as
    // well as records. The review scope narrows only the record search.
    Future<std::vector<RecordSearchHit>> hits =
        repository().local().records().search(needle, limit, organisation, std::move(scope));
    answer.records = co_await hits;
    co_return answer;
}

} // namespace pellum::collection
