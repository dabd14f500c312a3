// The autopilot's derived state over 2,000 running-or-recent runs plus 10,000 ended ones:
// one rebuild of the status card and the pill (status line, subtitle, action, progress, the
// pill's progress and the time left) while another device runs the autopilot, against sorting the same 12,000 runs once per rebuild
// (the baseline: each rebuild reads the history newest first). The ratio is printed after
// the runs, and the memory the estimators keep once the runs that had one have ended.

#include "bench/support/BenchSupport.h"
#include "features/autopilot/state/AutopilotActivity.h"
#include "services/extraction/models/ExtractionRunMake.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using namespace pellum;
using namespace std::chrono_literals;
using extraction::ExtractionRunPtr;

// Feeds the autopilot's activity object from one shared world of 12,000 runs through in-memory
// ports and times what it derives. The world has its own clock, read by the runs, the agent and
// the activity alike, so run ages do not depend on the day of the run and move when a benchmark
// moves them. Because the world is shared, a benchmark that changes the clock or a status puts it
// back before it returns. The baseline sorts a copy of the runs, and a single pass over the recent
// ones counts estimators before and after they end.
constexpr int kRecent = 2000;
constexpr int kEnded = 10000;

utils::Instant base()
{
    using namespace std::chrono;
    return utils::Instant(sys_days(year(2026) / March / 10) + hours(12));
}

struct World
{
    utils::Instant now = base();
    std::vector<ExtractionRunPtr> runs;
    std::optional<extraction::ExtractionAgent> agent;
    //! Idle here: the runs are another device's, so each answer scans the history.
    extraction::ExtractionSchedulerStatus status;

    World()
    {
        // Reads now through this, as the ports do, so a world must keep its address; the static
        // one in world() does.
        const extraction::WallClock clock = [this] { return now; };
        for (int i = 0; i < kRecent + kEnded; ++i) {
            extraction::ExtractionRunMake make;
            make.organisation = QStringLiteral("org-1");
            make.uid = QStringLiteral("run-%1").arg(i);
            make.triggerSource = extraction::ExtractionTrigger::scheduled;
            make.createdByUid = QStringLiteral("me");
            make.device = QStringLiteral("DEV2");
            // Each run starts a minute before the previous one, so index 0 is the newest. Run 1000
            // began 1,000 minutes ago but has a heartbeat 100 seconds old, since the remainder of
            // 900 keeps heartbeats under 15 minutes. Ended runs have none.
            make.startedAt = now - std::chrono::minutes(i);
            make.heartbeatAt = i < kRecent ? std::optional<utils::Instant>(now - std::chrono::seconds(i % 900)) : std::nullopt;
            make.status = i < kRecent ? extraction::ExtractionRunStatus::running : extraction::ExtractionRunStatus::done;
            make.chunksPlanned = 10;
            make.chunksDone = i % 10;
            make.progress = {{"planned", {{"messages", 100}}}, {"remaining", {{"messages", 40}, {"chunks", 4}}}};
            runs.push_back(std::make_shared<extraction::ExtractionRun>(std::move(make), clock));
        }
        extraction::ExtractionAgent::Make make;
        make.enabled = true;
        extraction::ExtractionWatch::Make watch;
        watch.collection = QStringLiteral("c1");
        make.collections.emplace_back(std::move(watch));
        agent.emplace(QStringLiteral("org-1"), QStringLiteral("me"), std::move(make), clock);
    }

    autopilot::AutopilotActivityPorts ports()
    {
        autopilot::AutopilotActivityPorts p;
        p.schedulerStatus = [this] { return status; };
        p.resumptionRun = [] { return std::optional<QString>(); };
        // Returns a copy of the vector, but its pointers lead to the same runs, so a status set
        // through world().runs shows in each copy.
        p.runs = [this] { return runs; };
        p.run = [this](const QString& uid) -> ExtractionRunPtr {
            // Dropping the first four characters of run-42 leaves index 42, which fits because the
            // runs were appended in order. An index outside the vector gives null.
            const int index = uid.mid(4).toInt();
            return index >= 0 && index < int(runs.size()) ? runs[index] : nullptr;
        };
        p.agent = [this] { return agent; };
        // Differs from the runs' DEV2, while me matches their creator: they are the user's own
        // runs on another device.
        p.thisDevice = [] { return std::optional<QString>(QStringLiteral("DEV1")); };
        p.me = [] { return std::optional<QString>(QStringLiteral("me")); };
        p.online = [] { return true; };
        p.chatsConnected = [] { return true; };
        p.chatsConnectedAt = [] { return std::optional<utils::Instant>(); };
        p.collections = [] { return std::vector<QString>{QStringLiteral("c1")}; };
        p.sync = [] { return Future<bool>::ready(false); };
        p.stopScheduler = [](QString) {};
        p.requestStop = [](QString) { return Future<void>::ready(); };
        p.watch = [](std::function<void()>) { return std::function<void()>([] {}); };
        p.text = [](QString key, QStringList) { return key; };
        p.plural = [](QString key, int) { return key; };
        p.now = [this] { return now; };
        return p;
    }
};

World& world()
{
    static World w;
    return w;
}

//! What one rebuild of the card and the pill reads.
void rebuild(autopilot::AutopilotActivity& activity)
{
    benchmark::DoNotOptimize(activity.statusText());
    const bool running = activity.isRunning();
    // The current run is asked for only while something runs. Without one, progressOf gets a null
    // pointer and the time left, which needs a run, is skipped.
    const ExtractionRunPtr run = running ? activity.currentRun() : nullptr;
    benchmark::DoNotOptimize(activity.progressOf(run.get()));
    benchmark::DoNotOptimize(activity.isAnyOn());
    if (run)
        benchmark::DoNotOptimize(activity.timeLeftText(*run));
}

void BM_CardAndPillRebuild(benchmark::State& state)
{
    autopilot::AutopilotActivity activity(world().ports());
    for (auto _ : state) {
        rebuild(activity);
        world().now += 1s;
    }
    // The library may call this function several times while it settles on an iteration count. The
    // reset gives each call, and the benchmarks after it, the same run ages.
    world().now = base();
}

void BM_SortRunsOnce(benchmark::State& state)
{
    for (auto _ : state) {
        // A fresh copy per iteration leaves the shared order alone; copying the 12,000 pointers is
        // part of the timed work.
        std::vector<ExtractionRunPtr> runs = world().runs;
        std::sort(runs.begin(), runs.end(),
                  [](const ExtractionRunPtr& a, const ExtractionRunPtr& b) { return a->startedAt() > b->startedAt(); });
        benchmark::DoNotOptimize(runs.data());
    }
}

//! The estimators left after every recent run had one and then ended.
void BM_EstimatorsAfterRunsEnded(benchmark::State& state)
{
    for (auto _ : state) {
        autopilot::AutopilotActivity activity(world().ports());
        for (int i = 0; i < kRecent; ++i)
            activity.timeLeftText(*world().runs[i]);
        state.counters["estimators_while_running"] = double(activity.estimatorCount());
        // The runs end before forgetEndedRuns is called, so the second count shows what that call
        // leaves behind.
        for (int i = 0; i < kRecent; ++i)
            world().runs[i]->setStatus(extraction::ExtractionRunStatus::done);
        activity.forgetEndedRuns();
        state.counters["estimators_after_end"] = double(activity.estimatorCount());
        // Back to running, since the other benchmarks read the same runs.
        for (int i = 0; i < kRecent; ++i)
            world().runs[i]->setStatus(extraction::ExtractionRunStatus::running);
    }
    state.counters["peak_resident_mb"] = bench::peakResidentMB();
}

// Without a fixed count the reported name is just BM_CardAndPillRebuild/real_time, the form main
// uses for the ratio.
BENCHMARK(BM_CardAndPillRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortRunsOnce)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EstimatorsAfterRunsEnded)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithTimes(
        argc, argv, {{"BM_CardAndPillRebuild/real_time", "BM_SortRunsOnce/real_time", "card and pill rebuild / one sort"}});
}
