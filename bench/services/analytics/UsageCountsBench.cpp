// The usage counters on the UI thread: a million `count` calls, half of them plain and half
// with distinct ids (2,000 ids cycling, so the set sits at its cap of 1,000), against the
// floor of a plain hash-map increment of the same keys; and the save of seven days held at
// every cap (every key counted, every id set full, 200 samples per timing, 200 periods),
// against the floor of writing the same JSON object with QJsonDocument.
#include "bench/support/BenchSupport.h"
#include "services/analytics/models/UsageCounts.h"
#include "services/analytics/service/ChatUsageService.h"
#include "services/analytics/service/UsageDay.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDate>
#include <QtCore/QJsonDocument>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

using namespace pellum;

namespace {

constexpr int kCalls = 1'000'000;
// Must be at least kDistinctCap, since fullWeek() takes that many ids from the front of this list.
// With 500,000 distinct calls, each id comes round 250 times.
constexpr int kIds = 2'000;

// Holds nothing: reads find no saved usage, writes are dropped and the once-only reports count as
// made, so the counting runs carry no cost of a real settings store.
class BenchSettings final : public analytics::UsageSettings
{
public:
    bool isInitialized() override { return true; }
    Future<void> initialize() override { return Future<void>::ready(); }
    std::optional<QString> chatUsage() override { return std::nullopt; }
    void setChatUsage(std::optional<QString>) override {}
    bool chatFirstOpenedReported() override { return true; }
    void markChatFirstOpenedReported() override {}
    bool chatFirstMessageSentReported() override { return true; }
    void markChatFirstMessageSentReported() override {}
    std::optional<QString> collectionsReportedDay() override { return std::nullopt; }
    void setCollectionsReportedDay(QString) override {}
    std::optional<QString> chatActivityReportedDay() override { return std::nullopt; }
    void setChatActivityReportedDay(QString) override {}
};

const std::vector<QString>& ids()
{
    static const std::vector<QString> all = [] {
        std::vector<QString> out;
        for (int i = 0; i < kIds; ++i)
            out.push_back(QStringLiteral("!room%1:example.org").arg(i));
        return out;
    }();
    return all;
}

analytics::ChatUsageService& service()
{
    // Held by a pointer that is not deleted, so no destructor runs at exit. The first caller
    // builds it, and later runs go on with the same service and whatever it has counted.
    static analytics::ChatUsageService* made = [] {
        analytics::ChatUsagePorts p;
        p.settings = std::make_shared<BenchSettings>();
        p.track = [](analytics::AnalyticsEvent, analytics::AnalyticsProperties) { return Future<bool>::ready(true); };
        auto* s = new analytics::ChatUsageService(std::move(p));
        Future<void> starting = s->initialize();
        // Completion may need queued events, so the loop is pumped here; the service is handed out
        // only once it is ready.
        while (!starting.isReady())
            QCoreApplication::processEvents();
        return s;
    }();
    return *made;
}

using Measure = std::function<void()>;

const Measure kCounting = [] {
    analytics::ChatUsageService& s = service();
    const std::vector<QString>& all = ids();
    // Each pass makes one plain and one distinct call, hence the step of 2 for a million calls in
    // all.
    for (int i = 0; i < kCalls; i += 2) {
        s.count(analytics::ChatUsageCount::copy);
        // Halving i gives consecutive ids: i = 0, 2, 4 picks ids 0, 1, 2, and i = 4,000 wraps to
        // id 0. Using i itself would reach only the even ones, half the list.
        s.count(analytics::ChatUsageCount::chatOpenedDistinct, 1, all[std::size_t((i / 2) % kIds)]);
    }
};

// The same keys in the same order go into one map that starts empty on each run and has no cap, so
// it ends with 2,001 entries: the plain key and 2,000 ids.
const Measure kCountingFloor = [] {
    QHash<QString, std::int64_t> counts;
    const QString& plain = analytics::key(analytics::ChatUsageCount::copy);
    const std::vector<QString>& all = ids();
    for (int i = 0; i < kCalls; i += 2) {
        ++counts[plain];
        ++counts[all[std::size_t((i / 2) % kIds)]];
    }
    benchmark::DoNotOptimize(counts);
};

//! Seven days held at every cap.
const analytics::UsageDays& fullWeek()
{
    static const analytics::UsageDays days = [] {
        // One day is filled here and copied under seven dates below, so the days differ in their
        // key only.
        analytics::UsageDay day;
        for (const QString& key : analytics::chatUsageKeys())
            day.count(key, 12345);
        for (const QString& key : analytics::collectionUsageKeys())
            day.count(key, 678);
        for (const char* key : {"chat_opened_distinct_count", "dm_opened_distinct_count", "group_opened_distinct_count",
                                   "chat_messaged_distinct_count", "dm_messaged_distinct_count",
                                   "group_messaged_distinct_count", "unavailable_shown_count", "media_load_failed_count",
                                   "location_unavailable_count", "voice_note_played_count",
                                   "collection_opened_distinct_count", "record_opened_distinct_count"})
            for (int i = 0; i < analytics::UsageDay::kDistinctCap; ++i)
                day.countDistinct(QString::fromLatin1(key), ids()[std::size_t(i)]);
        for (int i = 0; i < analytics::UsageDay::kSampleCap; ++i) {
            day.addSample(QStringLiteral("sent_ms"), 100 + i);
            day.addSample(QStringLiteral("delivered_ms"), 900 + i);
        }
        // Each period lasts 30 seconds and starts a minute after the one before, so no two touch
        // or overlap.
        for (int i = 0; i < analytics::UsageDay::kPeriodCap; ++i)
            day.addPeriod(1'766'000'000'000 + i * 60'000LL, 1'766'000'030'000 + i * 60'000LL);
        for (int hour = 0; hour < 24; ++hour)
            day.addHour(hour);
        day.raiseMaximum(QStringLiteral("auto_resent_max_age_min"), 42);
        day.foregroundMs = 3'600'000;
        day.chatOpenMs = 1'800'000;
        day.failureEvents = 3;
        analytics::UsageDays out;
        // Seven consecutive dates give seven different keys; a repeated one would overwrite a day
        // and shrink the data to save.
        for (int d = 0; d < 7; ++d)
            out[QDate(2026, 12, 1).addDays(d).toString(Qt::ISODate)] = day;
        return out;
    }();
    return days;
}

const Measure kSaving = [] { benchmark::DoNotOptimize(analytics::encodeUsageDays(fullWeek())); };

// The JSON object is built once from the same days. After that first run, only writing it out and
// converting it to QString are timed, not turning each UsageDay into JSON.
const Measure kSavingFloor = [] {
    static const QJsonObject object = [] {
        QJsonObject all;
        for (const auto& [key, day] : fullWeek())
            all.insert(key, day.toJson());
        return all;
    }();
    benchmark::DoNotOptimize(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
};

void run(benchmark::State& state, const Measure& measure)
{
    for (auto _ : state)
        measure();
}

void BM_MillionCounts(benchmark::State& state) { run(state, kCounting); }
void BM_MillionCountsFloor(benchmark::State& state) { run(state, kCountingFloor); }
void BM_SaveSevenFullDays(benchmark::State& state) { run(state, kSaving); }
void BM_SaveSevenFullDaysFloor(benchmark::State& state) { run(state, kSavingFloor); }
// UseRealTime reports wall time and adds /real_time to the benchmark's name, which main() relies
// on.
BENCHMARK(BM_MillionCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MillionCountsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveSevenFullDays)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveSevenFullDaysFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Each entry names the measured benchmark, then its floor, then the label. The names must
    // match the registered ones with their suffix, so renaming a benchmark means changing them
    // here too.
    return pellum::bench::runWithTimes(
        argc, argv,
        {{"BM_MillionCounts/real_time", "BM_MillionCountsFloor/real_time",
          "a million counts, half distinct at the cap / plain hash-map increments"},
         {"BM_SaveSevenFullDays/real_time", "BM_SaveSevenFullDaysFloor/real_time",
          "save of seven days at every cap / QJsonDocument writing the same object"}});
}
