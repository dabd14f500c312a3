// The batched coverage aggregate and the one-statement room-state read on a workspace of
// 5,000 rooms (20,000 coverage segments over five collections, 2,000 room states), each
// beside bare SQLite on a second handle on the same file.
//
// lastReadByCollection over 5,000 rooms runs ten statements of at most 500 room ids; its
// baseline is the same aggregate as one bare statement with all 5,000 ids, over the same
// index. forRooms over 2,000 rooms is one statement; its baseline runs that statement as
// it was sent. The bare side reads every row into plain values on the calling thread; the
// data-access side adds the worker thread, the trip back and building the values. The
// statement counts and the ratios of each pair are printed after the runs.
#include "bench/services/chat/RawReplay.h"
#include "bench/support/BenchSupport.h"
#include "services/database/Statement.h"
#include "services/database/service/DatabaseService.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/data/tables/ExtractionRoomStateDataAccess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace pellum;
using namespace pellum::extraction;

namespace coverage_bench {

constexpr int kRooms = 5000;
// The state rooms are every second room, so the highest index is 2 * (2000 - 1) = 3998. It has to
// stay below kRooms for each of them to be one of the seeded rooms.
constexpr int kStateRooms = 2000;
// The bare aggregate spells out five placeholders for the collections, so a change here needs the
// same change in its SQL.
constexpr int kCollections = 5;
constexpr int kSegmentsPerRoom = 4;

using bench::ImmediateCore;
using bench::waitOnLoop;

QString roomId(int i)
{
    return QStringLiteral("!room%1:pellum.test").arg(i);
}

QString collectionUid(int i)
{
    return QStringLiteral("c%1").arg(i);
}

struct Fixture
{
    QTemporaryDir dir;
    // Declared before the service that is built on it, and the service before the two data-access
    // objects that use its connection, so that destruction runs from the users back to what they
    // use.
    ImmediateCore core;
    std::unique_ptr<database::DatabaseService> service;
    std::unique_ptr<ExtractionCoverageDataAccess> coverage;
    std::unique_ptr<ExtractionRoomStateDataAccess> states;
    std::vector<QString> rooms;
    std::vector<QString> stateRooms;
    std::vector<QString> collections;
    // Filled by the observer set at the end of the constructor and emptied by take().
    std::vector<database::Statement> seen;

    Fixture()
    {
        const QString path = dir.path();
        service = std::make_unique<database::DatabaseService>(core, [path] { return Future<QString>::ready(path); });
        // Waited for before the connection is used, since the inserts below need the tables in
        // place.
        waitOnLoop(service->initialize());
        auto& connection = service->database().connection();
        waitOnLoop(connection.execute(
            "INSERT INTO organisations (id, uid, name, country, superadmin_uid) VALUES (1, 'org-1', 'W', 'KE', 'u1')"));
        for (int c = 0; c < kCollections; ++c) {
            collections.push_back(collectionUid(c));
            waitOnLoop(connection.execute(
                "INSERT INTO collections (uid, organisation, prefix, name, description) VALUES (?, 'org-1', 'B', ?, '')",
                {database::Value(collectionUid(c)), database::Value(collectionUid(c))}));
        }
        coverage = std::make_unique<ExtractionCoverageDataAccess>(service->appConnection());
        states = std::make_unique<ExtractionRoomStateDataAccess>(service->appConnection());
        std::vector<ExtractionCoverage> segments;
        for (int r = 0; r < kRooms; ++r) {
            rooms.push_back(roomId(r));
            for (int s = 0; s < kSegmentsPerRoom; ++s) {
                ExtractionCoverage::Make make;
                make.organisation = QStringLiteral("org-1");
                make.roomId = roomId(r);
                // Four segments over five collections put a room's segments in four different ones
                // and leave one out: room 7 gets c2, c3, c4 and c0, but not c1. Each collection
                // ends up with 4,000 segments.
                make.collection = collectionUid((r + s) % kCollections);
                // Segments start an hour apart and last 30 minutes (1,800,000 ms), so those of one
                // room never overlap.
                const std::int64_t from = 1700000000000LL + std::int64_t(s) * 3600000;
                make.fromTs = utils::Instant(std::chrono::milliseconds(from));
                make.fromEventId = QStringLiteral("$a%1_%2").arg(r).arg(s);
                make.toTs = utils::Instant(std::chrono::milliseconds(from + 1800000));
                make.toEventId = QStringLiteral("$b%1_%2").arg(r).arg(s);
                // The fourth segment of each room is failed, so a filter on "done" has something
                // to drop: 15,000 of the 20,000 segments pass it.
                make.status = s == 3 ? ExtractionCoverageStatus::failed : ExtractionCoverageStatus::done;
                make.summary = QStringLiteral("Orders and deliveries of the morning.");
                // The step of 7 between rooms is larger than the highest s, so no two segments
                // share a time and each collection has a single latest one. For c4 that is room
                // 4999 with s = 0, at 1700000000 + 34993.
                make.processedAt = utils::Instant(std::chrono::seconds(1700000000 + r * 7 + s));
                segments.emplace_back(std::move(make));
            }
        }
        waitOnLoop(coverage->insertMultiple(std::move(segments)));
        std::vector<ExtractionRoomState> roomStates;
        for (int r = 0; r < kStateRooms; ++r) {
            stateRooms.push_back(roomId(r * 2));
            ExtractionRoomState::Make make;
            make.organisation = QStringLiteral("org-1");
            make.roomId = roomId(r * 2);
            make.collection = collectionUid(r % kCollections);
            make.digest = QStringLiteral("A supplier group: orders in the morning, prices in KES.");
            make.openItems = {ExtractionOpenItem{roomId(r * 2), "Orders", "Price of the second order not agreed.",
                                                 {QStringLiteral("$a%1_0").arg(r)}}};
            make.coveredFromTs = utils::Instant(std::chrono::milliseconds(1700000000000LL));
            make.coveredToTs = utils::Instant(std::chrono::milliseconds(1700000900000LL));
            roomStates.emplace_back(std::move(make));
        }
        waitOnLoop(states->insertMultiple(std::move(roomStates)));
        // Comes after the inserts, so that the query planner's statistics describe the full tables
        // and not empty ones.
        waitOnLoop(connection.execute("ANALYZE"));
        // Set last, so that none of the set-up statements are recorded. The closure holds this,
        // which stays valid because the fixture is a static that is handed out by reference.
        connection.setStatementObserver([this](const database::Statement& s) { seen.push_back(s); });
    }

    //! The statements seen since the last call.
    std::vector<database::Statement> take()
    {
        std::vector<database::Statement> out = std::move(seen);
        // A moved-from vector has no guaranteed content, so it is cleared to make the next count
        // start from zero.
        seen.clear();
        return out;
    }
};

Fixture& fixture()
{
    // Seeded once, at the first call, and shared by all four benchmarks, so both sides of a pair
    // read the same rows.
    static Fixture f;
    return f;
}

//! A second handle on the same file, as hand-written SQLite code would hold one.
struct RawHandle
{
    sqlite3* db = nullptr;
    RawHandle()
    {
        const QString file = fixture().service->database().connection().filePath();
        // A read-only open does not create a missing file; the call to fixture() above makes sure
        // that the database has been written first.
        bench::check(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    }
    ~RawHandle() { sqlite3_close(db); }
};

//! Runs \a statement on the bare handle until the state ends; the rows of the last run.
std::size_t replay(benchmark::State& state, database::Statement statement)
{
    // Opened once per call, before the timed loop. It is declared ahead of the replay, which works
    // on its handle and so must be destroyed first.
    RawHandle raw;
    bench::RawReplay replay(raw.db, {std::move(statement)});
    std::size_t found = 0;
    for (auto _ : state) {
        auto rows = replay.run();
        // One statement was given, so front() is its result and the size is its number of rows:
        // for the aggregate, one row per collection.
        found = rows.front().size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["statements"] = double(replay.size());
    return found;
}

void BM_LastReadByCollection5000Rooms(benchmark::State& state)
{
    Fixture& f = fixture();
    // Drops whatever earlier benchmarks left in the list, so that the count after the loop covers
    // this loop alone.
    f.take();
    std::size_t found = 0;
    for (auto _ : state) {
        found = waitOnLoop(f.coverage->lastReadByCollection(f.collections, "org-1", f.rooms)).size();
        benchmark::DoNotOptimize(found);
    }
    // The list holds the statements of all iterations, so it is divided by their number: 30
    // statements over 3 iterations give 10 for one call.
    const double statements = double(f.take().size()) / double(state.iterations());
    state.counters["statements"] = statements;
    state.counters["collections"] = double(found);
}
BENCHMARK(BM_LastReadByCollection5000Rooms)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LastReadByCollection5000Rooms_RawSqlite(benchmark::State& state)
{
    Fixture& f = fixture();
    std::string sql = R"(SELECT "collection", MAX("processed_at") FROM "extraction_coverage" WHERE "organisation" = ?)"
                      R"( AND "collection" IN (?, ?, ?, ?, ?) AND "status" = ? AND "room_id" IN ()";
    // The values must follow the order of the placeholders: the organisation, the five
    // collections, the status, then the rooms. That makes 1 + 5 + 1 + 5000 = 5007 parameters in
    // one statement, a number that has to stay within SQLite's limit on bound parameters.
    std::vector<database::Value> args{database::Value("org-1")};
    for (const QString& c : f.collections)
        args.emplace_back(c);
    args.emplace_back("done");
    for (std::size_t i = 0; i < f.rooms.size(); ++i) {
        // Only the first placeholder goes without a comma, so three rooms would give "?, ?, ?".
        sql += i ? ", ?" : "?";
        args.emplace_back(f.rooms[i]);
    }
    sql += R"() GROUP BY "collection")";
    // Should equal the counter of the data-access side. Here it is 5, because each collection has
    // "done" segments among these rooms.
    state.counters["collections"] = double(replay(state, {std::move(sql), std::move(args)}));
}
BENCHMARK(BM_LastReadByCollection5000Rooms_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ForRooms2000Rooms(benchmark::State& state)
{
    Fixture& f = fixture();
    f.take();
    std::size_t found = 0;
    for (auto _ : state) {
        found = waitOnLoop(f.states->forRooms(f.stateRooms, {})).size();
        benchmark::DoNotOptimize(found);
    }
    const double statements = double(f.take().size()) / double(state.iterations());
    state.counters["statements"] = statements;
    state.counters["states"] = double(found);
}
BENCHMARK(BM_ForRooms2000Rooms)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ForRooms2000Rooms_RawSqlite(benchmark::State& state)
{
    Fixture& f = fixture();
    f.take();
    // One untimed call, made only to record the SQL and values that forRooms sends, so the
    // baseline follows the data access if its query changes.
    waitOnLoop(f.states->forRooms(f.stateRooms, {}));
    const std::vector<database::Statement> sent = f.take();
    // The replay takes a single statement. Were the read split into several, timing the first
    // alone would compare a part with the whole, so the benchmark ends with an error instead.
    if (sent.size() != 1) {
        state.SkipWithError("forRooms did not send one statement");
        return;
    }
    state.counters["states"] = double(replay(state, sent[0]));
}
BENCHMARK(BM_ForRooms2000Rooms_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace coverage_bench

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
