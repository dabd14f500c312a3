// The open collection's state over the 10,000 records of the store benchmarks, each run
// against the same statements replayed on a bare SQLite handle: a page change of 100 rows
// (from setPage until the rows are assigned), the review split of 10,000 selected uids
// (against the review-state lookup alone), one page of 2,000 drafts, and a ten-letter text
// filter typed at 30 ms a key in the compact filter page (from the last key until its rows
// are shown, against one count and page query with the final filter), over those 10,000
// records and over 100,000 (the 10,000 copied nine times, each copy's names numbered apart).
// The ratios are printed after the runs.

#include "bench/features/collection/StoreScopePorts.h"
#include "bench/services/collection/StoreBenchFixture.h"
#include "features/collection/filters/FilterConfigPageState.h"
#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/state/CollectionUsage.h"
#include "services/collection/models/FieldFilter.h"

#include <QtCore/QElapsedTimer>

namespace collection_scope_bench {

using namespace pellum;
using namespace pellum::collection;
namespace sb = store_bench;

constexpr int kPageRows = 100;
constexpr int kDraftPage = 2000;

int storedRecords()
{
    auto& connection = sb::fixture().service->database().connection();
    return sb::wait(connection.select("SELECT count(*) FROM collection_records")).front().at(0).toInt();
}

//! Copy \a copy of the records written through the store, with their values: uids, numbers
//! and references carry the copy, and each name "Order n ..." becomes "Order <copy>-n ...",
//! so that a name filter still finds one record.
void copyRecords(int copy)
{
    auto& connection = sb::fixture().service->database().connection();
    const database::Value nth(static_cast<std::int64_t>(copy));
    const database::Value shift(static_cast<std::int64_t>(copy) * sb::kRecords);
    sb::wait(connection.execute(
        "INSERT INTO collection_records (id, uid, seq_no, reference, organisation, collection, created_at, created_by, "
        "chats, reviewed, local_rev) SELECT id + ?2, uid || '-' || ?1, seq_no + ?2, reference || '-' || ?1, "
        "organisation, collection, created_at + ?2, created_by, chats, reviewed, local_rev FROM collection_records "
        "WHERE length(uid) = 9",
        {nth, shift}));
    sb::wait(connection.execute(
        "INSERT INTO collection_record_field_values (entity, field, string, list, number, unit, currency, bool_value, "
        "date, json, location, created_at, updated_at) SELECT entity || '-' || ?1, field, CASE WHEN string LIKE "
        "'Order %' THEN 'Order ' || ?1 || '-' || substr(string, 7) ELSE string END, list, number, unit, currency, "
        "bool_value, date, json, location, created_at, updated_at FROM collection_record_field_values "
        "WHERE length(entity) = 9",
        {nth}));
}

//! The store written once, numbered newest last, grown by copies to \a records (a multiple
//! of the records written), and, when \a drafts, every record an unreviewed draft of u1.
void ensureStore(bool drafts, int records = sb::kRecords)
{
    auto& connection = sb::fixture().service->database().connection();
    if (storedRecords() != records) {
        sb::wait(connection.execute("DELETE FROM collection_records WHERE length(uid) > 9"));
        if (storedRecords() != sb::kRecords) {
            sb::fixture().clearRecords();
            sb::writeAllThroughTheStore();
            sb::wait(connection.execute("UPDATE collection_records SET seq_no = rowid, id = rowid"));
        }
        for (int copy = 1; copy < records / sb::kRecords; ++copy)
            copyRecords(copy);
    }
    sb::wait(connection.execute(drafts ? "UPDATE collection_records SET reviewed = 0, created_by = 'u1'"
                                       : "UPDATE collection_records SET reviewed = 1, created_by = 'u1'"));
}

//! The counts the scopes' loads have asked the store for: one per load that reached it.
int g_countsAsked = 0;

CollectionScopePorts ports()
{
    CollectionScopePorts p = sb::storeScopePorts();
    p.countEntities = [count = p.countEntities](EntityQuery q) {
        ++g_countsAsked;
        return count(std::move(q));
    };
    return p;
}

std::unique_ptr<CollectionScopeState> openScope(bool ownPendingOnly, int pageSize)
{
    auto state = std::make_unique<CollectionScopeState>(ports());
    CollectionScopeConfig config;
    config.collectionId = "c1";
    config.ownPendingOnly = ownPendingOnly;
    state->open(config);
    sb::wait(state->setPageSize(pageSize));
    sb::wait(state->refreshRecords());
    return state;
}

void BM_PageChange100(benchmark::State& state)
{
    ensureStore(false);
    auto scope = openScope(false, kPageRows);
    int page = 1;
    for (auto _ : state) {
        sb::wait(scope->setPage(page));
        if (scope->rows().size() != std::size_t(kPageRows)) {
            state.SkipWithError("the page is not full");
            break;
        }
        page = page == 1 ? 2 : 1;
    }
}
BENCHMARK(BM_PageChange100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

void BM_PageChange100_RawSqlite(benchmark::State& state)
{
    ensureStore(false);
    auto scope = openScope(false, kPageRows);
    sb::replayBare(state, sb::statementsOf([&] { sb::wait(scope->setPage(3)); }), false);
}
BENCHMARK(BM_PageChange100_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

QStringList everyUid()
{
    QStringList uids;
    for (const Record& r : sb::fixture().records)
        uids << r.uid();
    return uids;
}

void BM_SelectionSplit10000(benchmark::State& state)
{
    ensureStore(false);
    auto scope = openScope(false, 25);
    const QStringList uids = everyUid();
    for (auto _ : state) {
        scope->toggleSelectAll(uids, true);
        while (scope->selectionSplit().reviewed().size() != uids.size())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        scope->clearSelection();
        while (!scope->selectionSplit().isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SelectionSplit10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_SelectionSplit10000_RawSqlite(benchmark::State& state)
{
    ensureStore(false);
    const QStringList uids = everyUid();
    sb::replayBare(state, sb::statementsOf([&] {
                       sb::wait(bench::benchCollections().objects.local().records().reviewStatesOf(uids));
                   }),
                   false);
}
BENCHMARK(BM_SelectionSplit10000_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_DraftPage2000(benchmark::State& state)
{
    ensureStore(true);
    auto scope = openScope(true, kDraftPage);
    for (auto _ : state) {
        sb::wait(scope->refreshRecords(true));
        if (scope->rows().size() != std::size_t(kDraftPage)) {
            state.SkipWithError("the drafts page is not full");
            break;
        }
    }
}
BENCHMARK(BM_DraftPage2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_DraftPage2000_RawSqlite(benchmark::State& state)
{
    ensureStore(true);
    auto scope = openScope(true, kDraftPage);
    sb::replayBare(state, sb::statementsOf([&] { sb::wait(scope->refreshRecords(true)); }), false);
}
BENCHMARK(BM_DraftPage2000_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

constexpr const char* kTypedFilter = "order 1234";
constexpr int kKeyGapMs = 30;

//! Runs the event loop for \a ms: the pause between two keys, while earlier loads run.
void keyGap(int ms)
{
    QElapsedTimer gap;
    gap.start();
    while (gap.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_CompactTextFilterTyped(benchmark::State& state)
{
    ensureStore(false, int(state.range(0)));
    auto scope = openScope(false, 25);
    const QString typed = QString::fromLatin1(kTypedFilter);
    std::int64_t started = 0;
    std::int64_t applied = 0;
    QObject::connect(scope.get(), &CollectionScopeState::rowsChanged, [&applied] { ++applied; });
    for (auto _ : state) {
        state.PauseTiming();
        FilterConfigPageParams params;
        params.field = sb::fixture().fields.front();
        params.compact = true;
        FilterPorts ports;
        ports.text = [](const QString& key) { return key; };
        FilterConfigPageState page(scope.get(), ports, params);
        const quint64 before = applied;
        const int askedBefore = g_countsAsked;
        for (int i = 1; i < typed.size(); ++i) {
            page.setValueText(typed.left(i));
            keyGap(kKeyGapMs);
        }
        state.ResumeTiming();
        page.setValueText(typed);
        const auto shown = [&] {
            const auto& filters = scope->filters();
            return !scope->isLoading() && filters.size() == 1
                   && dynamic_cast<const TextFieldFilter&>(*filters.front()).contains() == typed;
        };
        while (!shown())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        if (scope->totalCount() != 1)
            state.SkipWithError("the final filter does not find its one record");
        started += g_countsAsked - askedBefore;
        state.counters["applied_per_run"] = benchmark::Counter(double(applied - before));
        sb::wait(scope->replaceFilters({}));
        state.ResumeTiming();
    }
    state.counters["loads_started_per_run"] = benchmark::Counter(double(started) / double(state.iterations()));
}
BENCHMARK(BM_CompactTextFilterTyped)->Arg(sb::kRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_CompactTextFilterTyped_RawSqlite(benchmark::State& state)
{
    ensureStore(false, int(state.range(0)));
    auto scope = openScope(false, 25);
    const auto filter = std::make_shared<TextFieldFilter>(filterCommon(sb::fixture().fields.front()), std::nullopt,
                                                          QString::fromLatin1(kTypedFilter));
    sb::replayBare(state, sb::statementsOf([&] { sb::wait(scope->upsertFilter(filter)); }), false);
}
BENCHMARK(BM_CompactTextFilterTyped_RawSqlite)->Arg(sb::kRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
// The same over 100,000 records.
BENCHMARK(BM_CompactTextFilterTyped)->Arg(10 * sb::kRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_CompactTextFilterTyped_RawSqlite)
    ->Arg(10 * sb::kRecords)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

} // namespace collection_scope_bench

int main(int argc, char** argv)
{
    return pellum::bench::runWithRatios(
        argc, argv, {}, {{"BM_PageChange100", 1.5}, {"BM_SelectionSplit10000", 1.5}, {"BM_DraftPage2000", 1.5}});
}
