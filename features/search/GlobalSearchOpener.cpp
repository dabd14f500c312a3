/*
 * Gives each caller of open a future for the closing of the search on screen; later callers join
 * the same wait, and destruction completes the ones left.
 */
#include "features/search/GlobalSearchOpener.h"

#include "features/search/GlobalSearchState.h"

#include <utility>

namespace pellum::search {

GlobalSearchOpener::~GlobalSearchOpener()
{
    closed();
}

Future<void> GlobalSearchOpener::open(GlobalSearchScope scope, bool lockedOnMobile)
{
    m_waiting.emplace_back();
    Future<void> shown = m_waiting.back().future();
    if (!m_open) {
        m_open = true;
        emit isOpenChanged();
        emit openRequested(scopeName(scope), lockedOnMobile);
    }
    return shown;
}

void GlobalSearchOpener::closed()
{
    // Taken out before anything is signalled, so a waiter added by a reentrant open belongs to the
    // next search.
    std::vector<Completer<void>> waiting = std::exchange(m_waiting, {});
    if (m_open) {
        m_open = false;
        emit isOpenChanged();
    }
    for (Completer<void>& done : waiting)
        done.complete();
}

} // namespace pellum::search
