// One global search over a chat store of 2,000 rooms and 200,000 messages and a collection
// of 20,000 records: the search of page 1 and of page 5, in the scopes all and chat, each
// against its floor, the reads it is made of (searchRooms, searchMessages and
// searchCollections, whichever the scope reads) called once each with the same limit.
// What the search adds over the floor is the visible rooms' fetch, the merge and the
// ranking; the ratios are printed after the runs.

#include "bench/services/chat/BenchChatStore.h"
#include "bench/services/chat/RawReplay.h"
#include "bench/services/collection/StoreBenchFixture.h"
#include "features/search/GlobalSearchController.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/data/repository/LocalChatRepository.h"
#include "services/chat/data/tables/ChatSecretStore.h"
#include "services/chat/data/tables/ChatWriteTurn.h"
#include "services/chat/service/ChatQueries.h"
#include "services/collection/service/CollectionService.h"
#include "services/database/MatrixDatabase.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QtCore/QLoggingCategory>

#include <map>

namespace {

using namespace pellum;
namespace sb = store_bench;

constexpr int kRooms = 2000;
constexpr int kMessagesPerRoom = 100; // 200,000 messages
constexpr int kMembersPerRoom = 4;
constexpr int kRecords = 20000;
const QString kQuery = QStringLiteral("order 12");

QString roomId(int i) { return QStringLiteral("!room%1:x.org").arg(i); }

//! Rooms named "Order <n> desk", four members each, a direct chat in ten; every message
//! searchable, about one of 977 orders; room and member names in the room search.
void generate(const QString& file)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    bench::bulk(db, "INSERT INTO chat_rooms (room_id, name, type, last_activity, latest_event_id, unread_count) "
                    "VALUES (?, ?, ?, ?, ?, 0)",
                kRooms, [](sqlite3_stmt* s, int i) {
                    bench::text(s, 1, roomId(i).toStdString());
                    bench::text(s, 2, "Order " + std::to_string(i) + " desk");
                    bench::text(s, 3, i % 10 == 0 ? "direct" : "group");
                    sqlite3_bind_int64(s, 4, 1700000000000LL + i);
                    bench::text(s, 5, "$e" + std::to_string(i) + "_" + std::to_string(kMessagesPerRoom - 1));
                });
    bench::bulk(db, "INSERT INTO chat_room_members (room_id, user_id, name, last_updated, last_read_ts) VALUES (?, ?, ?, ?, 0)",
                kRooms * kMembersPerRoom, [](sqlite3_stmt* s, int i) {
                    const int room = i / kMembersPerRoom;
                    const int user = (room * 3 + i % kMembersPerRoom) % 1000;
                    bench::text(s, 1, roomId(room).toStdString());
                    bench::text(s, 2, "@u" + std::to_string(user) + ":x.org");
                    bench::text(s, 3, "User " + std::to_string(user));
                    sqlite3_bind_int64(s, 4, i);
                });
    bench::bulk(db, "INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status) "
                    "VALUES (?, ?, ?, ?, 'text', ?, 'sent')",
                kRooms * kMessagesPerRoom, [](sqlite3_stmt* s, int i) {
                    const int room = i % kRooms;
                    const int n = i / kRooms;
                    bench::text(s, 1, "$e" + std::to_string(room) + "_" + std::to_string(n));
                    bench::text(s, 2, roomId(room).toStdString());
                    bench::text(s, 3, "@u" + std::to_string((room * 3 + n % kMembersPerRoom) % 1000) + ":x.org");
                    bench::text(s, 4, "about order " + std::to_string(i % 977) + " of the week, all fine");
                    sqlite3_bind_int64(s, 5, 1600000000000LL + static_cast<long long>(n) * 60000);
                });
    sqlite3_exec(db, "INSERT INTO message_search (event_id, room_id, server_ts, sender, content) SELECT id, room_id, "
                     "server_ts, sender_id, content FROM chat_events",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "INSERT INTO room_search_docs (room_mxid, source, searchable_content) SELECT room_id, 'room', name "
                     "FROM chat_rooms; INSERT INTO room_search_docs (room_mxid, member_mxid, source, searchable_content) "
                     "SELECT room_id, user_id, 'member', name FROM chat_room_members",
                 nullptr, nullptr, nullptr);
    bench::check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

//! Write turns granted at once: the benchmark reads only.
class NoTurn : public chat::ChatWriteTurn
{
public:
    Future<void> run(std::function<Future<void>()> action) override { return action(); }
};

class NoSecrets : public chat::ChatSecretStore
{
public:
    Future<std::optional<QString>> read(QString) override { return Future<std::optional<QString>>::ready(std::nullopt); }
    Future<void> write(QString, QString) override { return Future<void>::ready(); }
    Future<void> remove(QString) override { return Future<void>::ready(); }
};

//! The chat store and its queries as the program reads them, and the collection service
//! over the collection store benchmarks' records.
struct World
{
    bench::BenchChatStore chats{generate};
    std::unique_ptr<database::MatrixDatabase> matrix;
    std::unique_ptr<chat::LocalChatRepository> local;
    std::unique_ptr<chat::ChatRepository> repository;
    std::unique_ptr<chat::ChatQueries> queries;
    search::GlobalSearchPorts ports;

    World()
    {
        matrix = std::make_unique<database::MatrixDatabase>(chats.dir.path());
        // Borrowed: the store owns its connections.
        const auto borrow = [](database::Connection& connection) {
            return std::shared_ptr<database::Connection>(std::shared_ptr<void>(), &connection);
        };
        chat::LocalChatRepository::Dependencies deps;
        deps.app = [this, borrow] { return borrow(chats.app->connection()); };
        deps.matrix = [this, borrow] { return borrow(matrix->connection()); };
        deps.turn = std::make_shared<NoTurn>();
        deps.secrets = std::make_shared<NoSecrets>();
        local = std::make_unique<chat::LocalChatRepository>(std::move(deps));
        bench::wait(local->initialize());
        chat::ChatRepository::Dependencies repo;
        repo.local = [this]() -> chat::LocalChatRepository& { return *local; };
        repository = std::make_unique<chat::ChatRepository>(std::move(repo));
        queries = std::make_unique<chat::ChatQueries>([this]() -> chat::ChatRepository& { return *repository; });

        sb::holdRecords(kRecords);
        collection::LocalCollectionRepository& store = bench::benchCollections().objects.local();
        const std::vector<database::Row> uids =
            sb::wait(sb::fixture().service->database().connection().select("SELECT uid FROM collection_records"));
        QSet<QString> all;
        for (const database::Row& row : uids)
            all.insert(row.at(0).toQString());
        sb::wait(store.records().reindexSearch(all));
        bench::BenchCollections& collections = bench::benchCollections();
        collections.service.startNeighbours = [] { return Future<void>::ready(); };
        collections.service.onWorkspaceChanged = [](const std::string&, std::function<Future<void>()>) {};
        collections.service.onMembersReloaded = [](const std::string&, std::function<void()>) {};
        collections.repository.collaborators.currentOrganisation = [] { return std::optional<QString>(QStringLiteral("org-1")); };

        ports.searchRooms = [this](QString query) { return queries->searchRooms(std::move(query)); };
        ports.searchMessages = [this](QString query, int limit) { return queries->searchMessages(std::move(query), limit); };
        ports.fetchRoomsByIds = [this](QSet<QString> ids) { return queries->fetchRoomsByIds(std::move(ids)); };
        ports.searchCollections = [](QString query, int limit, collection::ReviewScope scope) {
            return bench::benchCollections().objects.service().searchCollections(std::move(query), limit, std::move(scope));
        };
        ports.collections = [] { return bench::benchCollections().objects.service().types(); };
        ports.me = [] { return std::optional<QString>(QStringLiteral("me")); };
    }
};

World& world()
{
    static World* const w = new World;
    return *w;
}

//! The limit of \a page: 10 a page for all, 20 otherwise.
int limitOf(bool all, int page) { return page * (all ? 10 : 20); }

//! One search of the controller at \a page, timed alone: the pages before it are searched
//! with the timer paused, as the list scrolled to them.
void BM_Search(benchmark::State& state)
{
    const bool all = state.range(0) == 1;
    const int page = int(state.range(1));
    const search::GlobalSearchScope scope = all ? search::GlobalSearchScope::all : search::GlobalSearchScope::chat;
    World& w = world();
    std::size_t shown = 0;
    const auto settle = [](const search::GlobalSearchController& controller) {
        while (controller.loading() || controller.loadingMore())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    for (auto _ : state) {
        state.PauseTiming();
        // Made in the other scope: the switch to this one searches at once, without the
        // typing pause.
        auto controller = std::make_unique<search::GlobalSearchController>(
            w.ports, all ? search::GlobalSearchScope::chat : search::GlobalSearchScope::all);
        controller->setQuery(kQuery);
        if (page > 1) {
            controller->setScope(scope);
            settle(*controller);
            for (int before = 2; before < page; ++before) {
                controller->loadMore();
                settle(*controller);
            }
        }
        state.ResumeTiming();
        if (page > 1)
            controller->loadMore();
        else
            controller->setScope(scope);
        settle(*controller);
        state.PauseTiming();
        shown = controller->results().size();
        const bool reached = controller->limit() == limitOf(all, page);
        controller.reset();
        state.ResumeTiming();
        if (!reached) {
            state.SkipWithError("the search did not reach its page");
            break;
        }
    }
    state.counters["results"] = double(shown);
}

//! The reads one search at \a page is made of, once each with its limit.
void BM_Floor(benchmark::State& state)
{
    const bool all = state.range(0) == 1;
    const int limit = limitOf(all, int(state.range(1)));
    World& w = world();
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::wait(w.ports.searchRooms(kQuery)));
        benchmark::DoNotOptimize(bench::wait(w.ports.searchMessages(kQuery, limit)));
        if (all)
            benchmark::DoNotOptimize(
                bench::wait(w.ports.searchCollections(kQuery, limit, collection::ReviewScope::withMine(QStringLiteral("me")))));
    }
}

// The first argument: 1 for the scope all, 0 for chat; the second: the page.
BENCHMARK(BM_Search)->Args({1, 1})->Args({1, 5})->Args({0, 1})->Args({0, 5})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Floor)->Args({1, 1})->Args({1, 5})->Args({0, 1})->Args({0, 5})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    return bench::runWithTimes(argc, argv,
                               {{"BM_Search/1/1/min_time:2.000/real_time", "BM_Floor/1/1/min_time:2.000/real_time", "all, page 1 / its reads"},
                                {"BM_Search/1/5/min_time:2.000/real_time", "BM_Floor/1/5/min_time:2.000/real_time", "all, page 5 / its reads"},
                                {"BM_Search/0/1/min_time:2.000/real_time", "BM_Floor/0/1/min_time:2.000/real_time", "chat, page 1 / its reads"},
                                {"BM_Search/0/5/min_time:2.000/real_time", "BM_Floor/0/5/min_time:2.000/real_time", "chat, page 5 / its reads"}});
}
