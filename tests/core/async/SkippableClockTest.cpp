#include "core/async/Clock.h"

#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pellum;
using namespace std::chrono_literals;

TEST(SkippableClock, SkipFiresDueTimersInOrderAndNoneEarly)
{
    async::SkippableClock clock;
    std::vector<std::string> fired;
    async::Clock::schedule(30min, [&] { fired.push_back("30 min"); });
    async::Clock::schedule(10min, [&] {
        fired.push_back("10 min");
        // Scheduled while the skip runs: it counts from the 10 minutes and falls due
        // within the skip.
        async::Clock::schedule(5min, [&] { fired.push_back("15 min"); });
    });
    async::Clock::schedule(20min, [&] { fired.push_back("20 min"); });
    async::Clock::schedule(10min, [&] { fired.push_back("10 min, second"); });
    EXPECT_EQ(clock.pendingTimers(), 4u);

    clock.skip(20min);
    EXPECT_EQ(fired, (std::vector<std::string>{"10 min", "10 min, second", "15 min", "20 min"}));
    clock.skip(9min + 59s);
    EXPECT_EQ(fired.size(), 4u);
    EXPECT_EQ(clock.pendingTimers(), 1u);
    clock.skip(1s);
    EXPECT_EQ(fired.back(), "30 min");
    EXPECT_EQ(clock.pendingTimers(), 0u);
    // Each skip reaches its target from the moment it was asked, so the time spent in the
    // callbacks since counts as real time, not as skipped.
    EXPECT_LE(clock.skipped(), 30min);
    EXPECT_GT(clock.skipped(), 30min - 1s);
}

TEST(SkippableClock, TimeStillPassesAndNowCountsTheSkip)
{
    async::SkippableClock clock;
    const async::Clock::Duration start = async::Clock::now();
    bool soon = false;
    bool later = false;
    async::Clock::schedule(20ms, [&] { soon = true; });
    async::Clock::schedule(1h, [&] { later = true; });
    EXPECT_TRUE(test::spinUntil([&] { return soon; }));
    EXPECT_FALSE(later);
    EXPECT_EQ(clock.skipped(), 0ms);

    clock.skip(1min);
    EXPECT_FALSE(later);
    EXPECT_GE(async::Clock::now() - start, 1min);
    EXPECT_GT(clock.skipped(), 1min - 1s);
    EXPECT_LE(clock.skipped(), 1min);
    // The rest of the hour is left to wait: after a skip, the timer that stands for it
    // counts the time left.
    clock.skip(59min);
    EXPECT_TRUE(later);
}
