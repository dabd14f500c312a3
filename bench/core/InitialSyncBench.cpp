// An initial sync of many rooms from the homeserver stand-in into an empty chat store:
// the time to fetch the response alone, the time until the core has written it, and the
// same rows inserted bare into an empty store, with rows per second and peak memory.
// Scale: PELLUM_BENCH_ROOMS (default 2000) rooms of PELLUM_BENCH_EVENTS (default 100) messages.
#include "bench/support/BenchSupport.h"
#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "services/database/AppDatabase.h"
#include "services/database/MatrixDatabase.h"
#include "tests/corelink/StandInControl.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using namespace pellum;
using nlohmann::json;

namespace {

//! The bench's one link to the stand-in core, loaded by `main`.
corelink::NativeCore& benchCore()
{
    static corelink::NativeCore s_core;
    return s_core;
}

//! Sleeps until the next event (at most 50 ms) and handles it. QCoreApplication::processEvents
//! with a time returns at once when nothing is queued, so a loop over it would keep a core
//! busy beside the sync it measures.
void awaitEvent()
{
    QEventLoop loop;
    QTimer::singleShot(50, &loop, [] {});
    loop.processEvents(QEventLoop::WaitForMoreEvents);
}

template<typename T>
T wait(const Future<T>& future)
{
    while (!future.isReady())
        awaitEvent();
    return future.result();
}

int setting(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

//! CPU seconds this process has used so far, all its threads (the homeserver is another
//! process): on a shared machine it shows the work done where wall time also shows waiting.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

json call(httplib::Client& client, const std::string& method, const std::string& path, const json& body,
          const std::string& token = {})
{
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    auto result = method == "GET" ? client.Get(path, headers)
                                  : client.Post(path, headers, body.dump(), "application/json");
    if (!result || result->status != 200)
        throw std::runtime_error(method + " " + path + " failed");
    return json::parse(result->body);
}

class Homeserver
{
public:
    Homeserver()
    {
        m_process.setProgram(QStringLiteral(PELLUM_BENCH_HOMESERVER));
        m_process.setArguments({QStringLiteral("--memory"), QStringLiteral("--port"), QStringLiteral("0"),
                                QStringLiteral("--test-endpoints")});
        m_process.start();
        QByteArray out;
        while (!out.contains("listening on ")) {
            if (!m_process.waitForReadyRead(10000))
                throw std::runtime_error("the homeserver stand-in did not start");
            out += m_process.readAllStandardOutput();
        }
        const auto at = out.indexOf("listening on ") + 13;
        url = out.mid(at, out.indexOf('\n', at) - at).trimmed().toStdString();
    }
    ~Homeserver()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    std::string url;

private:
    QProcess m_process;
};

int64_t countRows(sqlite3* db, const char* table)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, (std::string("SELECT COUNT(*) FROM ") + table).c_str(), -1, &stmt, nullptr);
    sqlite3_step(stmt);
    const auto n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
}

const char* const kTables[] = {"chat_rooms", "chat_events", "chat_room_members", "chat_reactions",
                               "chat_room_power_levels", "room_search_docs", "chat_gap_infos"};

//! Copies every row of the chat tables from \a from into \a to with plain prepared
//! inserts in one transaction, plus the message search rows; the seconds it took, and in
//! \a cpu the CPU seconds.
double bareInserts(sqlite3* from, sqlite3* to, int64_t& rows, double& cpu)
{
    struct Table
    {
        std::string name;
        int columns;
        std::vector<std::vector<std::string>> values;
        std::vector<std::vector<bool>> nulls;
    };
    std::vector<Table> tables;
    for (const char* name : kTables) {
        Table t{name, 0, {}, {}};
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(from, (std::string("SELECT * FROM ") + name).c_str(), -1, &stmt, nullptr);
        t.columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> v(static_cast<std::size_t>(t.columns));
            std::vector<bool> n(static_cast<std::size_t>(t.columns));
            for (int i = 0; i < t.columns; ++i) {
                n[static_cast<std::size_t>(i)] = sqlite3_column_type(stmt, i) == SQLITE_NULL;
                if (const auto* text = sqlite3_column_text(stmt, i))
                    v[static_cast<std::size_t>(i)] = reinterpret_cast<const char*>(text);
            }
            t.values.push_back(std::move(v));
            t.nulls.push_back(std::move(n));
        }
        sqlite3_finalize(stmt);
        tables.push_back(std::move(t));
    }
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    sqlite3_exec(to, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    rows = 0;
    for (const auto& t : tables) {
        std::string sql = "INSERT INTO " + t.name + " VALUES (";
        for (int i = 0; i < t.columns; ++i)
            sql += i ? ", ?" : "?";
        sql += ")";
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(to, sql.c_str(), -1, &stmt, nullptr);
        for (std::size_t r = 0; r < t.values.size(); ++r) {
            sqlite3_reset(stmt);
            for (int i = 0; i < t.columns; ++i) {
                const auto c = static_cast<std::size_t>(i);
                if (t.nulls[r][c])
                    sqlite3_bind_null(stmt, i + 1);
                else
                    sqlite3_bind_text(stmt, i + 1, t.values[r][c].c_str(), -1, SQLITE_STATIC);
            }
            sqlite3_step(stmt);
            ++rows;
        }
        sqlite3_finalize(stmt);
    }
    rows += countRows(from, "message_search");
    sqlite3_exec(to,
                 "INSERT INTO message_search (rowid, event_id, room_id, server_ts, sender, content) SELECT rowid, id, "
                 "room_id, CAST(server_ts AS TEXT), sender_id, content FROM chat_events",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(to, "COMMIT", nullptr, nullptr, nullptr);
    cpu = cpuSeconds() - cpuStart;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_InitialSync(benchmark::State& state)
{
    const int roomCount = setting("PELLUM_BENCH_ROOMS", 2000);
    const int perRoom = setting("PELLUM_BENCH_EVENTS", 100);
    Homeserver hs;
    httplib::Client client(hs.url);
    client.set_read_timeout(std::chrono::minutes(10));
    call(client, "POST", "/_test/users", {{"username", "alice"}, {"password", "pw"}});
    call(client, "POST", "/_test/users", {{"username", "bob"}, {"password", "pw"}});
    const auto login = call(client, "POST", "/_matrix/client/v3/login",
                            {{"type", "m.login.password"},
                             {"identifier", {{"type", "m.id.user"}, {"user", "alice"}}},
                             {"password", "pw"},
                             {"device_id", "BENCH"}});
    for (int r = 0; r < roomCount; ++r) {
        json events = json::array();
        for (int e = 0; e < perRoom; ++e)
            events.push_back({{"kind", "text"},
                              {"sender", e % 2 ? "alice" : "bob"},
                              {"body", "Room " + std::to_string(r) + " message " + std::to_string(e) + " about lunch"}});
        call(client, "POST", "/_test/rooms",
             {{"creator", "alice"}, {"name", "Room " + std::to_string(r)}, {"members", {"bob"}}, {"events", events}});
    }
    const std::string token = login.at("access_token");
    const json filter = {{"room", {{"state", {{"lazy_load_members", true}}},
                                   {"timeline", {{"limit", perRoom}, {"lazy_load_members", true}}}}}};

    for (auto _ : state) {
        // The homeserver's own share: building and sending the response, nothing written.
        const auto fetchStart = std::chrono::steady_clock::now();
        std::size_t responseBytes = 0;
        {
            httplib::Params params{{"filter", filter.dump()}, {"timeout", "0"}};
            auto fetched = client.Get("/_matrix/client/v3/sync", params, {{"Authorization", "Bearer " + token}});
            responseBytes = fetched ? fetched->body.size() : 0;
        }
        const double fetchSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - fetchStart).count();
        const double peakBeforeSync = peakMegabytes();

        QTemporaryDir dir;
        database::AppDatabase app(dir.path());
        database::MatrixDatabase matrix(dir.path());
        wait(app.connection().select("SELECT 1"));
        wait(matrix.connection().select("SELECT 1"));
        const auto& control = test::StandInControl::get();
        control.reset();
        control.useHomeserverSync();
        control.setSyncTiming(0, 0, 0, perRoom);
        auto& api = benchCore().api();
        api.init(app.connection().filePath().toStdString(), matrix.connection().filePath().toStdString());

        bench::restartPeakResident();
        // What the process holds before the sync begins (the toolkit, the core's library,
        // the open stores): the high-water mark starts from it.
        const double residentAtSyncStart = bench::peakResidentMB();
        const auto syncStart = std::chrono::steady_clock::now();
        const double syncCpuStart = cpuSeconds();
        bool roomsWritten = false;
        std::string failure;
        auto stream = api.startSync(login.at("user_id"), "BENCH", hs.url, token);
        auto sub = stream.listen(
            [&](const corelink::chat::SyncUpdate& u) {
                if (std::holds_alternative<corelink::chat::SyncUpdate_Room>(u))
                    roomsWritten = true;
            },
            [&](std::exception_ptr e) {
                try {
                    std::rethrow_exception(e);
                } catch (const std::exception& error) {
                    failure = error.what();
                }
            });
        while (!roomsWritten && failure.empty())
            awaitEvent();
        const double syncSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - syncStart).count();
        const double syncCpu = cpuSeconds() - syncCpuStart;
        const double syncPeak = bench::peakResidentMB();
        sub.cancel();
        wait(api.stopSync());
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }

        sqlite3* written = nullptr;
        sqlite3_open(app.connection().filePath().toStdString().c_str(), &written);
        int64_t syncRows = countRows(written, "message_search");
        for (const char* table : kTables)
            syncRows += countRows(written, table);
        const auto events = countRows(written, "chat_events");

        QTemporaryDir bareDir;
        database::AppDatabase bare(bareDir.path());
        wait(bare.connection().select("SELECT 1"));
        sqlite3* target = nullptr;
        sqlite3_open(bare.connection().filePath().toStdString().c_str(), &target);
        int64_t bareRows = 0;
        double bareCpu = 0;
        const double bareSeconds = bareInserts(written, target, bareRows, bareCpu);
        sqlite3_close(target);
        sqlite3_close(written);
        wait(api.shutdown());
        wait(app.close());
        wait(matrix.close());
        wait(bare.close());

        state.SetIterationTime(syncSeconds);
        state.counters["rooms"] = roomCount;
        state.counters["events"] = static_cast<double>(events);
        state.counters["response_MB"] = static_cast<double>(responseBytes) / 1e6;
        state.counters["fetch_only_s"] = fetchSeconds;
        state.counters["sync_s"] = syncSeconds;
        state.counters["sync_rows_per_s"] = static_cast<double>(syncRows) / syncSeconds;
        state.counters["bare_s"] = bareSeconds;
        state.counters["bare_rows_per_s"] = static_cast<double>(bareRows) / bareSeconds;
        state.counters["peak_MB_before_sync"] = peakBeforeSync;
        // The process's high-water mark over the sync, taken before the bare inserts below,
        // which hold every row in memory; and the sync's own share of it, above what the
        // process held when the sync began.
        state.counters["peak_MB"] = syncPeak;
        state.counters["sync_peak_MB"] = syncPeak - residentAtSyncStart;
        const double responseMegabytes = static_cast<double>(responseBytes) / 1e6;
        // The goals: the core's time past the fetch at most twice bare_s, its peak at most
        // three times the response. The peak is the sync's own: the process's fixed size
        // (some 35 MB) would pass three times a small response at any sync.
        const double peakToResponse = (syncPeak - residentAtSyncStart) / responseMegabytes;
        state.counters["write_to_bare"] = (syncSeconds - fetchSeconds) / bareSeconds;
        state.counters["peak_to_response"] = peakToResponse;
        state.counters["process_peak_to_response"] = syncPeak / responseMegabytes;
        std::printf("ratio sync time past the fetch / bare inserts: %.2f%s\n", (syncSeconds - fetchSeconds) / bareSeconds,
                    bench::goalText((syncSeconds - fetchSeconds) / bareSeconds, 2).c_str());
        std::printf("ratio sync's peak memory / response: %.2f (%.1f MB above the %.1f MB held at its start, response "
                    "%.1f MB)%s\n",
                    peakToResponse, syncPeak - residentAtSyncStart, residentAtSyncStart, responseMegabytes,
                    bench::goalText(peakToResponse, 3).c_str());
        // The same in CPU seconds of this process: the core's whole sync (its side of the
        // fetch included) against the bare inserts. Steadier than the wall times when
        // other work shares the machine.
        state.counters["sync_cpu_s"] = syncCpu;
        state.counters["bare_cpu_s"] = bareCpu;
        state.counters["cpu_to_bare"] = syncCpu / bareCpu;
    }
}

BENCHMARK(BM_InitialSync)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    wait(benchCore().init({PELLUM_BENCH_VARNEL_CORE_PATH}));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
