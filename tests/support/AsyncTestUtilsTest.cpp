// The waits of the tests' own loops: they sleep while nothing comes, and end when
// something does.
#include "tests/support/AsyncTestUtils.h"

#include "core/async/Scheduler.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

namespace pellum::test {
namespace {

std::chrono::milliseconds threadCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::milliseconds(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

TEST(WaitForEventsTest, AWaitForAFutureOfAnotherThreadSleepsInsteadOfSpinning)
{
    Completer<int> completer;
    Future<int> future = completer.future();
    std::thread worker([&completer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        async::Scheduler::post([&completer] { completer.complete(7); });
    });
    const auto cpuBefore = threadCpuTime();
    QElapsedTimer wall;
    wall.start();
    const int value = await(future, std::chrono::seconds(10));
    const auto cpu = threadCpuTime() - cpuBefore;
    worker.join();
    EXPECT_EQ(value, 7);
    EXPECT_GE(wall.elapsed(), 290);
    // A loop that spins spends about the whole 300 ms on the processor.
    EXPECT_LT(cpu.count(), 100) << "the waiting thread kept the processor busy";
}

TEST(WaitForEventsTest, EndsWhenAnEventComesAndAtItsLimitWhenNoneDoes)
{
    // What the tests before left queued (the last resumption of a completed future, say)
    // is handled first: the wait below is to find nothing.
    settle();
    QElapsedTimer wall;
    wall.start();
    waitForEvents(std::chrono::milliseconds(80));
    EXPECT_GE(wall.elapsed(), 75) << "nothing was queued, so the wait lasts its limit";

    std::atomic<bool> ran = false;
    std::thread poster([&ran] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        async::Scheduler::post([&ran] { ran = true; });
    });
    wall.restart();
    while (!ran && wall.elapsed() < 5000)
        waitForEvents(std::chrono::seconds(5));
    poster.join();
    EXPECT_TRUE(ran);
    EXPECT_LT(wall.elapsed(), 2000) << "the posted resumption woke the wait";
}

} // namespace
} // namespace pellum::test
