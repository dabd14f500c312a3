// The record queries on the 10,000 records of the store benchmarks, each against the
// same statements replayed on a bare SQLite handle: the search index rewritten for a page
// of 500 changed records, a page with five field filters and a search term, and the
// records drafted from 500 chat messages. The ratios are printed after the runs.

#include "bench/services/collection/StoreBenchFixture.h"
#include "services/collection/models/FieldFilter.h"

#include <QtCore/QStringList>

namespace record_queries_bench {

using namespace pellum;
using namespace pellum::collection;
namespace sb = store_bench;

constexpr int kChanged = 500;
constexpr int kEvents = 500;

//! The store with chat links on every record (20 rooms) and its search index built;
//! rebuilt when another benchmark has rewritten the records.
void ensureQueryStore()
{
    auto& connection = sb::fixture().service->database().connection();
    const database::Rows linked = sb::wait(connection.select("SELECT count(*) FROM collection_records WHERE chats <> '[]'"));
    if (linked.front().at(0).toInt() == sb::kRecords)
        return;
    sb::fixture().clearRecords();
    sb::writeAllThroughTheStore();
    sb::wait(connection.execute(
        "UPDATE collection_records SET chats = json_array(json_object('room_id', '!room-' || (rowid % 20), 'event_id', "
        "'$ev-' || rowid, 'team_member_uid', 'u1', 'created_at', '2024-01-01T00:00:00.000Z', 'updated_at', NULL))"));
    QSet<QString> all;
    for (const Record& r : sb::fixture().records)
        all.insert(r.uid());
    sb::wait(bench::benchCollections().objects.local().records().reindexSearch(all));
}

QStringList changedUids()
{
    QStringList out;
    for (int i = 0; i < kChanged; ++i)
        out.append(sb::fixture().records[std::size_t(i * (sb::kRecords / kChanged))].uid());
    return out;
}

EntityQuery fiveFilters()
{
    const auto& f = sb::fixture().fields;
    EntityQuery q;
    q.organisation = "org-1";
    q.entityTypeUids = {"c1"};
    q.fieldFilters = {
        std::make_shared<TextFieldFilter>(filterCommon(f[0]), std::nullopt, QStringLiteral("order")),
        std::make_shared<NumberFieldFilter>(filterCommon(f[1]), std::nullopt, 100.0, 800.0),
        std::make_shared<SelectFieldFilter>(filterCommon(f[2]), std::nullopt, QStringList{"o-1", "o-2", "o-3"}),
        std::make_shared<MultiSelectFieldFilter>(filterCommon(f[3]), QStringList{"t-1", "t-2"}, std::nullopt),
        std::make_shared<DateFieldFilter>(filterCommon(f[4]), utils::Instant(std::chrono::seconds(1700000000)),
                                          utils::Instant(std::chrono::seconds(1700009000))),
    };
    q.textQuery = QStringLiteral("12");
    q.sort = EntitySort::numberDesc;
    q.limit = 25;
    return q;
}

QStringList eventIds()
{
    QStringList out;
    for (int i = 1; i <= kEvents; ++i)
        out.append(QStringLiteral("$ev-%1").arg(i * 7));
    return out;
}

using sb::replayBare;
using sb::statementsOf;

void reindexChanged()
{
    const QStringList uids = changedUids();
    sb::wait(bench::benchCollections().objects.local().records().reindexSearch(QSet<QString>(uids.begin(), uids.end())));
}

void BM_ReindexSearch500(benchmark::State& state)
{
    ensureQueryStore();
    for (auto _ : state)
        reindexChanged();
    state.SetItemsProcessed(state.iterations() * kChanged);
}
BENCHMARK(BM_ReindexSearch500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_ReindexSearch500_RawSqlite(benchmark::State& state)
{
    ensureQueryStore();
    replayBare(state, statementsOf(reindexChanged), true);
    state.SetItemsProcessed(state.iterations() * kChanged);
}
BENCHMARK(BM_ReindexSearch500_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void pageWithFiveFilters()
{
    benchmark::DoNotOptimize(sb::wait(bench::benchCollections().objects.local().records().getEntities(fiveFilters())));
}

void BM_PageFiveFiltersAndText(benchmark::State& state)
{
    ensureQueryStore();
    for (auto _ : state)
        pageWithFiveFilters();
}
BENCHMARK(BM_PageFiveFiltersAndText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_PageFiveFiltersAndText_RawSqlite(benchmark::State& state)
{
    ensureQueryStore();
    const auto statements = statementsOf(pageWithFiveFilters);
    if (statements.size() < 2) {
        state.SkipWithError("the page matched nothing");
        return;
    }
    replayBare(state, statements, false);
}
BENCHMARK(BM_PageFiveFiltersAndText_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void linkedToEvents()
{
    benchmark::DoNotOptimize(sb::wait(bench::benchCollections().objects.local().records().linkedToEvents(
        "c1", eventIds(), "org-1", "!room-7", ReviewScope::reviewedOnly())));
}

void BM_LinkedToEvents500(benchmark::State& state)
{
    ensureQueryStore();
    for (auto _ : state)
        linkedToEvents();
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_LinkedToEvents500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_LinkedToEvents500_RawSqlite(benchmark::State& state)
{
    ensureQueryStore();
    replayBare(state, statementsOf(linkedToEvents), false);
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_LinkedToEvents500_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace record_queries_bench
