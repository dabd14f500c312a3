#include "services/dorvik/models/DorvikLlmUsageDetails.h"

#include <benchmark/benchmark.h>

#include <unordered_set>

using pellum::dorvik::DorvikLlmUsageDetails;

// One usage record per model call is kept per run; a set of a few thousand is the most a
// long session builds.
static void BM_UsageDetailsInSet(benchmark::State& state)
{
    for (auto _ : state) {
        std::unordered_set<DorvikLlmUsageDetails> seen;
        for (std::int64_t i = 0; i < state.range(0); ++i) {
            DorvikLlmUsageDetails usage;
            usage.inputTokens = i;
            usage.totalTokens = i * 2;
            seen.insert(usage);
        }
        benchmark::DoNotOptimize(seen.size());
    }
}
BENCHMARK(BM_UsageDetailsInSet)->Arg(1000);

BENCHMARK_MAIN();
