// Mapping 500 stored rows of 20 fields each back to their schema fields with 50 cached
// collections: through the field index the collection service keeps, through a walk of
// the cached collections, and, as the baseline of the same run, reading those rows from
// bare SQLite.

#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/service/FieldIndex.h"
#include "services/database/AppDatabaseHooks.h"
#include "services/database/Row.h"
#include "services/database/Session.h"
#include "services/database/Value.h"

#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>

using namespace pellum;
using namespace pellum::collection;

namespace find_field_bench {

constexpr int kCollections = 50;
constexpr int kFields = 20;
constexpr int kRows = 500;

QString fieldUid(int collection, int field)
{
    return QStringLiteral("c%1-f%2").arg(collection).arg(field);
}

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<database::Session> db;
    std::vector<Collection> collections;
    FieldIndex index;

    Fixture()
    {
        for (int c = 0; c < kCollections; ++c) {
            FieldKeyCache keys;
            Json json = Json::object();
            json["uid"] = QStringLiteral("c%1").arg(c).toStdString();
            json["organisation"] = "o";
            json["prefix"] = "C";
            json["name"] = "Collection";
            json["description"] = "";
            json["created_at"] = "2024-05-01T07:30:00Z";
            Json fields = Json::array();
            for (int f = 0; f < kFields; ++f)
                fields.push_back({{"uid", fieldUid(c, f).toStdString()}, {"collection", json["uid"]}, {"index", f},
                                  {"name", "field " + std::to_string(f)}, {"type", "text"}, {"config", Json::object()},
                                  {"created_at", "2024-05-01T07:30:00Z"}});
            json["config"] = {{"fields", fields}};
            collections.push_back(Collection::fromJson(json));
        }
        index = FieldIndex(collections);
        db = database::Session::open((dir.path() + QStringLiteral("/app.sqlite")).toStdString());
        database::AppDatabaseHooks hooks;
        db->transaction([&](database::Session& s) { hooks.onCreate(s); });
        db->transaction([&](database::Session& s) {
            for (int r = 0; r < kRows; ++r) {
                const int c = r % kCollections;
                for (int f = 0; f < kFields; ++f)
                    s.execute("INSERT INTO collection_record_field_values (entity, field, string, created_at) "
                              "VALUES (?, ?, ?, 0)",
                              {database::Value(QStringLiteral("r%1").arg(r)), database::Value(fieldUid(c, f)),
                               database::Value(QStringLiteral("value %1").arg(f))});
            }
        });
    }

    database::Rows rows() { return db->select("SELECT entity, field, string FROM collection_record_field_values"); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

template<typename Lookup>
void mapRows(benchmark::State& state, Lookup lookup)
{
    Fixture& f = fixture();
    const database::Rows rows = f.rows();
    std::vector<QString> uids;
    for (const database::Row& row : rows)
        uids.push_back(row.at(1).toQString());
    std::size_t found = 0;
    for (auto _ : state) {
        for (const QString& uid : uids)
            found += lookup(f, uid) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.counters["values"] = double(uids.size());
}

void BM_FindFieldThroughIndex(benchmark::State& state)
{
    mapRows(state, [](Fixture& f, const QString& uid) { return f.index.find(uid); });
}
BENCHMARK(BM_FindFieldThroughIndex)->Unit(benchmark::kMicrosecond);

void BM_FindFieldThroughScan(benchmark::State& state)
{
    mapRows(state, [](Fixture& f, const QString& uid) { return FieldIndex::scan(f.collections, uid); });
}
BENCHMARK(BM_FindFieldThroughScan)->Unit(benchmark::kMicrosecond);

//! Baseline: reading the same 10,000 value rows from bare SQLite.
void BM_ReadValueRowsBaseline(benchmark::State& state)
{
    Fixture& f = fixture();
    std::size_t read = 0;
    for (auto _ : state) {
        read = f.rows().size();
        benchmark::DoNotOptimize(read);
    }
    state.counters["values"] = double(read);
}
BENCHMARK(BM_ReadValueRowsBaseline)->Unit(benchmark::kMicrosecond);

} // namespace find_field_bench

BENCHMARK_MAIN();
