// The core's call thread: due order, and a stop while it waits for a later task.
#include "native/varnel_core/Executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(ExecutorTest, TasksRunByDueTimeThenByArrival)
{
    varnel::Executor executor;
    std::mutex mutex;
    std::string order;
    const auto note = [&](char c) {
        return [&, c] {
            std::lock_guard lock(mutex);
            order += c;
        };
    };
    executor.post(60ms, note('a'));
    executor.post(0ms, note('b'));
    executor.post(0ms, note('c'));
    executor.post(20ms, note('d'));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return order.size() == 4;
    }));
    EXPECT_EQ(order, "bcda");
}

TEST(ExecutorTest, AStopWhileWaitingForALaterTaskDropsItAndAPostStartsAgain)
{
    varnel::Executor executor;
    std::atomic<int> ran = 0;
    // The thread waits for the hour-long task when stop() drops it; the wait then wakes
    // with the entry it waited for gone.
    for (int i = 0; i < 50; ++i) {
        executor.post(1h, [&] { ran += 100; });
        std::this_thread::sleep_for(200us);
        executor.stop();
    }
    executor.post(0ms, [&] { ++ran; });
    ASSERT_TRUE(waitFor([&] { return ran.load() == 1; }));
    executor.stop();
    EXPECT_EQ(ran.load(), 1);
}

} // namespace
