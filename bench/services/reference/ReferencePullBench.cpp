// A first pull of the reference catalogues from the backend stand-in (in this process):
// 2,000 unit types with 20,000 units and 250 currencies into empty local tables, timed
// whole and for how long its transactions hold the write turn, against inserting the same
// rows in one transaction with prepared statements on a bare SQLite handle (the floor).
// Both ratios are printed at the end: the whole pull's and its write turns'.
#include "bench/support/BenchSupport.h"
#include "services/database/service/DatabaseService.h"
#include "services/reference/data/repository/UnitsRepository.h"
#include "services/supabase/SupabaseService.h"
#include "testing/backend/BackendServer.h"

#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace pellum;

// The same numbers stand as literals in kCatalogue, so a change here needs the matching change in
// that SQL; otherwise the two sides store different amounts and, for units, the check in
// BM_ReferenceFirstPull fails.
constexpr int kUnitTypes = 2000;
constexpr int kUnitsPerType = 10;
constexpr int kCurrencies = 250;

//! Grants turns as the bench core does and adds up how long they are held.
class TimedCore : public bench::ImmediateCore
{
public:
    // The clock starts once the base class has answered and stops before the turn is handed back,
    // so neither call is counted. Only one start time is kept, which means the sum holds for turns
    // that follow one another, not for turns that overlap.
    Future<int64_t> dbWriteQueueAcquire() override
    {
        Future<int64_t> granted = ImmediateCore::dbWriteQueueAcquire();
        m_since = std::chrono::steady_clock::now();
        return granted;
    }
    void dbWriteQueueRelease(int64_t ticket) override
    {
        held += std::chrono::steady_clock::now() - m_since;
        ImmediateCore::dbWriteQueueRelease(ticket);
    }

    // Grows over all turns until a pull benchmark sets it back to zero, after clearLocal(), so
    // that turns taken while emptying the tables are left out.
    std::chrono::steady_clock::duration held{};

private:
    std::chrono::steady_clock::time_point m_since;
};

struct SilentAuth : supabase::NativeCoreAuthSink
{
    void initSupabase(const std::string&, const std::string&) override {}
    void refreshSupabaseToken(const std::optional<std::string>&) override {}
};

//! The generated catalogue, written on the stand-in past its rules.
const char* const kCatalogue = R"SQL(
DELETE FROM units; DELETE FROM unit_types; DELETE FROM currencies;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO unit_types (key, label, base_unit_id, created_at)
SELECT 't' || i, 'Type ' || i, 'u' || i || '-1', '2024-01-01T00:00:00.000000+00:00' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000),
               m(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM m WHERE j < 10)
INSERT INTO units (id, unit_type_key, label, symbol, conversion, created_at)
SELECT 'u' || i || '-' || j, 't' || i, 'U' || j, 's' || j, j * 1.5, '2024-01-01T00:00:00.000000+00:00' FROM n, m;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250)
INSERT INTO currencies (code, currency_code, currency_symbol, currency_name, usd_conversion_rate, created_at)
SELECT 'C' || i, 'K' || i, '$', 'Currency ' || i, i * 0.01, '2024-01-01T00:00:00.000000+00:00' FROM n;
)SQL";

struct Bench
{
    // Members are destroyed in reverse order: the repositories go before the services their
    // callbacks reach, and the directory last, after everything that keeps files in it.
    QTemporaryDir dir;
    std::unique_ptr<backend::BackendServer> server;
    TimedCore core;
    std::unique_ptr<database::DatabaseService> database;
    std::unique_ptr<supabase::SupabaseService> backend;
    std::unique_ptr<reference::UnitsRepository> units;
    std::unique_ptr<reference::CurrencyRepository> currencies;

    // The server is seeded before a client exists, the client signs in with the one-time code read
    // straight from the server, and the repositories are initialized last, when the database and
    // backend they reach through their stores are in place.
    Bench()
    {
        server = std::make_unique<backend::BackendServer>(backend::BackendOptions::inProcess(dir.filePath("backend").toStdString()));
        server->start();
        server->seed(kCatalogue);
        const QString path = dir.filePath(QStringLiteral("app"));
        QDir().mkpath(path);
        database = std::make_unique<database::DatabaseService>(core, [path] { return Future<QString>::ready(path); });
        backend = std::make_unique<supabase::SupabaseService>(supabase::SupabaseService::Dependencies{
            server->url(), "", std::make_shared<supabase::InMemorySecretStore>(), std::make_shared<SilentAuth>()});
        bench::waitOnLoop(backend->initialize());
        const std::string email = "bench@example.com";
        bench::waitOnLoop(backend->client().auth().signInWithOtp(email));
        bench::waitOnLoop(backend->client().auth().verifyOtp(email, server->codeFor(email).value_or("")));
        const reference::ReferenceStores stores{[this]() -> database::DatabaseService& { return *database; },
                                                [this]() -> supabase::SupabaseService& { return *backend; }};
        units = std::make_unique<reference::UnitsRepository>(stores, nullptr);
        currencies = std::make_unique<reference::CurrencyRepository>(stores);
        bench::waitOnLoop(units->initialize());
        bench::waitOnLoop(currencies->initialize());
    }

    void clearLocal()
    {
        bench::waitOnLoop(units->local().units().recreate());
        bench::waitOnLoop(units->local().unitTypes().recreate());
        bench::waitOnLoop(currencies->local().currencies().recreate());
    }
};

std::unique_ptr<Bench> g_bench;

// Builds the fixture on first use, which falls inside runWithRatios() and so after the
// QCoreApplication has been made. Both pull benchmarks share it and call this ahead of their loop,
// so the set-up and sign-in are not timed.
Bench& bench()
{
    if (!g_bench)
        g_bench = std::make_unique<Bench>();
    return *g_bench;
}

void BM_ReferenceFirstPull(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state) {
        state.PauseTiming();
        b.clearLocal();
        b.core.held = {};
        state.ResumeTiming();
        const bool pulledUnits = bench::waitOnLoop(b.units->sync());
        const bool pulledCurrencies = bench::waitOnLoop(b.currencies->sync());
        state.PauseTiming();
        // Counted with the clock paused. The whole catalogue has 2000 * 10 = 20000 units; a pull
        // that stored fewer would look fast and spoil the ratio, so it is reported as an error.
        const std::size_t held = bench::waitOnLoop(b.units->local().getUnits()).size();
        if (!pulledUnits || !pulledCurrencies || held != std::size_t(kUnitTypes * kUnitsPerType)) {
            state.SkipWithError("the pull did not store the whole catalogue");
            break;
        }
        state.ResumeTiming();
    }
}
// The benchmark's name carries the iterations and the clock, and printRatios() finds the pair by
// cutting _RawSqlite out of the name, so both registrations need the same options. They need the
// same unit as well, because the ratio divides the times as reported.
BENCHMARK(BM_ReferenceFirstPull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

//! A bare SQLite file with the three tables, into which the same rows go in one
//! transaction with one prepared statement per table.
class RawCatalogue
{
public:
    RawCatalogue()
    {
        sqlite3_open(m_dir.filePath(QStringLiteral("raw.sqlite")).toUtf8().constData(), &m_db);
        exec("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;"
             "CREATE TABLE unit_types (key TEXT NOT NULL PRIMARY KEY, label TEXT NOT NULL, base_unit_id TEXT NOT NULL,"
             " created_at INTEGER NOT NULL, updated_at INTEGER);"
             "CREATE TABLE units (id TEXT NOT NULL PRIMARY KEY, unit_type_key TEXT NOT NULL REFERENCES unit_types (key)"
             " ON DELETE CASCADE, label TEXT NOT NULL, symbol TEXT, conversion REAL NOT NULL, created_at INTEGER NOT NULL,"
             " updated_at INTEGER);"
             "CREATE TABLE currencies (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL UNIQUE,"
             " currency_code TEXT NOT NULL, currency_symbol TEXT NOT NULL, currency_name TEXT NOT NULL,"
             " usd_conversion_rate REAL, created_at INTEGER NOT NULL, updated_at INTEGER);");
        // Preparing resolves the table names, so the tables must exist by now. Values go by
        // position: the bind indexes in insertAll() follow the column order above.
        sqlite3_prepare_v2(m_db, "INSERT INTO unit_types VALUES (?, ?, ?, ?, NULL)", -1, &m_type, nullptr);
        sqlite3_prepare_v2(m_db, "INSERT INTO units VALUES (?, ?, ?, ?, ?, ?, NULL)", -1, &m_unit, nullptr);
        sqlite3_prepare_v2(m_db, "INSERT INTO currencies VALUES (?, ?, ?, ?, ?, ?, ?, NULL)", -1, &m_currency, nullptr);
    }
    ~RawCatalogue()
    {
        // sqlite3_close() refuses a connection that still has unfinalized statements, so they go
        // first. m_dir is removed after this body, when the file is no longer open.
        sqlite3_finalize(m_type);
        sqlite3_finalize(m_unit);
        sqlite3_finalize(m_currency);
        sqlite3_close(m_db);
    }

    // Units go first: deleting a type while its units exist would set off the cascade and, without
    // an index on unit_type_key, a scan of the filled units table for each of the 2000 types.
    void clear() { exec("DELETE FROM units; DELETE FROM unit_types; DELETE FROM currencies;"); }

    void insertAll()
    {
        // One transaction for all 2000 + 20000 + 250 = 22250 rows; without it each insert would
        // commit on its own and the floor would mostly measure commits.
        exec("BEGIN");
        for (int i = 1; i <= kUnitTypes; ++i) {
            const std::string key = "t" + std::to_string(i);
            text(m_type, 1, key);
            text(m_type, 2, "Type " + std::to_string(i));
            text(m_type, 3, "u" + std::to_string(i) + "-1");
            sqlite3_bind_int64(m_type, 4, 1704067200);
            // The type has to be in the table before its units, which refer to it. base_unit_id
            // carries no foreign key, so type t3 can name u3-1 before that unit is inserted.
            step(m_type);
            for (int j = 1; j <= kUnitsPerType; ++j) {
                text(m_unit, 1, "u" + std::to_string(i) + "-" + std::to_string(j));
                text(m_unit, 2, key);
                text(m_unit, 3, "U" + std::to_string(j));
                text(m_unit, 4, "s" + std::to_string(j));
                sqlite3_bind_double(m_unit, 5, j * 1.5);
                sqlite3_bind_int64(m_unit, 6, 1704067200);
                step(m_unit);
            }
        }
        for (int i = 1; i <= kCurrencies; ++i) {
            sqlite3_bind_int64(m_currency, 1, i);
            text(m_currency, 2, "C" + std::to_string(i));
            text(m_currency, 3, "K" + std::to_string(i));
            text(m_currency, 4, "$");
            text(m_currency, 5, "Currency " + std::to_string(i));
            sqlite3_bind_double(m_currency, 6, i * 0.01);
            sqlite3_bind_int64(m_currency, 7, 1704067200);
            step(m_currency);
        }
        exec("COMMIT");
    }

private:
    void exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }
    static void text(sqlite3_stmt* statement, int at, const std::string& value)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. Callers pass temporary strings
        // that are gone by the time step() runs, so a kept pointer would dangle.
        sqlite3_bind_text(statement, at, value.c_str(), int(value.size()), SQLITE_TRANSIENT);
    }
    // An INSERT returns no rows, so SQLITE_DONE is its one good result. The reset readies the
    // statement for the next row but keeps the old bindings, hence insertAll() binds every
    // parameter again.
    void step(sqlite3_stmt* statement)
    {
        if (sqlite3_step(statement) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_reset(statement);
    }

    QTemporaryDir m_dir;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_type = nullptr;
    sqlite3_stmt* m_unit = nullptr;
    sqlite3_stmt* m_currency = nullptr;
};

void BM_ReferenceFirstPull_RawSqlite(benchmark::State& state)
{
    RawCatalogue raw;
    for (auto _ : state) {
        state.PauseTiming();
        raw.clear();
        state.ResumeTiming();
        raw.insertAll();
    }
}
BENCHMARK(BM_ReferenceFirstPull_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

//! The write turns of the first pull alone, against the same floor.
void BM_ReferencePullWriteTurn(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state) {
        b.clearLocal();
        b.core.held = {};
        bench::waitOnLoop(b.units->sync());
        bench::waitOnLoop(b.currencies->sync());
        // Manual time replaces the measured wall time and is given in seconds: turns that add up
        // to 120 ms are passed as 0.12. The rest of the pull around them is thus left out.
        state.SetIterationTime(std::chrono::duration<double>(b.core.held).count());
    }
}
BENCHMARK(BM_ReferencePullWriteTurn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ReferencePullWriteTurn_RawSqlite(benchmark::State& state)
{
    RawCatalogue raw;
    for (auto _ : state) {
        raw.clear();
        // The clock covers BEGIN to COMMIT, the stretch the write turns are compared with; clear()
        // stays outside.
        const auto start = std::chrono::steady_clock::now();
        raw.insertAll();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_ReferencePullWriteTurn_RawSqlite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return pellum::bench::runWithRatios(argc, argv, [] {
        if (!g_bench)
            return;
        // Shut down and destroyed here, while runWithRatios() still holds the QCoreApplication;
        // left to static destruction, g_bench would outlive it. It is null when a filter ran the
        // bare SQLite benchmarks alone.
        pellum::bench::waitOnLoop(g_bench->database->shutdown());
        g_bench.reset();
    });
}
