/*
 * Turns typed text, scope changes and paging into searches over the chat and collection ports, and
 * publishes one ranked list through changed(). The public calls lead to runSearch, which updates
 * the page and loading flags and detaches the static coroutine search. That coroutine awaits the
 * chat half, then the collection half, ranks them together and writes back only if the controller
 * still exists and its generation is unchanged. The page, flags and results are shared state, so a
 * new search must raise the generation before it starts.
 */
#include "features/search/GlobalSearchController.h"

#include "core/async/Async.h"
#include "core/errors/RequiredPorts.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>

#include <utility>

namespace pellum::search {

Q_LOGGING_CATEGORY(lcGlobalSearch, "features.search")

GlobalSearchController::GlobalSearchController(GlobalSearchPorts ports, GlobalSearchScope scope, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_scope(scope)
{
    // Checked at construction because the searches call these without testing them; an empty one
    // would otherwise show up only as a half that failed and was logged.
    requirePorts("GlobalSearchController", {{"searchRooms", bool(m_ports.searchRooms)},
                                            {"searchMessages", bool(m_ports.searchMessages)},
                                            {"fetchRoomsByIds", bool(m_ports.fetchRoomsByIds)},
                                            {"searchCollections", bool(m_ports.searchCollections)},
                                            {"collections", bool(m_ports.collections)},
                                            {"me", bool(m_ports.me)}});
}

GlobalSearchController::~GlobalSearchController() = default;

// The limit is cumulative, not a page size: page 3 asks for 30 under the scope all and for 60
// under chat, counted from the first hit.
int GlobalSearchController::limit() const
{
    return m_page * (m_scope == GlobalSearchScope::all ? 10 : 20);
}

void GlobalSearchController::setQuery(const QString& text)
{
    m_query = text;
    m_debounce.start(kDebounce, [this] { runSearch(); });
    emit changed();
}

void GlobalSearchController::clear()
{
    m_query.clear();
    // Without the cancel, the waiting timer would run one more search after this one. With the
    // query now blank, runSearch takes its reset branch.
    m_debounce.cancel();
    runSearch();
}

void GlobalSearchController::setScope(GlobalSearchScope scope)
{
    if (scope == m_scope)
        return;
    m_scope = scope;
    m_debounce.cancel();
    // The old scope's results stay in place until the new answer replaces them, as runSearch
    // empties them only for a blank query.
    runSearch();
}

void GlobalSearchController::loadMore()
{
    if (m_loading || m_loadingMore || !m_hasMore || m_query.trimmed().isEmpty())
        return;
    runSearch(true);
}

void GlobalSearchController::runSearch(bool append)
{
    const QString q = m_query.trimmed();
    // Raised before the blank check, so emptying the field also invalidates a search still under
    // way; its late answer can't refill the cleared list.
    const int generation = ++m_generation;
    if (q.isEmpty()) {
        m_page = 1;
        m_results.clear();
        m_hasMore = false;
        m_loading = false;
        m_loadingMore = false;
        emit changed();
        return;
    }
    if (append) {
        // The page must grow before limit() is read for the call below. Under the scope all, going
        // from page 1 to 2 raises the limit from 10 to 20.
        ++m_page;
        m_loadingMore = true;
    } else {
        m_page = 1;
        m_loading = true;
    }
    emit changed();
    // The search gets copies of the ports, scope and limit and a QPointer to the controller,
    // because it may still be suspended when the controller is destroyed or its state has moved
    // on.
    async::detach(search(QPointer<GlobalSearchController>(this), m_ports, q, m_scope, limit(), generation),
                  "global search");
}

Future<void> GlobalSearchController::search(QPointer<GlobalSearchController> self, GlobalSearchPorts ports,
                                            QString query, GlobalSearchScope scope, int limit, int generation)
{
    std::vector<GlobalSearchResult> collected;
    bool more = false;
    if (scope == GlobalSearchScope::all || scope == GlobalSearchScope::chat) {
        // Each half has its own try block, so an exception in one leaves what the other collected
        // and its limit flag usable.
        try {
            const SearchHalf chats = co_await searchChat(ports, query, limit);
            collected.insert(collected.end(), chats.results.begin(), chats.results.end());
            more = chats.reachedLimit;
        } catch (const std::exception& error) {
            qCWarning(lcGlobalSearch) << "GlobalSearch: chat search failed:" << error.what();
            more = false;
        }
    }
    if (scope == GlobalSearchScope::all || scope == GlobalSearchScope::collections) {
        try {
            const SearchHalf records = co_await searchCollections(ports, query, limit);
            collected.insert(collected.end(), records.results.begin(), records.results.end());
            more = more || records.reachedLimit;
        } catch (const std::exception& error) {
            qCWarning(lcGlobalSearch) << "GlobalSearch: collection search failed:" << error.what();
        }
    }
    rankResults(collected, scope);
    // Checked after the last await, since the controller may have been destroyed or a newer search
    // started during any of them. An overtaken search leaves the loading flags alone too; they
    // belong to the newer one.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_results = std::move(collected);
    self->m_hasMore = more;
    self->m_loading = false;
    self->m_loadingMore = false;
    emit self->changed();
}

Future<SearchHalf> GlobalSearchController::searchChat(GlobalSearchPorts ports, QString query, int limit)
{
    Future<std::vector<chat::RoomSearchHit>> roomSearch = ports.searchRooms(query);
    const std::vector<chat::RoomSearchHit> roomHits = co_await roomSearch;
    Future<std::vector<chat::MessageSearchHit>> messageSearch = ports.searchMessages(query, limit);
    const std::vector<chat::MessageSearchHit> messageHits = co_await messageSearch;
    // One set gathers the rooms of both kinds of hit, so a single fetch serves them all and a room
    // found both ways is asked for once.
    QSet<QString> ids;
    for (const chat::RoomSearchHit& hit : roomHits)
        ids.insert(hit.roomMxid);
    for (const chat::MessageSearchHit& hit : messageHits)
        ids.insert(hit.roomId);
    Future<std::map<QString, chat::ChatRoom>> fetching = ports.fetchRoomsByIds(std::move(ids));
    const std::map<QString, chat::ChatRoom> rooms = co_await fetching;

    std::vector<GlobalSearchResult> chats;
    std::vector<GlobalSearchResult> groups;
    for (const chat::RoomSearchHit& hit : roomHits) {
        const auto room = rooms.find(hit.roomMxid);
        // A room hit that the fetch did not return is dropped, whereas a message hit in such a
        // room is kept further down without its room.
        if (room == rooms.end())
            continue;
        GlobalSearchResult result;
        // Both conditions count: a hit from another source on a room that is not a group remains
        // an ordinary chat.
        const bool common = hit.source != QLatin1String("room") && room->second.type() == QStringLiteral("group");
        result.kind = common ? GlobalSearchKind::commonGroup : GlobalSearchKind::chat;
        result.title = room->second.displayName();
        result.subtitle = common ? hit.details : QString();
        result.score = hit.score;
        result.room = room->second;
        (common ? groups : chats).push_back(std::move(result));
    }
    SearchHalf half;
    // Rooms arrive without a limit, so only a count above it proves that some are cut. Messages
    // were already capped by the query, so reaching the limit is the only hint of more. With a
    // limit of 10, 10 chats mean nothing further but 10 messages do.
    half.reachedLimit = int(chats.size()) > limit || int(groups.size()) > limit || int(messageHits.size()) >= limit;
    // Chats and common groups are cut separately: with a limit of 10, 12 chats and 4 groups leave
    // 10 and 4.
    for (std::size_t i = 0; i < chats.size() && int(i) < limit; ++i)
        half.results.push_back(std::move(chats[i]));
    for (std::size_t i = 0; i < groups.size() && int(i) < limit; ++i)
        half.results.push_back(std::move(groups[i]));
    for (const chat::MessageSearchHit& hit : messageHits) {
        GlobalSearchResult result;
        result.kind = GlobalSearchKind::message;
        const auto room = rooms.find(hit.roomId);
        // With no room to name the result, the sender stands in as the title, and the room stays
        // unset.
        result.title = room != rooms.end() ? room->second.displayName() : hit.sender;
        result.subtitle = hit.body;
        result.score = hit.score;
        if (room != rooms.end())
            result.room = room->second;
        result.eventId = hit.eventId;
        half.results.push_back(std::move(result));
    }
    co_return half;
}

Future<SearchHalf> GlobalSearchController::searchCollections(GlobalSearchPorts ports, QString query, int limit)
{
    // A signed-in user searches with their id in the review scope; without one the search is
    // restricted to the reviewed scope.
    const std::optional<QString> me = ports.me();
    const collection::ReviewScope scope =
        me ? collection::ReviewScope::withMine(*me) : collection::ReviewScope::reviewedOnly();
    Future<collection::CollectionSearchAnswer> searching = ports.searchCollections(query, limit, scope);
    const collection::CollectionSearchAnswer answer = co_await searching;
    // Maps collection ids to names for records that have no reference and are titled by their
    // collection. An id not in the cache gives an empty title.
    QHash<QString, QString> names;
    for (const collection::Collection& c : ports.collections())
        names.insert(c.uid(), c.name());

    SearchHalf half;
    for (const collection::Collection& c : answer.collections) {
        GlobalSearchResult result;
        result.kind = GlobalSearchKind::collection;
        result.title = c.name();
        // No score is set, so collections tie at 0.0 and the stable sort keeps them in the order
        // of the answer.
        result.collectionId = c.uid();
        half.results.push_back(std::move(result));
    }
    for (const collection::RecordSearchHit& hit : answer.records) {
        GlobalSearchResult result;
        result.kind = GlobalSearchKind::record;
        if (hit.reference.isEmpty()) {
            result.title = names.value(hit.collectionUid);
            result.subtitle = hit.content;
        } else {
            result.title = hit.reference;
            QString rest = hit.content;
            // Removes the first occurrence of the reference so that the subtitle doesn't repeat
            // the title: reference "A1" with content "A1 blue door" leaves "blue door".
            if (const qsizetype at = rest.indexOf(hit.reference); at >= 0)
                rest.remove(at, hit.reference.size());
            result.subtitle = rest.trimmed();
        }
        result.score = hit.score;
        result.collectionId = hit.collectionUid;
        result.recordId = hit.recordUid;
        result.unreviewed = !hit.reviewed;
        half.results.push_back(std::move(result));
    }
    // Only records decide whether there is more; the number of matching collections has no say.
    half.reachedLimit = int(answer.records.size()) >= limit;
    co_return half;
}

} // namespace pellum::search
