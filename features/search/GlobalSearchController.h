#pragma once

#include "core/async/Future.h"
#include "core/ui/PendingTimer.h"
#include "features/search/GlobalSearchResult.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/RoomSearchDataAccess.h"
#include "services/collection/service/CollectionService.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace pellum::search {

//! \brief The local searches the global search reads. All are required.
struct GlobalSearchPorts
{
    //! Every visible room that matched, one hit per room.
    std::function<Future<std::vector<chat::RoomSearchHit>>(QString query)> searchRooms;
    //! At most \a limit matching messages.
    std::function<Future<std::vector<chat::MessageSearchHit>>(QString query, int limit)> searchMessages;
    //! The visible rooms among \a roomIds.
    std::function<Future<std::map<QString, chat::ChatRoom>>(QSet<QString> roomIds)> fetchRoomsByIds;
    std::function<Future<collection::CollectionSearchAnswer>(QString query, int limit, collection::ReviewScope scope)>
        searchCollections;
    //! The cached collections of the current workspace.
    std::function<std::vector<collection::Collection>()> collections;
    //! The signed-in user's id, none when nobody is signed in.
    std::function<std::optional<QString>()> me;
};

//! \brief One half of a search: its results and whether it filled its limit.
struct SearchHalf
{
    bool reachedLimit = false;
    std::vector<GlobalSearchResult> results;
};

//! \brief Runs the global search over the local chat and collection stores and keeps the
//! ranked results of the screen.
//!
//! Typing waits 250 ms of quiet (on the application clock) before it searches; a scope
//! change and `clear` search at once. Every page repeats the whole search with a larger
//! limit (10 a page for all, 20 otherwise) and replaces the results. Each search takes a
//! new generation: an answer that a newer search overtook is dropped whole, so results
//! never mix queries or scopes. A failing half is logged and the other half still shows.
class GlobalSearchController : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{250};

    explicit GlobalSearchController(GlobalSearchPorts ports, GlobalSearchScope scope = GlobalSearchScope::all,
                                    QObject* parent = nullptr);
    ~GlobalSearchController() override;

    const QString& query() const { return m_query; }
    GlobalSearchScope scope() const { return m_scope; }
    const std::vector<GlobalSearchResult>& results() const { return m_results; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    int page() const { return m_page; }
    int generation() const { return m_generation; }
    //! The limit of the current page: page × 10 for all, page × 20 otherwise.
    int limit() const;

    //! The field's text changed: searches 250 ms after the last change.
    void setQuery(const QString& text);
    //! Empties the field and the results at once.
    void clear();
    //! Searches the new scope at once; nothing when it is the current one.
    void setScope(GlobalSearchScope scope);
    //! The next page, unless a search runs, nothing more is there or the query is blank.
    void loadMore();

    //! The chat half: visible rooms as chats and common groups, then the messages.
    static Future<SearchHalf> searchChat(GlobalSearchPorts ports, QString query, int limit);
    //! The collection half: matching collections, then the record hits.
    static Future<SearchHalf> searchCollections(GlobalSearchPorts ports, QString query, int limit);

signals:
    void changed();

private:
    void runSearch(bool append = false);
    static Future<void> search(QPointer<GlobalSearchController> self, GlobalSearchPorts ports, QString query,
                               GlobalSearchScope scope, int limit, int generation);

    GlobalSearchPorts m_ports;
    QString m_query;
    GlobalSearchScope m_scope;
    std::vector<GlobalSearchResult> m_results;
    bool m_loading = false;
    bool m_loadingMore = false;
    bool m_hasMore = false;
    int m_page = 1;
    int m_generation = 0;
    ui::PendingTimer m_debounce;
};

} // namespace pellum::search
