// Round trips through the core link to the stand-in core: a synchronous call, an
// asynchronous call, and a write turn taken and given back.
#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "core/async/Scheduler.h"

#include <benchmark/benchmark.h>

using namespace pellum;

namespace {

corelink::NativeCoreApi& api()
{
    static corelink::NativeCore core;
    static bool loaded = [] {
        auto f = core.init();
        f.result();
        return true;
    }();
    (void)loaded;
    return core.api();
}

//! No event loop here: replies are queued by the core's thread and drained by hand.
template<typename T>
void waitFor(const Future<T>& f)
{
    while (!f.isReady())
        async::Scheduler::drain();
}

void BM_SyncCallRoundTrip(benchmark::State& state)
{
    auto& core = api();
    for (auto _ : state)
        benchmark::DoNotOptimize(core.version());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SyncCallRoundTrip);

void BM_AsyncCallRoundTrip(benchmark::State& state)
{
    auto& core = api();
    for (auto _ : state) {
        auto f = core.setActiveRoom(std::string("!room:hs"));
        waitFor(f);
        f.result();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AsyncCallRoundTrip);

void BM_WriteTurnAcquireRelease(benchmark::State& state)
{
    auto& core = api();
    for (auto _ : state) {
        auto ticket = core.dbWriteQueueAcquire();
        waitFor(ticket);
        core.dbWriteQueueRelease(ticket.result());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteTurnAcquireRelease);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
