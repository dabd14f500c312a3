// Throughput of the async primitives: awaiting complete and pending futures, and a
// round through the sequential lock.
#include "core/async/Future.h"
#include "core/async/Scheduler.h"
#include "core/async/SequentialLock.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

using namespace pellum;

namespace {

Future<int> addOne(Future<int> f)
{
    co_return (co_await f) + 1;
}

void BM_AwaitCompletedFuture(benchmark::State& state)
{
    auto ready = Future<int>::ready(1);
    for (auto _ : state) {
        auto r = addOne(ready);
        benchmark::DoNotOptimize(r.result());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AwaitCompletedFuture);

void BM_AwaitPendingFuture(benchmark::State& state)
{
    for (auto _ : state) {
        Completer<int> c;
        auto r = addOne(c.future());
        c.complete(1);
        async::Scheduler::drain();
        benchmark::DoNotOptimize(r.result());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AwaitPendingFuture);

void BM_SequentialLockRound(benchmark::State& state)
{
    SequentialLock<int> lock;
    for (auto _ : state) {
        Completer<int> c;
        auto r = lock.run([&c] { return c.future(); });
        c.complete(1);
        async::Scheduler::drain();
        benchmark::DoNotOptimize(r.result());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SequentialLockRound);

} // namespace

int main(int argc, char** argv)
{
    // No application object: the scheduler is drained by hand, so the numbers measure
    // the primitives and not the event loop.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
