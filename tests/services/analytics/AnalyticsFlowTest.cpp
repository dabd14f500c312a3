// A multi-step flow's analytics on the fake clock: started with its entry point, each new
// step once (again after going back), nothing after it ended, and the cancellation with its
// last step and duration, "flow" always first.
#include "services/analytics/models/AnalyticsFlow.h"

#include "core/async/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace pellum::test {
namespace {

using analytics::AnalyticsEvent;
using analytics::AnalyticsFlow;
using analytics::AnalyticsProperties;
using Event = std::pair<AnalyticsEvent, AnalyticsProperties>;

// Records what a flow sends and holds the fake clock. A test creates the rig before the flow, so
// that the clock is in place when the flow starts and the rig outlives the callback the flow
// holds.
struct FlowRig
{
    // The returned callback captures this rig by pointer and appends to its events, so the rig
    // must neither move nor die while a flow can still send.
    analytics::AnalyticsTrack track()
    {
        return [this](AnalyticsEvent event, const AnalyticsProperties& p) { events.emplace_back(event, p); };
    }
    // The flow is never handed this clock; advancing it still changes the flow's durations, so it
    // has to exist before the flow is created.
    async::FakeClock clock;
    std::vector<Event> events;
};

TEST(AnalyticsFlowTest, StartsWithTheFlowAndEntryPointFirstThenTheStartProperties)
{
    FlowRig rig;
    // The start event is sent by the constructor itself, which is why one event is expected
    // without any further call.
    AnalyticsFlow flow(rig.track(), "chat_network_connect", "settings", {{"network", "whatsapp"}, {"is_reconnect", false}});
    ASSERT_EQ(rig.events.size(), 1u);
    EXPECT_EQ(rig.events[0].first, AnalyticsEvent::flowStarted);
    EXPECT_EQ(rig.events[0].second, (AnalyticsProperties{{"flow", "chat_network_connect"}, {"entry_point", "settings"},
                                                         {"network", "whatsapp"}, {"is_reconnect", false}}));
}

// Reserved keys given by the caller are dropped, while the caller's other keys pass through.
TEST(AnalyticsFlowTest, ACallersKeysNeverReplaceTheFlowsOwn)
{
    FlowRig rig;
    AnalyticsFlow flow(rig.track(), "new_chat", "fab", {{"flow", "other"}, {"entry_point", "x"}});
    // Three cases in one call: "step" is dropped although the flow has no step of its own,
    // "duration_ms" 1 gives way to the measured 0 because the clock never moved, and
    // "has_typed_number" is kept.
    flow.cancel({{"step", "typed"}, {"duration_ms", 1}, {"has_typed_number", true}});
    ASSERT_EQ(rig.events.size(), 2u);
    EXPECT_EQ(rig.events[0].second, (AnalyticsProperties{{"flow", "new_chat"}, {"entry_point", "fab"}}));
    EXPECT_EQ(rig.events[1].second,
              (AnalyticsProperties{{"flow", "new_chat"}, {"duration_ms", 0}, {"has_typed_number", true}}))
        << "a flow cancelled before any step sends no step, and its own duration";
}

// Each case: the calls made after the start, and the events they send in order.
struct FlowCase
{
    const char* name;
    // Takes the clock as well, so that a case can let time pass between two calls.
    std::function<void(AnalyticsFlow&, async::FakeClock&)> calls;
    // The full expected list without the start event, which the loop clears first. An empty list
    // means the calls must send nothing.
    std::vector<Event> sent;
    // Whether the flow counts as ended afterwards; true after a cancel as well as after a
    // completion.
    bool ended;
};

// Runs each case on its own rig and flow, so neither steps nor time carry over from one case to
// the next.
TEST(AnalyticsFlowTest, StepsCancelsAndCompletionFollowTheFlowRules)
{
    // Builds the expected step event for the one flow name that the loop below uses.
    const auto viewed = [](const char* step) {
        return Event{AnalyticsEvent::flowStepViewed, {{"flow", "collection_create"}, {"step", step}}};
    };
    const std::vector<FlowCase> cases = {
        {"a step repeated is reported once",
         [](AnalyticsFlow& f, async::FakeClock&) {
             f.stepViewed("fields");
             f.stepViewed("fields");
         },
         {viewed("fields")}, false},
        {"going back to an earlier step reports it again",
         [](AnalyticsFlow& f, async::FakeClock&) {
             f.stepViewed("fields");
             f.stepViewed("build_method");
             // Only a repeat of the current step is suppressed. The current step is "build_method"
             // here, so "fields" is reported a second time.
             f.stepViewed("fields");
         },
         {viewed("fields"), viewed("build_method"), viewed("fields")}, false},
        {"a cancel carries the last step and the time spent, then the caller's keys",
         [](AnalyticsFlow& f, async::FakeClock& clock) {
             f.stepViewed("build_method");
             // The clock moves after the step and nothing else moves it, so the cancel must report
             // exactly 4250 ms.
             clock.advance(std::chrono::milliseconds(4250));
             f.cancel({{"ai_option_tapped", true}, {"field_count", 3}});
         },
         {viewed("build_method"),
          {AnalyticsEvent::flowCancelled,
           {{"flow", "collection_create"}, {"step", "build_method"}, {"duration_ms", 4250}, {"ai_option_tapped", true},
            {"field_count", 3}}}}, true},
        {"a cancel after complete sends nothing",
         [](AnalyticsFlow& f, async::FakeClock&) {
             f.complete();
             f.cancel();
         },
         {}, true},
        {"a cancel twice sends one",
         [](AnalyticsFlow& f, async::FakeClock&) {
             f.stepViewed("create");
             f.cancel();
             // The second cancel is ignored as a whole: its field_count of 2 must not turn up in
             // the event already sent.
             f.cancel({{"field_count", 2}});
         },
         {viewed("create"), {AnalyticsEvent::flowCancelled, {{"flow", "collection_create"}, {"step", "create"}, {"duration_ms", 0}}}}, true},
        {"a step after the cancel sends nothing",
         [](AnalyticsFlow& f, async::FakeClock&) {
             f.cancel();
             f.stepViewed("fields");
         },
         {{AnalyticsEvent::flowCancelled, {{"flow", "collection_create"}, {"duration_ms", 0}}}}, true},
        {"a step after completion sends nothing",
         [](AnalyticsFlow& f, async::FakeClock&) {
             f.complete();
             f.stepViewed("create");
         },
         {}, true},
    };
    for (const auto& c : cases) {
        FlowRig rig;
        AnalyticsFlow flow(rig.track(), "collection_create", "collection_list");
        // Removes the flow_started event that the constructor just sent, so the cases list what
        // follows it.
        rig.events.clear();
        c.calls(flow, rig.clock);
        EXPECT_EQ(rig.events, c.sent) << c.name;
        EXPECT_EQ(flow.hasEnded(), c.ended) << c.name;
    }
}

TEST(AnalyticsFlowTest, TheStopwatchRunsFromCreationOnTheProgramsClock)
{
    FlowRig rig;
    // Time that passes before the flow exists must not count: with 1000 ms before and 300 ms after
    // its creation, the expected reading is 300, not 1300.
    rig.clock.advance(std::chrono::milliseconds(1000));
    AnalyticsFlow flow(rig.track(), "device_approval", "request", {{"verification_flow_id", "f1"}});
    rig.clock.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(flow.elapsedMs(), 300);
    flow.complete();
    EXPECT_TRUE(flow.hasEnded());
    EXPECT_EQ(flow.elapsedMs(), 300) << "reading it does not end or reset it";
}

} // namespace
} // namespace pellum::test
