// The chat queries on a large store, each beside the same statements run on bare SQLite.
// The store (2,000 rooms, 1,000,000 events, members with identifiers and contacts,
// reactions, search rows) is generated once into a temporary directory.
//
// The bare baseline (BM_*_RawSqlite) runs exactly the statements the query ran, with the
// same arguments, on a second handle on the same file, prepared once and reused, on the
// calling thread. Every row is read into plain values (integers, reals, strings), kept
// until the run ends, as hand-written SQLite code that hands rows on would. The query
// side adds the worker thread, the result's trip back to the UI thread and building the
// domain values; the ratio of the two medians is what that costs.
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatMemberListDataAccess.h"
#include "services/chat/data/tables/ChatReactionDataAccess.h"
#include "services/chat/data/tables/ChatRoomDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/database/AppDatabase.h"
#include "bench/services/chat/BenchChatStore.h"
#include "bench/services/chat/RawReplay.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

using namespace pellum;
using namespace pellum::chat;
using pellum::bench::bulk;
using pellum::bench::check;
using pellum::bench::text;

namespace {

constexpr int kRooms = 2000;
constexpr int kEventsPerRoom = 500; // 1,000,000 events
constexpr int kMembersPerRoom = 5;
constexpr int kSearchRows = 200000;

using bench::wait;

QString roomId(int i) { return QStringLiteral("!room%1:x.org").arg(i); }
QString userId(int i) { return QStringLiteral("@u%1:x.org").arg(i); }

void generate(const QString& file)
{
    sqlite3* db = bench::beginFill(file.toStdString());
    bench::insertRooms(db, kRooms, kEventsPerRoom, [](int i) { return i % 10 == 0 ? "direct" : "group"; });
    bulk(db, "INSERT INTO chat_room_members (room_id, user_id, name, last_updated, last_read_ts) VALUES (?, ?, ?, ?, ?)",
         kRooms * kMembersPerRoom, [](sqlite3_stmt* s, int i) {
             const int room = i / kMembersPerRoom;
             const int user = (room * 3 + i % kMembersPerRoom) % 1000;
             text(s, 1, roomId(room).toStdString());
             text(s, 2, userId(user).toStdString());
             text(s, 3, "User " + std::to_string(user));
             sqlite3_bind_int64(s, 4, i);
             sqlite3_bind_int64(s, 5, 1700000000000LL + (i % 7) * 1000);
         });
    sqlite3_exec(db, "INSERT INTO chat_room_member_identifiers (room_id, user_id, scheme, value) SELECT room_id, user_id, "
                     "'tel', '+49' || substr(user_id, 3, instr(user_id, ':') - 3) FROM chat_room_members",
                 nullptr, nullptr, nullptr);
    bulk(db, "INSERT INTO phonebook_contacts (id, uid, device_id, name, content_hash) VALUES (?, ?, ?, ?, '')", 1000,
         [](sqlite3_stmt* s, int i) {
             sqlite3_bind_int(s, 1, i + 1);
             text(s, 2, "c" + std::to_string(i));
             text(s, 3, "d" + std::to_string(i));
             text(s, 4, "Contact " + std::to_string(i));
         });
    sqlite3_exec(db, "INSERT INTO phonebook_contact_identifiers (contact_id, scheme, value) SELECT id, 'tel', '+49' || (id - 1) "
                     "FROM phonebook_contacts",
                 nullptr, nullptr, nullptr);
    bench::insertMessages(db, kRooms, kEventsPerRoom, [](int room, int n, int i) {
        // Every tenth pair shares its millisecond, as bridged events do.
        return bench::FakeMessage{userId((room * 3 + n % kMembersPerRoom) % 1000).toStdString(),
                                  "message " + std::to_string(i) + " about topic " + std::to_string(i % 977) + " ok",
                                  n % 50 == 0 ? "image" : "text",
                                  1600000000000LL + static_cast<long long>(n) * 60000 - (n % 10 == 1 ? 60000 : 0)};
    });
    bulk(db, "INSERT INTO chat_reactions (id, room_id, target_event_id, sender_id, key, server_ts) VALUES (?, ?, ?, ?, '+', ?)",
         100000, [](sqlite3_stmt* s, int i) {
             const int room = i % kRooms;
             const int n = kEventsPerRoom - 1 - (i / kRooms);
             text(s, 1, "$r" + std::to_string(i));
             text(s, 2, roomId(room).toStdString());
             text(s, 3, "$e" + std::to_string(room) + "_" + std::to_string(n));
             text(s, 4, userId((room * 3) % 1000).toStdString());
             sqlite3_bind_int64(s, 5, 1700000000000LL + i);
         });
    sqlite3_exec(db, ("INSERT INTO message_search (event_id, room_id, server_ts, sender, content) SELECT id, room_id, "
                      "server_ts, sender_id, content FROM chat_events WHERE rowid <= " + std::to_string(kSearchRows)).c_str(),
                 nullptr, nullptr, nullptr);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

//! The store and its query objects, with the member queries over them.
struct Store : bench::BenchChatStore
{
    std::unique_ptr<ChatMemberListDataAccess> memberLists;
    std::vector<database::Statement> seen;

    Store() : BenchChatStore(generate)
    {
        memberLists = std::make_unique<ChatMemberListDataAccess>(*members, [] { return QString(); });
    }
};

Store& store()
{
    static Store s;
    return s;
}

using Query = std::function<void(Store&)>;

void runQuery(benchmark::State& state, const Query& query)
{
    Store& s = store();
    for (auto _ : state) {
        s.members->clearCache(); // every run builds its members anew
        query(s);
    }
}

//! The statements \a query ran, on the bare handle, every row read into plain values.
void runRaw(benchmark::State& state, const Query& query)
{
    Store& s = store();
    s.seen.clear();
    s.members->clearCache();
    s.app->connection().setStatementObserver([&s](const database::Statement& st) { s.seen.push_back(st); });
    query(s);
    s.app->connection().setStatementObserver(nullptr);
    bench::RawReplay replay(s.raw, s.seen);
    for (auto _ : state)
        benchmark::DoNotOptimize(replay.run());
}

const Query kChatList = [](Store& s) {
    const auto ids = wait(s.rooms->getVisibleRoomIds({}));
    QSet<QString> shown;
    for (std::size_t i = 0; i < 30 && i < ids.size(); ++i)
        shown.insert(ids[i]);
    benchmark::DoNotOptimize(wait(s.rooms->getRoomsByIds(shown)));
};
const Query kPage = [](Store& s) {
    benchmark::DoNotOptimize(wait(s.events->getPage(roomId(7), PageAnchor{QDateTime::fromMSecsSinceEpoch(1600000000000LL + 400LL * 60000, Qt::UTC), QStringLiteral("$e7_400")}, 31)));
};
const Query kNthNewest = [](Store& s) {
    QSet<QString> ids;
    for (int i = 0; i < 500; ++i)
        ids.insert(roomId(i));
    benchmark::DoNotOptimize(wait(s.events->getNthNewestTimestamps(ids, 100)));
};
const Query kSearchLong = [](Store& s) { benchmark::DoNotOptimize(wait(s.events->search(QStringLiteral("topic 512 ok"), 50))); };
const Query kSearchShort = [](Store& s) { benchmark::DoNotOptimize(wait(s.events->search(QStringLiteral("51 ok"), 50))); };
const Query kMemberSearch = [](Store& s) {
    benchmark::DoNotOptimize(wait(s.memberLists->searchMembers(0, QStringLiteral("ser 1"), roomId(3))));
};
const Query kSeenBy = [](Store& s) {
    benchmark::DoNotOptimize(wait(s.memberLists->getSeenByPreview(roomId(3), QStringLiteral("@u0:x.org"),
                                                                    QDateTime::fromMSecsSinceEpoch(1700000002000LL, Qt::UTC))));
};

// The assistant's any-word search: each of eight words within 20 chats, five times the
// shown limit of 20 hits apiece, against one plain search of one word.
const QStringList kAnyWords{"topic", "about", "512", "513", "514", "515", "516", "517"};
QSet<QString> scopeOf20()
{
    QSet<QString> rooms;
    for (int i = 0; i < 20; ++i)
        rooms.insert(roomId(i * 97));
    return rooms;
}
const Query kAnyWordScoped = [](Store& s) {
    const QSet<QString> rooms = scopeOf20();
    for (const QString& word : kAnyWords)
        benchmark::DoNotOptimize(wait(s.events->search(word, 100, rooms)));
};
const Query kPlainOneWord = [](Store& s) { benchmark::DoNotOptimize(wait(s.events->search(QStringLiteral("topic"), 100))); };
// The hit events of a search result: 40 loaded one after another, or in one read.
std::vector<std::pair<QString, QString>> hits40()
{
    std::vector<std::pair<QString, QString>> out;
    for (int i = 0; i < 40; ++i)
        out.emplace_back(roomId(i * 41), QStringLiteral("$e%1_%2").arg(i * 41).arg(i * 7));
    return out;
}
const Query kHitsOneByOne = [](Store& s) {
    for (const auto& [room, id] : hits40())
        benchmark::DoNotOptimize(wait(s.events->getEventsByIds(room, {id})));
};
const Query kHitsBatched = [](Store& s) {
    QSet<QString> ids;
    for (const auto& hit : hits40())
        ids.insert(hit.second);
    benchmark::DoNotOptimize(wait(s.events->getEventsByIdsAcrossRooms(ids)));
};

//! How many times slower \a slow is than \a fast, each timed over \a runs runs.
void printRatio(const char* what, const Query& slow, const Query& fast, int runs = 20)
{
    Store& s = store();
    const auto timed = [&s, runs](const Query& query) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < runs; ++i)
            query(s);
        return static_cast<double>(timer.nsecsElapsed()) / runs;
    };
    const double a = timed(slow);
    const double b = timed(fast);
    std::printf("ratio %s: %.2f (%.0f us against %.0f us)\n", what, a / b, a / 1000, b / 1000);
}

#define CHAT_BENCH(name, query)                                                                                        \
    void BM_##name(benchmark::State& state) { runQuery(state, query); }                                                \
    void BM_##name##_RawSqlite(benchmark::State& state) { runRaw(state, query); }                                      \
    BENCHMARK(BM_##name)->Unit(benchmark::kMicrosecond)->UseRealTime();                                                \
    BENCHMARK(BM_##name##_RawSqlite)->Unit(benchmark::kMicrosecond)->UseRealTime()

CHAT_BENCH(ChatList, kChatList);
CHAT_BENCH(PageOf31, kPage);
CHAT_BENCH(NthNewest500Rooms, kNthNewest);
CHAT_BENCH(SearchLongTerm, kSearchLong);
CHAT_BENCH(SearchShortTermsOnly, kSearchShort);
CHAT_BENCH(MemberSearch, kMemberSearch);
CHAT_BENCH(SeenByPreview, kSeenBy);
CHAT_BENCH(AnyWordOf8In20Chats, kAnyWordScoped);
CHAT_BENCH(PlainSearchOneWord, kPlainOneWord);
CHAT_BENCH(HitEventsOneByOne40, kHitsOneByOne);
CHAT_BENCH(HitEventsBatched40, kHitsBatched);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("services.database.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printRatio("any-word search of 8 words in 20 chats / one plain search", kAnyWordScoped, kPlainOneWord);
    printRatio("40 hit events one by one / batched", kHitsOneByOne, kHitsBatched);
    benchmark::Shutdown();
    return 0;
}
