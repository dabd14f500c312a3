// The first extraction pull of a workspace from the backend stand-in (in this process, on
// a loopback port): 500 runs, 1,000 changes and 5,000 coverage segments fetched in the
// pull's waves, read into their values and stored table by table with their cursors, into
// a fresh app.sqlite each time. Its baseline sends the same four table requests over the
// same HTTP stack, parses the same bodies with nlohmann_json and inserts the rows with
// bare SQLite statements in one transaction. Rows per second come from the items
// processed; "peak_rss_mb" is the growth of the process's peak resident set over the run
// (the stand-in serving the answers counts in both). A second pull with no remote change
// follows the first on the same store; its "reported_change" is 0 when every list it
// fetched was empty.
#include "bench/services/extraction/BenchBackend.h"
#include "bench/support/BenchSupport.h"
#include "core/utils/IsoTime.h"
#include "services/database/service/DatabaseService.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/supabase/HttpClient.h"
#include "services/supabase/SupabaseService.h"
#include "testing/backend/BackendServer.h"
#include "tests/services/extraction/ExtractionBulkRows.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

using namespace pellum;

namespace extraction_pull_bench {

using bench::waitOnLoop;

constexpr pellum::test::ExtractionBulkCounts kCounts{500, 1000, 5000};
constexpr int kRows = kCounts.runs + kCounts.changes + kCounts.coverage;

//! The stand-in with the workspace's rows, and this device signed in to it.
bench::BenchBackend& backendOnce()
{
    static bench::BenchBackend made;
    static const bool seeded = [] {
        test::seedExtractionBulk([](const std::string& sql) { made.server->seed(sql); }, made.organisation.toStdString(),
                                 made.user, kCounts);
        return true;
    }();
    (void)seeded;
    return made;
}

//! A fresh app.sqlite with the repository over it and the stand-in.
struct Store : bench::BenchExtractionStore
{
    Store() : bench::BenchExtractionStore(backendOnce()) {}
};

//! The bare form of one table: the same request, its body parsed, its rows inserted with
//! the columns the local table shares with the rows.
void insertBare(sqlite3* db, const std::string& table, const nlohmann::json& rows)
{
    if (rows.empty())
        return;
    std::vector<std::string> local;
    sqlite3_stmt* info = nullptr;
    sqlite3_prepare_v2(db, ("PRAGMA table_info(\"" + table + "\")").c_str(), -1, &info, nullptr);
    while (sqlite3_step(info) == SQLITE_ROW)
        local.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
    sqlite3_finalize(info);
    std::vector<std::string> columns;
    for (const std::string& column : local)
        if (rows[0].contains(column))
            columns.push_back(column);
    std::string sql = "INSERT OR REPLACE INTO \"" + table + "\" (";
    std::string marks;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? ", \"" : "\"") + columns[i] + "\"";
        marks += i ? ", ?" : "?";
    }
    sql += ") VALUES (" + marks + ")";
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr);
    for (const nlohmann::json& row : rows) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const nlohmann::json& value = row[columns[i]];
            const int at = int(i) + 1;
            if (value.is_null()) {
                sqlite3_bind_null(insert, at);
            } else if (value.is_boolean()) {
                sqlite3_bind_int(insert, at, value.get<bool>() ? 1 : 0);
            } else if (value.is_number_integer()) {
                sqlite3_bind_int64(insert, at, value.get<std::int64_t>());
            } else if (value.is_string() && columns[i].size() > 3 && columns[i].ends_with("_at")) {
                const auto time = utils::parseIsoTime(value.get<std::string>());
                sqlite3_bind_int64(insert, at, time ? time->time_since_epoch().count() / 1000000 : 0);
            } else if (value.is_string()) {
                const std::string& text = value.get_ref<const std::string&>();
                sqlite3_bind_text(insert, at, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
            } else {
                const std::string text = value.dump();
                sqlite3_bind_text(insert, at, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
}

void finish(benchmark::State& state, double before, double peak)
{
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["peak_rss_mb"] = peak - before;
}

//! The resident high-water mark in MB, started over from what the process holds now.
double restartedPeak()
{
    bench::restartPeakResident();
    return bench::peakResidentMB();
}

} // namespace extraction_pull_bench

namespace epb = extraction_pull_bench;

static void BM_ExtractionFirstPull(benchmark::State& state)
{
    epb::backendOnce();
    double before = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            epb::Store store;
            before = epb::restartedPeak();
            state.ResumeTiming();
            const bool changed = epb::waitOnLoop(store.repository().sync());
            state.PauseTiming();
            peak = std::max(peak, bench::peakResidentMB());
            if (!changed)
                state.SkipWithError("the first pull fetched nothing");
        }
        state.ResumeTiming();
    }
    epb::finish(state, before, peak);
}
BENCHMARK(BM_ExtractionFirstPull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_ExtractionFirstPull_RawSqlite(benchmark::State& state)
{
    bench::BenchBackend& backend = epb::backendOnce();
    const std::string org = backend.organisation.toStdString();
    const std::vector<std::pair<std::string, std::string>> requests = {
        {"extraction_runs", "select=*&organisation=eq." + org},
        {"ai_record_changes",
         "select=" + std::string(QUrl::toPercentEncoding(
                         "id,uid,organisation,collection,run,conversation,record_uid,record,base_values,base_updated_at,"
                         "report,status,auto_accepted,error,reviewed_at,reviewed_by,created_by,updated_by,created_at,"
                         "updated_at"))
             + "&organisation=eq." + org + "&record_uid=not.is.null"},
        {"extraction_coverage", "select=*&organisation=eq." + org},
        {"extraction_room_states", "select=*&organisation=eq." + org}};
    supabase::HttpClient http;
    double before = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            epb::Store store;
            sqlite3* db = nullptr;
            sqlite3_open((store.dir.path() + "/app.sqlite").toStdString().c_str(), &db);
            before = epb::restartedPeak();
            state.ResumeTiming();
            std::vector<Future<supabase::HttpResponse>> answers;
            for (const auto& [table, query] : requests) {
                supabase::HttpRequest request;
                request.url = QUrl(QString::fromStdString(backend.server->url() + "/rest/v1/" + table + "?" + query));
                request.headers.emplace_back(
                    "Authorization", QByteArray::fromStdString("Bearer " + backend.client->session()->accessToken));
                answers.push_back(http.send(std::move(request)));
            }
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            for (std::size_t i = 0; i < answers.size(); ++i) {
                const supabase::HttpResponse response = epb::waitOnLoop(answers[i]);
                epb::insertBare(db, requests[i].first, nlohmann::json::parse(response.body.toStdString()));
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            state.PauseTiming();
            peak = std::max(peak, bench::peakResidentMB());
            sqlite3_close(db);
        }
        state.ResumeTiming();
    }
    epb::finish(state, before, peak);
}
BENCHMARK(BM_ExtractionFirstPull_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_ExtractionSecondPullNoChange(benchmark::State& state)
{
    epb::backendOnce();
    epb::Store store;
    epb::waitOnLoop(store.repository().sync());
    bool changed = false;
    for (auto _ : state)
        changed = changed || epb::waitOnLoop(store.repository().sync());
    state.counters["reported_change"] = changed ? 1 : 0;
}
BENCHMARK(BM_ExtractionSecondPullNoChange)->Unit(benchmark::kMillisecond)->UseRealTime();
