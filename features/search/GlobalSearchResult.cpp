/*
 * Supplies the sort keys of a search result and the ranking that uses them, comparing the key for
 * the scope first and the score second.
 */
#include "features/search/GlobalSearchResult.h"

#include <algorithm>
#include <vector>

namespace pellum::search {

int GlobalSearchResult::allPriority() const
{
    switch (kind) {
    case GlobalSearchKind::chat:
        // A chat result without a room ranks with the other chats, not with the direct ones.
        return room && room->type() == QStringLiteral("direct") ? 0 : 1;
    case GlobalSearchKind::collection:
        return 2;
    case GlobalSearchKind::record:
        return 3;
    case GlobalSearchKind::commonGroup:
        return 4;
    case GlobalSearchKind::message:
        return 5;
    }
    return 5;
}

// Chats share 0 with collections, and common groups share 1 with records, without mixing on
// screen, because a narrowed search collects from one half only.
int GlobalSearchResult::sectionOrder() const
{
    switch (kind) {
    case GlobalSearchKind::chat:
    case GlobalSearchKind::collection:
        return 0;
    case GlobalSearchKind::record:
    case GlobalSearchKind::commonGroup:
        return 1;
    case GlobalSearchKind::message:
        return 2;
    }
    return 2;
}

void rankResults(std::vector<GlobalSearchResult>& results, GlobalSearchScope scope)
{
    const bool all = scope == GlobalSearchScope::all;
    std::stable_sort(results.begin(), results.end(), [all](const GlobalSearchResult& a, const GlobalSearchResult& b) {
        const int ka = all ? a.allPriority() : a.sectionOrder();
        const int kb = all ? b.allPriority() : b.sectionOrder();
        if (ka != kb)
            return ka < kb;
        // The lower score goes first, so -2.5 precedes -1.0 within the same key.
        return a.score < b.score;
    });
}

} // namespace pellum::search
