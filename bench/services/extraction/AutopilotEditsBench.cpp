// The autopilot's watch edits over 5,000 visible chats (2,500 groups, 2,500 direct): the
// chats of an "all except 1,000" watch, picking 2,000 of them, and switching a watch from
// groups to all, each against building one hashed set of the 5,000 chats (the baseline:
// an edit that tests membership through hashed sets costs a few such sets). Ratios printed.

#include "bench/support/BenchSupport.h"
#include "services/extraction/models/AutopilotEdits.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QSet>

namespace {

using namespace pellum;
using namespace pellum::extraction;

constexpr int kEach = 2500;

// The shared input for all the edits. The constructor fills both room lists first, since the picks
// and exclusions are copied out of them by index.
struct Chats
{
    AutopilotEdits::Rooms direct;
    AutopilotEdits::Rooms groups;
    AutopilotEdits::Rooms picks;
    QStringList excluded;

    Chats()
    {
        for (int i = 0; i < kEach; ++i) {
            direct.push_back(QStringLiteral("!d%1:x").arg(i));
            groups.push_back(QStringLiteral("!g%1:x").arg(i));
        }
        // Odd numbers take a direct chat and even ones a group: !g0, !d1, !g2, !d3 and so on. That
        // gives 1,000 of each kind, interleaved, and the highest index, 1,999, stays below kEach.
        for (int i = 0; i < 2000; ++i)
            picks.push_back(i % 2 ? direct[i] : groups[i]);
        // Takes every second group from 0 to 1,998, so excluded and kept chats alternate through
        // that range. Of the 5,000 chats, 4,000 are not excluded.
        for (int i = 0; i < 1000; ++i)
            excluded << groups[i * 2];
    }
};

const Chats& chats()
{
    static const Chats c;
    return c;
}

const WallClock kClock = [] { return utils::nowInstant(); };

// Makes an enabled agent with a single watch, on collection "c1". The benchmarks look up that same
// id, so it has to match in both places.
ExtractionAgent agentWith(ExtractionWatchRule rule, QStringList rooms)
{
    ExtractionWatch::Make watch;
    watch.collection = QStringLiteral("c1");
    watch.rule = rule;
    watch.roomIds = std::move(rooms);
    ExtractionAgent::Make make;
    make.enabled = true;
    make.collections.emplace_back(std::move(watch));
    return ExtractionAgent(QStringLiteral("org-1"), QStringLiteral("me"), std::move(make), kClock);
}

void BM_ChatsForExcept(benchmark::State& state)
{
    // The agent is built outside the loop, so only the edit is timed. Dereferencing watchFor below
    // relies on agentWith having added a watch for "c1".
    const ExtractionAgent agent = agentWith(ExtractionWatchRule::except, chats().excluded);
    for (auto _ : state)
        benchmark::DoNotOptimize(AutopilotEdits::chatsFor(*agent.watchFor(QStringLiteral("c1")), chats().direct, chats().groups));
}

void BM_WithPicks(benchmark::State& state)
{
    // The watch starts with no picks. The agent is const and each result is discarded, so every
    // iteration applies all 2,000 picks to the same starting state.
    const ExtractionAgent agent = agentWith(ExtractionWatchRule::selected, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(AutopilotEdits::withPicks(agent, QStringLiteral("c1"), chats().direct, chats().groups,
                                                           chats().picks, ExtractionWatchRule::selected, kClock));
}

void BM_WithRule(benchmark::State& state)
{
    const ExtractionAgent agent = agentWith(ExtractionWatchRule::groups, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(AutopilotEdits::withRule(agent, QStringLiteral("c1"), ExtractionWatchRule::all,
                                                          chats().direct, chats().groups, kClock));
}

// The yardstick for the ratios. Group and direct ids have different prefixes, so the set ends with
// 5,000 distinct entries, and it is rebuilt from nothing in each iteration.
void BM_OneHashedSet(benchmark::State& state)
{
    for (auto _ : state) {
        QSet<QString> set(chats().groups.begin(), chats().groups.end());
        for (const QString& room : chats().direct)
            set.insert(room);
        benchmark::DoNotOptimize(set.size());
    }
}

BENCHMARK(BM_ChatsForExcept)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WithPicks)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WithRule)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OneHashedSet)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    std::vector<bench::TimesRatio> ratios;
    // Each of the three edits is divided by the same hashed set time. The "/real_time" suffix
    // comes from UseRealTime and is part of the name to look up.
    for (const char* name : {"BM_ChatsForExcept", "BM_WithPicks", "BM_WithRule"})
        ratios.push_back({std::string(name) + "/real_time", "BM_OneHashedSet/real_time", name});
    return bench::runWithTimes(argc, argv, ratios);
}
