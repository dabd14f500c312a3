// The cost of the write turn: single-row writes through WriteQueue and TableDataAccess
// (each taking a turn from the stand-in core) against the same writes on a raw SQLite
// handle, and the same rows written in one transaction (one turn).
#include "corelink/NativeCore.h"
#include "services/database/Connection.h"
#include "services/database/data/TableDataAccess.h"
#include "services/database/service/NativeCoreLink.h"
#include "services/database/service/WriteQueue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

using namespace pellum;
using namespace pellum::database;

namespace {

// Writes the same 10,000 settings in four ways: through the write queue or on a raw handle, and
// one by one or in a single transaction. loadCore() supplies the one queue shared by the queue
// benchmarks, and Fixture gives each of their iterations an empty database with a table access on
// that queue. rawWrites() does the same work with plain SQLite calls and serves both raw
// benchmarks. Setup happens with the timer paused, so the figures mainly show the writes.
constexpr int kWrites = 10000;
const char* kCreate = "CREATE TABLE IF NOT EXISTS settings (key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL)";

template<typename T>
T wait(const Future<T>& future)
{
    // Events are processed on the calling thread while it waits. With T as void the return is
    // still legal, so futures without a value can use this too.
    while (!future.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return future.result();
}

//! Loads the stand-in core once and answers the write queue that takes its turns from it.
const database::WriteQueue& loadCore()
{
    // The order of these statics matters: the link is built on the core and the queue on the link,
    // and the core is loaded before the queue is made. They are destroyed in reverse, so the queue
    // goes first.
    static corelink::NativeCore core;
    static database::LoadedCoreLink link(core);
    static const bool loaded = [] {
        wait(core.init({PELLUM_BENCH_VARNEL_CORE_PATH}));
        return true;
    }();
    (void)loaded;
    static const database::WriteQueue queue(link);
    return queue;
}

struct Setting
{
    std::string key;
    std::string value;
};

// Maps a Setting to its row and back for the generic table access, with "key" as the primary key
// column.
class SettingAccess : public TableDataAccess<Setting>
{
public:
    explicit SettingAccess(ConnectionProvider c) : TableDataAccess(std::move(c), "settings", "key") {}

protected:
    Setting domainFromDataClass(const Row& row, const AdditionalData&) const override
    {
        return {row.at("key").toText(), row.at("value").toText()};
    }
    ChangeSet domainToInsertCompanion(const Setting& s) const override { return {{"key", s.key}, {"value", s.value}}; }
    // The key is left out of an update's changes because it identifies the row.
    ChangeSet domainToUpdateCompanion(const Setting& s) const override { return {{"value", s.value}}; }
    Value extractPrimaryKey(const Setting& s) const override { return s.key; }
};

// Members are destroyed in reverse order: the access, then the connection it points to, then the
// directory holding the file. Keep the declarations in this order.
struct Fixture
{
    explicit Fixture(const database::WriteQueue& queue)
    {
        ConnectionOptions options;
        options.name = "bench";
        options.directory = dir.path();
        connection = std::make_unique<Connection>(options);
        wait(connection->execute(kCreate));
        // The shared_ptr is made with an empty owner, so it points to the connection without
        // owning it. The unique_ptr member alone decides when the connection dies.
        access = std::make_unique<SettingAccess>(ConnectionProvider(
            [c = connection.get()] { return std::shared_ptr<Connection>(std::shared_ptr<Connection>(), c); }, queue));
    }
    QTemporaryDir dir;
    std::unique_ptr<Connection> connection;
    std::unique_ptr<SettingAccess> access;
};

// Different numbers give different keys, so 10,000 inserts into an empty table never meet the
// primary key constraint. For 7 the row is "key7", "value of setting 7".
Setting settingAt(int i)
{
    return {"key" + std::to_string(i), "value of setting " + std::to_string(i)};
}

void BM_SingleWrites_WriteQueueTableAccess(benchmark::State& state)
{
    const database::WriteQueue& queue = loadCore();
    for (auto _ : state) {
        state.PauseTiming();
        Fixture f(queue);
        state.ResumeTiming();
        // Each insert is waited for before the next starts, so this measures the full round trip
        // of one write, 10,000 times.
        for (int i = 0; i < kWrites; ++i)
            wait(f.access->insert(settingAt(i)));
    }
    state.SetItemsProcessed(state.iterations() * kWrites);
}
BENCHMARK(BM_SingleWrites_WriteQueueTableAccess)->Unit(benchmark::kMillisecond)->UseRealTime();

// A coroutine that keeps only a reference to the access, which must therefore live until the
// returned future is done. Each insert is awaited before the next is made.
Future<void> writeAll(TableDataAccess<Setting>& access)
{
    for (int i = 0; i < kWrites; ++i) {
        Future<int64_t> written = access.insert(settingAt(i));
        co_await written;
    }
}

void BM_OneTransaction_WriteQueueTableAccess(benchmark::State& state)
{
    const database::WriteQueue& queue = loadCore();
    for (auto _ : state) {
        state.PauseTiming();
        Fixture f(queue);
        state.ResumeTiming();
        // The inserts go through the access handed to the callback, not through f.access.
        wait(f.access->transaction([](TableDataAccess<Setting>& a) { return writeAll(a); }));
    }
    state.SetItemsProcessed(state.iterations() * kWrites);
}
BENCHMARK(BM_OneTransaction_WriteQueueTableAccess)->Unit(benchmark::kMillisecond)->UseRealTime();

void rawWrites(benchmark::State& state, bool oneTransaction)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3* db = nullptr;
        sqlite3_open((dir.path() + "/bench.sqlite").toUtf8().constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA busy_timeout=5000;", nullptr, nullptr, nullptr);
        sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
        state.ResumeTiming();

        // Without this BEGIN SQLite commits after each step: 10,000 commits instead of one.
        if (oneTransaction)
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO settings (key, value) VALUES (?, ?)", -1, &stmt, nullptr);
        for (int i = 0; i < kWrites; ++i) {
            const Setting s = settingAt(i);
            // The setting dies at the end of each pass, while a binding outlives sqlite3_reset.
            // SQLITE_TRANSIENT has SQLite take its own copy.
            sqlite3_bind_text(stmt, 1, s.key.data(), static_cast<int>(s.key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, s.value.data(), static_cast<int>(s.value.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        if (oneTransaction)
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        state.PauseTiming();
        // Closing is kept out of the timing, since the last handle on a WAL database also copies
        // the log back into the file.
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kWrites);
}

void BM_SingleWrites_RawSqlite(benchmark::State& state)
{
    rawWrites(state, false);
}
BENCHMARK(BM_SingleWrites_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneTransaction_RawSqlite(benchmark::State& state)
{
    rawWrites(state, true);
}
BENCHMARK(BM_OneTransaction_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before the benchmarks, because wait() depends on its event
    // processing.
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("services.database.info=false\nbridge.core.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
