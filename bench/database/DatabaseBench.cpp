// Creation of a new pair of database files, and a bulk insert into the message search
// table through the query layer against the same insert on a raw SQLite handle.
#include "services/database/AppDatabase.h"
#include "services/database/MatrixDatabase.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

using namespace pellum;
using namespace pellum::database;

namespace {

// Times SQLite work that runs on a connection's worker thread by pumping the Qt event loop until
// each future is ready. The two insert benchmarks store the same rows from messages() with the
// same statement, so their difference is the cost of the query layer. In each iteration they let
// AppDatabase create the file and its schema in a new temporary directory with the timer paused,
// then time the writing.
constexpr int kRows = 100000;

template<typename T>
T wait(const Future<T>& future)
{
    // Readiness is tested before the loop sleeps, so a future that is already done returns at
    // once.
    while (!future.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return future.result();
}

struct Message
{
    std::string eventId, roomId, serverTs, sender, content;
};

const std::vector<Message>& messages()
{
    static const std::vector<Message> kMessages = [] {
        std::vector<Message> out;
        out.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            const std::string n = std::to_string(i);
            // Row 51 gets "$event51", room 1 (51 % 50), user 51, timestamp text "1700000000051"
            // and warehouse 14 (51 % 37).
            out.push_back({"$event" + n, "!room" + std::to_string(i % 50) + ":example.org",
                           std::to_string(1700000000000LL + i), "@user" + std::to_string(i % 200) + ":example.org",
                           "Message " + n + " about the delivery of pallets to warehouse " + std::to_string(i % 37)});
        }
        return out;
    }();
    return kMessages;
}

const char* kInsert = "INSERT INTO message_search (event_id, room_id, server_ts, sender, content) VALUES (?, ?, ?, ?, ?)";

void BM_CreateDatabasePair(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        state.ResumeTiming();
        {
            // The inner braces close both databases, matrix first, before dir deletes the
            // directory under them.
            AppDatabase app(dir.path());
            wait(app.connection().select("SELECT 1"));
            MatrixDatabase matrix(dir.path());
            wait(matrix.connection().select("SELECT 1"));
        }
    }
}
BENCHMARK(BM_CreateDatabasePair)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MessageSearchInsert_QueryLayer(benchmark::State& state)
{
    const auto& rows = messages();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        AppDatabase app(dir.path());
        wait(app.connection().select("SELECT 1"));
        state.ResumeTiming();

        // Building the argument lists is timed on purpose of comparison: the query layer needs its
        // own copy of the strings, while the raw run binds pointers to the shared ones.
        std::vector<std::vector<Value>> args;
        args.reserve(rows.size());
        for (const auto& m : rows)
            args.push_back({m.eventId, m.roomId, m.serverTs, m.sender, m.content});
        wait(app.connection().executeMany(kInsert, std::move(args)));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_MessageSearchInsert_QueryLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MessageSearchInsert_RawSqlite(benchmark::State& state)
{
    const auto& rows = messages();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        {
            // Same file, same schema and pragmas as the query layer's.
            AppDatabase app(dir.path());
            wait(app.connection().select("SELECT 1"));
        }
        sqlite3* db = nullptr;
        sqlite3_open((dir.path() + "/app.sqlite").toUtf8().constData(), &db);
        // WAL mode is stored in the file, but the busy timeout belongs to a handle and has to be
        // set on this one.
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA busy_timeout=5000;", nullptr, nullptr, nullptr);
        state.ResumeTiming();

        sqlite3_stmt* stmt = nullptr;
        // One explicit transaction spans the rows; without it SQLite would commit after each
        // insert.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, kInsert, -1, &stmt, nullptr);
        for (const auto& m : rows) {
            int i = 1;
            // SQLITE_STATIC makes SQLite keep the pointers without copying, which holds because
            // the strings live in the static vector. Parameter numbers start at 1.
            for (const std::string* v : {&m.eventId, &m.roomId, &m.serverTs, &m.sender, &m.content})
                sqlite3_bind_text(stmt, i++, v->data(), static_cast<int>(v->size()), SQLITE_STATIC);
            if (sqlite3_step(stmt) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_reset(stmt);
        }
        // The statement must be finalized before sqlite3_close, which refuses to close a handle
        // that still has one.
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_MessageSearchInsert_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The work runs on the connection's worker thread: the benchmarks use wall time.
    QLoggingCategory::setFilterRules(QStringLiteral("services.database.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
