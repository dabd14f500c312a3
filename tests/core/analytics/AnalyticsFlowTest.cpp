// A multi-step flow's analytics on the fake clock: started with its entry point, each new
// step once, nothing after it ended, and the cancellation with its last step and duration.
#include "core/analytics/AnalyticsFlow.h"
#include "core/async/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

namespace pellum::test {
namespace {

using analytics::AnalyticsFlow;
using Event = std::pair<std::string, AnalyticsFlow::Properties>;

TEST(AnalyticsFlowTest, StepsAreReportedOnceEachAndACancelCarriesTheLastStepAndTheDuration)
{
    // The fake clock is installed before the flow is built, because the flow's duration is
    // measured from its construction.
    async::FakeClock clock;
    std::vector<Event> events;
    // The constructor itself reports flow_started and adds the extra properties to it. The
    // callback writes into events, which is declared earlier and so outlives the flow.
    AnalyticsFlow flow([&](const std::string& event, const AnalyticsFlow::Properties& p) { events.emplace_back(event, p); },
                       "autopilot_get_started", "autopilot_tab", {{"surface", "page"}});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (Event{"flow_started", {{"flow", "autopilot_get_started"}, {"entry_point", "autopilot_tab"},
                                                 {"surface", "page"}}}));
    flow.stepViewed("schedule");
    // The repeated step is dropped, leaving the start, schedule and collections: 3 events.
    flow.stepViewed("schedule");
    flow.stepViewed("collections");
    ASSERT_EQ(events.size(), 3u) << "a step the same as the last is not reported again";
    EXPECT_EQ(events[2], (Event{"flow_step_viewed", {{"flow", "autopilot_get_started"}, {"step", "collections"}}}));
    // No real time passes. The 4250 ms reappear as the text "4250" in duration_ms.
    clock.advance(std::chrono::milliseconds(4250));
    flow.cancel({{"reason", "dismissed"}});
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[3], (Event{"flow_cancelled", {{"flow", "autopilot_get_started"}, {"step", "collections"},
                                                   {"duration_ms", "4250"}, {"reason", "dismissed"}}}));
    // The first cancel ended the flow, so a second cancel and a late step are ignored and the
    // total stays 4.
    flow.cancel();
    flow.stepViewed("again");
    EXPECT_EQ(events.size(), 4u) << "nothing after the end";
}

// Completing ends the flow without an event of its own, so the cancel that follows is ignored and
// only flow_started remains.
TEST(AnalyticsFlowTest, ACompletedFlowReportsNoCancellation)
{
    async::FakeClock clock;
    std::vector<Event> events;
    AnalyticsFlow flow([&](const std::string& event, const AnalyticsFlow::Properties& p) { events.emplace_back(event, p); },
                       "autopilot_setup", "collection_card");
    flow.complete();
    flow.cancel();
    EXPECT_TRUE(flow.hasEnded());
    EXPECT_EQ(events.size(), 1u);
}

} // namespace
} // namespace pellum::test
