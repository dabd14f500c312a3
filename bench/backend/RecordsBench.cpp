// The backend stand-in's record procedures over HTTP, each beside bare SQLite doing the
// same storage work in the same run, with the ratio of the two printed at the end.
//
// - BM_RecordsPage: 10,000 records of 20 values read as 20 pages of v1_records_page (500
//   each, keyset cursor of the last row), answers parsed. BM_RecordsPage_RawSqlite: the
//   same rows from an in-memory database of the same tables, the same keyset query and
//   one query for each page's values, every column read.
//   The client reads each answer in one pass that checks it is JSON and counts its rows
//   and values (a SAX pass), not into a JSON tree: building and freeing the tree of 10,000
//   records took about 1.5 s a run here, more than the stand-in's own 1 s, and is what a
//   client spends, not the stand-in. The pass still reads every byte the stand-in sent.
// - BM_RecordsPush: 10,000 calls of v1_records_push, each a new record with 20 values.
//   BM_RecordsPush_RawSqlite: 10,000 transactions inserting one record row and 20 value
//   rows each.
//   The client reads each answer (the stored row with its values, about 2 KB) in the same
//   kind of pass as a page, keeping only the outcome and the answered record's uid:
//   building and freeing a tree of each answer was about a third of the client's time.
#include "testing/backend/BackendServer.h"

#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using nlohmann::json;

constexpr int kRecords = 10000;
constexpr int kValues = 20;
constexpr int kPage = 500;
const char* const kCollection = "c0000000-0000-4000-8000-000000000001";

void check(bool ok, const std::string& what)
{
    if (!ok)
        throw std::runtime_error(what);
}

//! The rows both sides hold: records r<n> with values f<k>, change times a microsecond apart.
std::string seedSql(const std::string& org)
{
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kRecords)
           + ") INSERT INTO collection_records (id, seq_no, uid, reference, organisation, collection, created_at, "
             "created_by, reviewed, chats, modified_at) SELECT i, i, printf('r%06d', i), 'R', '"
           + org + "', '" + kCollection
           + "', '2024-01-01T00:00:00.000000+00:00', 'bench', 1, '[]', "
             "printf('2024-01-01T00:00:00.%06d+00:00', i) FROM n;"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
           + std::to_string(kRecords) + "), k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < "
           + std::to_string(kValues)
           + ") INSERT INTO collection_record_field_values (entity, field, value, created_at) "
             "SELECT printf('r%06d', i), printf('f%02d', j), json_object('field', printf('f%02d', j), 'string', "
             "printf('value %d of %d', j, i)), '2024-01-01T00:00:00.000000+00:00' FROM n, k;";
}

//! A stand-in with one signed-in owner, a workspace and a collection.
struct Backend
{
    Backend()
    {
        pellum::backend::BackendOptions options;
        options.port = 0;
        options.dataDir = dir.path().toStdString();
        options.inMemory = true;
        options.auth.codeIntervalSeconds = 0;
        server = std::make_unique<pellum::backend::BackendServer>(options);
        server->start();
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        client->set_keep_alive(true);
        // Without it a request whose body goes out in a second write waits for the delayed ACK.
        client->set_tcp_nodelay(true);
        const std::string email = "bench@example.com";
        check(client->Post("/auth/v1/otp", json{{"email", email}}.dump(), "application/json")->status == 200, "otp");
        const auto verified = client->Post(
            "/auth/v1/verify", json{{"email", email}, {"token", server->codeFor(email).value()}, {"type", "email"}}.dump(),
            "application/json");
        headers = {{"Authorization", "Bearer " + json::parse(verified->body)["access_token"].get<std::string>()},
                   {"Prefer", "return=representation"}};
        const auto created = client->Post("/rest/v1/organisations", headers,
                                          json{{"name", "Bench"}, {"country", "DE"}}.dump(), "application/json");
        org = json::parse(created->body)[0]["uid"];
        rpc("collections_create_bulk",
            {{"p_collections",
              json::array({{{"uid", kCollection}, {"organisation", org}, {"name", "Bench"}, {"config", json::object()}}})}});
    }

    std::string rpcText(const std::string& name, const json& params)
    {
        const auto res = client->Post("/rest/v1/rpc/" + name, headers, params.dump(), "application/json");
        check(res && res->status == 200, name + " failed");
        return res->body;
    }
    json rpc(const std::string& name, const json& params) { return json::parse(rpcText(name, params)); }

    QTemporaryDir dir;
    std::unique_ptr<pellum::backend::BackendServer> server;
    std::unique_ptr<httplib::Client> client;
    httplib::Headers headers;
    std::string org;
};

Backend& backend()
{
    static Backend s_backend;
    return s_backend;
}

//! A bare in-memory database with the stand-in's record tables.
struct RawDatabase
{
    RawDatabase()
    {
        sqlite3_open(":memory:", &db);
        exec(R"(CREATE TABLE collection_records (
  id INTEGER PRIMARY KEY AUTOINCREMENT, seq_no INTEGER NOT NULL, uid TEXT NOT NULL UNIQUE, reference TEXT,
  organisation TEXT NOT NULL, collection TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT, created_by TEXT,
  updated_by TEXT, deleted_on TEXT, reviewed INTEGER NOT NULL DEFAULT 1, run TEXT, conversation TEXT, chats TEXT,
  modified_at TEXT NOT NULL);
CREATE INDEX collection_records_feed ON collection_records (organisation, modified_at, uid);
CREATE TABLE collection_record_field_values (
  id INTEGER PRIMARY KEY AUTOINCREMENT, entity TEXT NOT NULL, field TEXT NOT NULL, value TEXT, created_at TEXT NOT NULL,
  updated_at TEXT, UNIQUE(entity, field));)");
    }
    ~RawDatabase() { sqlite3_close(db); }
    void exec(const std::string& sql)
    {
        char* error = nullptr;
        check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK, error ? error : sql);
    }
    sqlite3_stmt* prepare(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
        return statement;
    }
    sqlite3* db = nullptr;
};

std::vector<std::string> readColumns(sqlite3_stmt* statement)
{
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const auto* text = sqlite3_column_text(statement, i);
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    return row;
}

//! A pass over an answer that reads every token and keeps none but what a subclass picks:
//! the scalars other than text are passed over, a parse error ends the pass.
struct AnswerPass : json::json_sax_t
{
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

//! One pass over a page's answer: its records, their values and the cursor of the last
//! record, every token read and checked, nothing kept but these.
struct PageCounter : AnswerPass
{
    std::size_t rows = 0;
    std::size_t values = 0;
    std::string lastModified;
    std::string lastUid;

    bool string(string_t& value) override
    {
        if (depth == 2 && lastKey == "modified_at")
            lastModified = value;
        else if (depth == 2 && lastKey == "uid")
            lastUid = value;
        return true;
    }
    bool start_object(std::size_t) override
    {
        ++depth;
        if (depth == 2)
            ++rows;
        else if (depth == 4 && inValues)
            ++values;
        return true;
    }
    bool key(string_t& name) override
    {
        if (depth == 2)
            lastKey = name;
        return true;
    }
    bool end_object() override
    {
        --depth;
        return true;
    }
    bool start_array(std::size_t) override
    {
        ++depth;
        if (depth == 3 && lastKey == "collection_record_field_values")
            inValues = true;
        return true;
    }
    bool end_array() override
    {
        if (depth == 3)
            inValues = false;
        --depth;
        return true;
    }

private:
    int depth = 0;
    bool inValues = false;
    //! The last key of a record object.
    std::string lastKey;
};

//! One pass over a push's answer: its outcome and the uid of the record it answers with,
//! every token read and checked.
struct PushAnswer : AnswerPass
{
    std::string outcome;
    std::string recordUid;

    bool string(string_t& value) override
    {
        if (depth == 1 && lastKey == "outcome")
            outcome = value;
        else if (depth == 2 && inRecord && lastKey == "uid")
            recordUid = value;
        return true;
    }
    bool start_object(std::size_t) override
    {
        ++depth;
        if (depth == 2 && lastKey == "record")
            inRecord = true;
        return true;
    }
    bool key(string_t& name) override
    {
        if (depth <= 2)
            lastKey = name;
        return true;
    }
    bool end_object() override
    {
        if (depth == 2)
            inRecord = false;
        --depth;
        return true;
    }
    bool start_array(std::size_t) override
    {
        ++depth;
        return true;
    }
    bool end_array() override
    {
        --depth;
        return true;
    }

private:
    int depth = 0;
    bool inRecord = false;
    //! The last key of the answer or of its record.
    std::string lastKey;
};

void BM_RecordsPage(benchmark::State& state)
{
    Backend& b = backend();
    static const bool seeded = (b.server->seed(seedSql(b.org)), true);
    (void)seeded;
    for (auto _ : state) {
        json afterTs = nullptr, afterUid = nullptr;
        std::size_t rows = 0, values = 0;
        for (int page = 0; page < kRecords / kPage; ++page) {
            const std::string body = b.rpcText(
                "v1_records_page", {{"p_org", b.org}, {"p_after_ts", afterTs}, {"p_after_uid", afterUid}, {"p_limit", kPage}});
            PageCounter counted;
            check(json::sax_parse(body, &counted), "page answer is not JSON");
            rows += counted.rows;
            values += counted.values;
            afterTs = counted.lastModified;
            afterUid = counted.lastUid;
        }
        check(rows == kRecords && values == std::size_t(kRecords) * kValues, "page rows");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RecordsPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_RecordsPage_RawSqlite(benchmark::State& state)
{
    RawDatabase raw;
    raw.exec(seedSql("bench-org"));
    sqlite3_stmt* first = raw.prepare(
        "SELECT * FROM collection_records WHERE organisation = ?1 ORDER BY modified_at, uid LIMIT ?2");
    sqlite3_stmt* next = raw.prepare("SELECT * FROM collection_records WHERE organisation = ?1 AND (modified_at > ?3 OR "
                                     "(modified_at = ?3 AND uid > ?4)) ORDER BY modified_at, uid LIMIT ?2");
    std::string marks = "?";
    for (int i = 1; i < kPage; ++i)
        marks += ",?";
    sqlite3_stmt* values = raw.prepare("SELECT * FROM collection_record_field_values WHERE entity IN (" + marks + ") ORDER BY id");
    for (auto _ : state) {
        std::vector<std::vector<std::string>> kept;
        std::string afterTs, afterUid;
        for (int page = 0; page < kRecords / kPage; ++page) {
            sqlite3_stmt* q = page == 0 ? first : next;
            sqlite3_reset(q);
            sqlite3_bind_text(q, 1, "bench-org", -1, SQLITE_STATIC);
            sqlite3_bind_int(q, 2, kPage);
            if (page > 0) {
                sqlite3_bind_text(q, 3, afterTs.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(q, 4, afterUid.c_str(), -1, SQLITE_TRANSIENT);
            }
            std::vector<std::string> uids;
            while (sqlite3_step(q) == SQLITE_ROW) {
                kept.push_back(readColumns(q));
                uids.push_back(kept.back()[2]);
                afterTs = kept.back()[15];
                afterUid = kept.back()[2];
            }
            sqlite3_reset(values);
            for (std::size_t i = 0; i < uids.size(); ++i)
                sqlite3_bind_text(values, int(i + 1), uids[i].c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(values) == SQLITE_ROW)
                kept.push_back(readColumns(values));
        }
        check(kept.size() == std::size_t(kRecords) * (kValues + 1), "raw rows");
        benchmark::DoNotOptimize(kept);
    }
    sqlite3_finalize(first);
    sqlite3_finalize(next);
    sqlite3_finalize(values);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RecordsPage_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

json pushValues(int record)
{
    json values = json::array();
    for (int k = 0; k < kValues; ++k) {
        const std::string field = "f" + std::to_string(k);
        values.push_back({{"field", field}, {"value", {{"field", field}, {"string", "value " + std::to_string(record)}}}});
    }
    return values;
}

void BM_RecordsPush(benchmark::State& state)
{
    Backend& b = backend();
    static int s_round = 0;
    for (auto _ : state) {
        ++s_round;
        for (int i = 0; i < kRecords; ++i) {
            const std::string uid = "p" + std::to_string(s_round) + "-" + std::to_string(i);
            const std::string body = b.rpcText(
                "v1_records_push", {{"p_record", {{"uid", uid}, {"organisation", b.org}, {"collection", kCollection},
                                                  {"deleted_on", nullptr}, {"reference", "R"}, {"chats", json::array()},
                                                  {"reviewed", true}, {"run", nullptr}, {"conversation", nullptr}}},
                                    {"p_values", pushValues(i)},
                                    {"p_expect_exists", false}});
            PushAnswer answer;
            check(json::sax_parse(body, &answer), "push answer is not JSON");
            check(answer.outcome == "inserted" && answer.recordUid == uid, "push outcome");
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RecordsPush)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_RecordsPush_RawSqlite(benchmark::State& state)
{
    RawDatabase raw;
    sqlite3_stmt* record = raw.prepare(
        "INSERT INTO collection_records (seq_no, uid, reference, organisation, collection, created_at, created_by, reviewed, "
        "chats, modified_at) VALUES (?1, ?2, 'R', 'bench-org', 'c', '2024-01-01T00:00:00.000000+00:00', 'bench', 1, '[]', "
        "'2024-01-01T00:00:00.000000+00:00')");
    sqlite3_stmt* value = raw.prepare(
        "INSERT INTO collection_record_field_values (entity, field, value, created_at) VALUES (?1, ?2, ?3, "
        "'2024-01-01T00:00:00.000000+00:00')");
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < kRecords; ++i) {
            const std::string uid = "p" + std::to_string(round) + "-" + std::to_string(i);
            raw.exec("BEGIN");
            sqlite3_reset(record);
            sqlite3_bind_int(record, 1, i);
            sqlite3_bind_text(record, 2, uid.c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(record) == SQLITE_DONE, "raw record");
            for (const auto& entry : pushValues(i)) {
                const std::string field = entry["field"];
                const std::string text = entry["value"].dump();
                sqlite3_reset(value);
                sqlite3_bind_text(value, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(value, 2, field.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(value, 3, text.c_str(), -1, SQLITE_TRANSIENT);
                check(sqlite3_step(value) == SQLITE_DONE, "raw value");
            }
            raw.exec("COMMIT");
        }
    }
    sqlite3_finalize(record);
    sqlite3_finalize(value);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RecordsPush_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

//! Prints each run as usual and keeps its time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
                cpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    //! The CPU time of the benchmark's own thread: for the calls over HTTP, the client's.
    std::map<std::string, double> cpuTimes;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names carry the run's settings ("BM_RecordsPage/min_time:2.000/real_time").
    for (const std::string name : {"BM_RecordsPage", "BM_RecordsPush"}) {
        double ours = 0, client = 0, bare = 0;
        for (const auto& [run, time] : reporter.times) {
            if (run.rfind(name + "/", 0) == 0) {
                ours = time;
                client = reporter.cpuTimes[run];
            } else if (run.rfind(name + "_RawSqlite/", 0) == 0)
                bare = time;
        }
        // The stand-in runs every test and every new user's demo: it is held to 3x.
        if (ours > 0 && bare > 0) {
            std::printf("%s / bare SQLite: %.1f (goal: at most 3x, %s)\n", name.c_str(), ours / bare,
                        ours / bare <= 3 ? "met" : "NOT MET");
            // The client runs on the benchmark's thread, in turn with the stand-in: building
            // the requests, the HTTP client and the reading of the answers are its CPU time.
            // The rest of the run is the stand-in's, with the loopback's transfers.
            std::printf("%s: the client's CPU time %.0f%% of the run; the rest / bare SQLite: %.1f\n", name.c_str(),
                        100 * client / ours, (ours - client) / bare);
        }
    }
    benchmark::Shutdown();
    return 0;
}
