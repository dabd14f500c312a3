// The device's side of a record pull: 10,000 server rows of 20 values in 20 pages of
// 500, each page resolved, parsed and written with the merge rules in one transaction,
// first into an empty store, then again with nothing changed (no row written), against
// bare SQLite inserts of the same rows. The backend's answer is prepared beforehand, so
// the figures leave out the network; each run takes its own copy of the pages outside
// its timed part and moves each page in, as the pull moves in the page it has read.
//
// The bare inserts leave out the search rows the store keeps for every record it takes
// in: the bare baseline is the floor of the record rows alone, not of the pull. Into an
// empty store the search rows take about two fifths of the pull's time here, most of
// it the full-text index taking in their text.

#include "bench/services/collection/StoreBenchFixture.h"
#include "services/collection/data/repository/CollectionRepository.h"
#include "services/collection/data/repository/RecordResolver.h"

#include <benchmark/benchmark.h>

namespace store_bench {

namespace pull_bench {

//! The records as the backend's page answers them, confirmed (with ids).
std::vector<std::vector<Json>> serverPages()
{
    std::vector<std::vector<Json>> pages(std::size_t(kRecords / kPage));
    const auto& all = fixture().records;
    for (int r = 0; r < kRecords; ++r) {
        const Record& record = all[std::size_t(r)];
        Json row = Json::object();
        row["id"] = r + 1;
        row["seq_no"] = r + 1;
        row["uid"] = record.uid().toStdString();
        row["reference"] = record.data().reference->toStdString();
        row["organisation"] = "org-1";
        row["collection"] = "c1";
        row["created_at"] = utils::isoTimeText(*record.data().createdAt);
        row["reviewed"] = true;
        row["chats"] = Json::array();
        Json values = Json::array();
        for (const FieldValuePtr& value : record.values()) {
            Json v = Json::object();
            v["entity"] = record.uid().toStdString();
            v["field"] = value->fieldUid().toStdString();
            v["created_at"] = utils::isoTimeText(value->createdAt());
            v["value"] = value->toRemoteJson(*fixture().environment);
            values.push_back(std::move(v));
        }
        row["collection_record_field_values"] = std::move(values);
        row["modified_at"] = "2024-03-01T10:00:00.000000+00:00";
        pages[std::size_t(r / kPage)].push_back(std::move(row));
    }
    return pages;
}

const std::vector<std::vector<Json>>& pages()
{
    static const std::vector<std::vector<Json>> built = serverPages();
    return built;
}

CollectionRepository& repository()
{
    collection::CollectionObjects& objects = bench::benchCollections().objects;
    if (!objects.hasRepository()) {
        ServiceRecordResolver::Services services;
        services.hasCollection = [](const QString&) { return true; };
        services.hasOrganisation = [](const QString&) { return true; };
        services.syncOrganisations = [] { return Future<void>::ready(); };
        CollectionRepository::Collaborators collaborators;
        collaborators.resolver = std::make_shared<ServiceRecordResolver>(std::move(services));
        collaborators.currentOrganisation = [] { return std::optional<QString>(QStringLiteral("org-1")); };
        CollectionRepository::Dependencies& repository = bench::benchCollections().repository;
        repository.findField = [](const QString& uid) { return fixture().byUid.at(uid); };
        repository.collaborators = std::move(collaborators);
    }
    return objects.repository();
}

Future<void> applyPage(CollectionRepository* repo, std::vector<Record> records, std::shared_ptr<int> changed)
{
    Future<CollectionRepository::Applied> applying = repo->applyServerRecordsNow(std::move(records), {});
    const CollectionRepository::Applied applied = co_await applying;
    *changed += int(applied.changed.size());
}

//! Every page of \a answered through resolution and the merge, each moved in as the pull
//! moves in the page it read; the number of records changed.
int pullAll(std::vector<std::vector<Json>> answered)
{
    CollectionRepository& repo = repository();
    auto changed = std::make_shared<int>(0);
    for (std::vector<Json>& page : answered) {
        CollectionRepository::Resolved resolved = wait(repo.resolveRows(std::move(page), true, {}, true));
        std::vector<Record> records = std::move(resolved.records);
        CollectionRepository* r = &repo;
        wait(repo.local().records().transaction(
            [r, records, changed](auto&) { return applyPage(r, records, changed); }));
    }
    return *changed;
}

} // namespace pull_bench

void BM_PullIntoEmptyStore(benchmark::State& state)
{
    fixture();
    pull_bench::pages();
    for (auto _ : state) {
        state.PauseTiming();
        fixture().clearRecords();
        std::vector<std::vector<Json>> answered = pull_bench::pages();
        state.ResumeTiming();
        if (pull_bench::pullAll(std::move(answered)) != kRecords) {
            state.SkipWithError("the pull did not store every record");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PullIntoEmptyStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PullUnchanged(benchmark::State& state)
{
    fixture();
    pull_bench::pages();
    fixture().clearRecords();
    pull_bench::pullAll(pull_bench::pages());
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<Json>> answered = pull_bench::pages();
        state.ResumeTiming();
        if (pull_bench::pullAll(std::move(answered)) != 0) {
            state.SkipWithError("a pull of unchanged rows wrote rows");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PullUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same rows inserted on a bare handle (the store benchmark's bare writer): the twin
// of both pulls.
void BM_WritePagesOf500_RawSqlite(benchmark::State& state);

void BM_PullIntoEmptyStore_RawSqlite(benchmark::State& state)
{
    BM_WritePagesOf500_RawSqlite(state);
}
BENCHMARK(BM_PullIntoEmptyStore_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PullUnchanged_RawSqlite(benchmark::State& state)
{
    BM_PullIntoEmptyStore_RawSqlite(state);
}
BENCHMARK(BM_PullUnchanged_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace store_bench
