// 10,000 records of 20 values each written in pages of 500 through the collection data
// accesses, and read back a page at a time (one record query, then one query for the
// values of each part of the page's records), against the same statements on a bare
// SQLite handle. The ratios of each pair
// are printed after the runs.

#include "bench/services/collection/StoreBenchFixture.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

using namespace pellum;
using namespace pellum::collection;

namespace store_bench {

// Writes the fixture's records a page per transaction, the page's records first and their values
// after them. Page 1 covers records 500 to 999. The page count is an integer division, so kPage
// has to divide kRecords or the last records would be left out.
void writeAllRaw(RawHandle& raw)
{
    const auto& all = fixture().records;
    const database::TableSql values("collection_record_field_values", "entity");
    for (int p = 0; p < kRecords / kPage; ++p) {
        sqlite3_exec(raw.db, "BEGIN", nullptr, nullptr, nullptr);
        for (int r = p * kPage; r < (p + 1) * kPage; ++r)
            run(raw.db, raw.cache, fixture().statements->insertOf(all[std::size_t(r)]));
        for (int r = p * kPage; r < (p + 1) * kPage; ++r) {
            for (const FieldValuePtr& value : all[std::size_t(r)].values())
                run(raw.db, raw.cache,
                    values.insert(value->toDb(*fixture().environment), database::TableSql::InsertMode::Plain));
        }
        sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
    }
}

// The rowid settles ties in created_at, so that successive offsets neither repeat nor skip a
// record. Page 3 is read with LIMIT 500 OFFSET 1500.
const char* kPageQuery = R"(SELECT "collection_records".* FROM "collection_records" ORDER BY "created_at" ASC, rowid ASC LIMIT ? OFFSET ?)";
// The uids arrive as one JSON array in a single parameter, so the SQL text stays the same however
// many there are.
const char* kValueQuery = R"(SELECT "collection_record_field_values".* FROM "collection_record_field_values" WHERE "entity" IN (SELECT value FROM json_each(?)) ORDER BY "entity" ASC, "field" ASC)";

void BM_WritePagesOf500(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration inserts the same records, so the store is emptied first, with the clock
        // stopped to leave the deletion out.
        fixture().clearRecords();
        state.ResumeTiming();
        writeAllThroughTheStore();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_WritePagesOf500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Also called by the pull benchmarks in CollectionPullBench.cpp through their own declaration, so
// its name, signature and external linkage have to stay.
void BM_WritePagesOf500_RawSqlite(benchmark::State& state)
{
    fixture();
    RawHandle raw;
    for (auto _ : state) {
        state.PauseTiming();
        fixture().clearRecords();
        state.ResumeTiming();
        writeAllRaw(raw);
        state.PauseTiming();
        // writeAllRaw returns no result, so the stored rows are counted, outside the timed part:
        // 10,000 records of 20 values make 200,000. A shortfall ends the run with an error instead
        // of a flattering time.
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(raw.db, "SELECT COUNT(*) FROM collection_record_field_values", -1, &count, nullptr);
        sqlite3_step(count);
        const int stored = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
        if (stored != kRecords * kFields) {
            state.SkipWithError("the bare handle did not store every value");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_WritePagesOf500_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReadPagesOf500(benchmark::State& state)
{
    fixture().clearRecords();
    writeAllThroughTheStore();
    auto& repo = bench::benchCollections().objects.local();
    auto& connection = fixture().service->database().connection();
    for (auto _ : state) {
        for (int p = 0; p < kRecords / kPage; ++p) {
            database::Rows rows = wait(connection.select(kPageQuery, {database::Value(kPage), database::Value(p * kPage)}));
            benchmark::DoNotOptimize(wait(repo.records().records(std::move(rows))));
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ReadPagesOf500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Writes nothing itself: it reads the rows that BM_ReadPagesOf500, registered just before it,
// leaves in the store.
void BM_ReadPagesOf500_RawSqlite(benchmark::State& state)
{
    RawHandle raw;
    sqlite3_stmt* page = nullptr;
    sqlite3_prepare_v2(raw.db, kPageQuery, -1, &page, nullptr);
    for (auto _ : state) {
        for (int p = 0; p < kRecords / kPage; ++p) {
            sqlite3_bind_int(page, 1, kPage);
            sqlite3_bind_int(page, 2, p * kPage);
            std::vector<Json> parts;
            for (int row = 0; sqlite3_step(page) == SQLITE_ROW; ++row) {
                // Asking for each column as text makes SQLite decode it, so the row is really read
                // and not just stepped over.
                for (int c = 0; c < sqlite3_column_count(page); ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(page, c));
                // Row 0 opens the first part, so parts.back() below is valid. With a part size of
                // 200, a page of 500 would split into 200, 200 and 100 uids.
                if (row % CollectionRecordDataAccess::kValueReadPart == 0)
                    parts.push_back(Json::array());
                // Column 1 has to be the uid, which rests on the table's column order because the
                // query selects all columns. The Json array copies the text, whose pointer ends
                // with the next step.
                parts.back().push_back(reinterpret_cast<const char*>(sqlite3_column_text(page, 1)));
            }
            sqlite3_reset(page);
            for (const Json& uids : parts)
                run(raw.db, raw.cache, {kValueQuery, {database::Value(uids.dump())}}, true);
        }
    }
    sqlite3_finalize(page);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ReadPagesOf500_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace store_bench

int main(int argc, char** argv)
{
    // The pull benchmark named here is registered in CollectionPullBench.cpp, which has no main of
    // its own and is linked into this program.
    return pellum::bench::runWithRatios(argc, argv, {}, {{"BM_PullIntoEmptyStore", 2}});
}
