// The scheduler's start-up and resume, its consent gate, and how the agent lease's
// renewals and the assistant's steps steer a running cycle, on virtual time over the
// recording fakes of SchedulerTestSupport.
#include "tests/services/extraction/RunnerTestSupport.h"
#include "tests/services/extraction/SchedulerTestSupport.h"
#include "tests/support/LogCapture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace pellum::test {
namespace scheduler_lifecycle_test {

using namespace extraction;
using namespace std::chrono_literals;
using State = ExtractionSchedulerState;

const QString kHandOffLine =
    QStringLiteral("Lease: a desktop asked for this cycle (DEVICE), finishing the chunk in hand first");

TEST(SchedulerLifecycleTest, WithoutConsentToTheAiTermsNoCheckClaimsOrReadsAnything)
{
    LogCapture log;
    SchedulerHarness h;
    h.aiTerms = false;
    Future<void> scheduled = h.scheduler().wake(ExtractionWakeReason::timer);
    ASSERT_TRUE(h.finish(scheduled));
    Future<void> manual = h.scheduler().runNow();
    ASSERT_TRUE(h.finish(manual));

    EXPECT_EQ(log.countIn(QStringLiteral("services.extraction.scheduler"),
                         QStringLiteral("the AI terms are not accepted, no chats are read")),
              2);
    EXPECT_TRUE(h.calls("claim").empty());
    EXPECT_TRUE(h.calls("sync").empty());
    EXPECT_TRUE(h.calls("saveLease").empty());
    EXPECT_TRUE(h.launches.empty());
    EXPECT_FALSE(h.scheduler().retryPending());
    EXPECT_EQ(h.scheduler().status().state, State::idle);

    // Once the user agreed, the next check claims as usual.
    h.aiTerms = true;
    h.chunks = 0;
    Future<void> again = h.scheduler().runNow();
    ASSERT_TRUE(h.finish(again));
    EXPECT_EQ(h.calls("claim").size(), 1u);
}

TEST(SchedulerLifecycleTest, StartUpWakesOnceAndAResumeNeitherStartsASecondCheckNorASecondTimer)
{
    SchedulerHarness h;
    h.chunks = 0;
    // Before start-up a resume does nothing.
    h.scheduler().onLifecycle(true);
    h.clock.advance(5min);
    EXPECT_TRUE(h.calls("claim").empty());

    auto gate = std::make_shared<Completer<void>>();
    h.claimGate = gate;
    Future<void> started = h.scheduler().initialize();
    ASSERT_TRUE(h.clock.advanceUntil([&] { return !h.calls("claim").empty(); }, 10s));
    ASSERT_TRUE(started.isReady());
    EXPECT_EQ(h.calls("initializeServices").size(), 1u);
    // A resume while the first check waits for its claim joins it; other states do nothing.
    h.scheduler().onLifecycle(true);
    h.scheduler().onLifecycle(false);
    gate->complete();
    h.clock.advance(1s);
    EXPECT_EQ(h.calls("claim").size(), 1u);
    EXPECT_FALSE(h.scheduler().checking());

    // One periodic wake every 120 s from start-up: the resume started no second timer.
    // Each scheduled check claims 2 s plus the 1,234 ms jitter after its wake.
    h.clock.advance(120s);
    EXPECT_EQ(h.calls("claim").size(), 2u);
    h.clock.advance(120s);
    EXPECT_EQ(h.calls("claim").size(), 3u);
}

TEST(SchedulerLifecycleTest, ARenewalThatCannotReachTheBackendKeepsTheCycleGoing)
{
    LogCapture log;
    SchedulerHarness h;
    h.stepTime = 50s;
    // Every renewal fails by transport: the start gate's, the one after the launch, the
    // one before step 1, the one before step 2 at 50 s and the timer's at 60 s.
    h.renewFailures = 100;
    Future<void> check = h.scheduler().wake(ExtractionWakeReason::activation, true);
    ASSERT_TRUE(h.finish(check));
    ASSERT_TRUE(h.session);
    EXPECT_EQ(h.session->stepsTaken(), 2);
    EXPECT_EQ(h.session->generationsStopped, 0);
    EXPECT_FALSE(h.scheduler().flags().leaseLost);
    EXPECT_EQ(h.analytics->completed().back().outcome, QStringLiteral("done"));
    EXPECT_EQ(h.calls("release"), std::vector<std::string>{"release completed org-1 token-1"});
    EXPECT_EQ(h.calls("renew").size(), 5u);
    EXPECT_EQ(log.countIn(QStringLiteral("services.extraction.scheduler"), QStringLiteral("renewing the agent lease failed")),
              5);
}

TEST(SchedulerLifecycleTest, AHandOffAskedTwiceIsLoggedOnceAndTheRunIsHandedOverAtTheNextBoundary)
{
    LogCapture log;
    SchedulerHarness h;
    h.stepTime = 90s;
    h.chunks = 3;
    // The start gate, after the launch and before step 1 are quiet; the timer's renewal at
    // 60 s and the one before step 2 both carry the request.
    h.renewals = {{true, false}, {true, false}, {true, false}, {true, true}, {true, true}};
    Future<void> check = h.scheduler().wake(ExtractionWakeReason::activation, true);
    ASSERT_TRUE(h.clock.advanceUntil([&] { return h.calls("renew").size() == 4u; }, 2min));
    // Asked at 60 s, the step in hand still finishes.
    EXPECT_EQ(h.session->stepsTaken(), 0);
    EXPECT_EQ(h.session->generationsStopped, 0);
    ASSERT_TRUE(h.finish(check));
    EXPECT_EQ(log.count(kHandOffLine), 1);
    EXPECT_EQ(h.session->stepsTaken(), 1);
    EXPECT_TRUE(h.session->yielded());
    EXPECT_EQ(h.analytics->completed().back().outcome, QStringLiteral("handed_off"));
    EXPECT_EQ(h.scheduler().handedOverRun(), QStringLiteral("run-new"));
}

TEST(SchedulerLifecycleTest, ARenewalOfAnEndedCycleThatAnswersLateLeavesTheNextCycleAlone)
{
    SchedulerHarness h;
    h.chunks = 1;
    h.stepTime = 90s;
    Future<void> first = h.scheduler().wake(ExtractionWakeReason::activation, true);
    ASSERT_TRUE(h.clock.advanceUntil([&] { return h.calls("renew").size() == 3u; }, 10s));
    // The timer's renewal at 60 s is refused, but its answer only comes much later.
    auto late = std::make_shared<Completer<void>>();
    h.renewGate = late;
    h.renewals = {{false, false}};
    ASSERT_TRUE(h.finish(first));
    EXPECT_EQ(h.calls("renew").size(), 4u);
    EXPECT_EQ(h.analytics->completed().back().outcome, QStringLiteral("done"));
    const auto firstSession = h.session;

    // The late refusal arrives during the next cycle's step, and nothing of it reaches
    // that cycle.
    h.stepTime = 30s;
    Future<void> second = h.scheduler().wake(ExtractionWakeReason::activation, true);
    ASSERT_TRUE(h.clock.advanceUntil([&] { return h.session != firstSession && h.calls("renew").size() == 7u; }, 10s));
    late->complete();
    ASSERT_TRUE(h.finish(second));
    EXPECT_FALSE(h.scheduler().flags().leaseLost);
    EXPECT_EQ(h.session->generationsStopped, 0);
    EXPECT_EQ(h.session->stepsTaken(), 1);
    EXPECT_EQ(h.analytics->completed().back().outcome, QStringLiteral("done"));
    EXPECT_EQ(h.calls("release"),
              (std::vector<std::string>{"release completed org-1 token-1", "release completed org-1 token-2"}));
}

TEST(SchedulerLifecycleTest, ANewRunReadsUpToTheMomentItsCycleStarted)
{
    SchedulerHarness h;
    h.prepareTime = 5s;
    Future<void> check = h.scheduler().wake(ExtractionWakeReason::activation, true);
    ASSERT_TRUE(h.finish(check));
    ASSERT_EQ(h.launches.size(), 1u);
    EXPECT_EQ(h.launches[0].scope.boundary, h.wallStart);
    const Json scope = h.launches[0].planSummary({});
    EXPECT_EQ(scope["boundary"], "2024-05-01T10:00:00.000Z");
}

TEST(SchedulerLifecycleTest, NewChatsAreRecordedInTheAgentAsTheUserLeftItWhileTheCycleGotReady)
{
    SchedulerHarness h;
    h.collections.push_back(collectionOf(QStringLiteral("c2")));
    // A group the watch of c1 has not seen yet arrives in this cycle.
    h.group.push_back(QStringLiteral("!g2"));
    h.ordered.push_back(QStringLiteral("!g2"));
    h.prepareTime = 5s;
    Future<void> check = h.scheduler().wake(ExtractionWakeReason::activation, true);
    ASSERT_TRUE(h.clock.advanceUntil([&] { return !h.calls("claim").empty(); }, 10s));
    ASSERT_TRUE(h.calls("saveAgent").empty());
    // While the cycle gets ready, the user adds a watch of c2.
    h.agent = h.agentWith({watchOf(QStringLiteral("c1"), ExtractionWatchRule::all, {QStringLiteral("!g1"), QStringLiteral("!d1")}),
                           watchOf(QStringLiteral("c2"), ExtractionWatchRule::all)});
    ASSERT_TRUE(h.finish(check));

    ASSERT_EQ(h.calls("saveAgent").size(), 1u);
    ASSERT_TRUE(h.agent);
    const auto& watches = h.agent->collections();
    ASSERT_EQ(watches.size(), 2u) << "the user's new watch is kept";
    EXPECT_EQ(watches[1].collection(), QStringLiteral("c2"));
    EXPECT_TRUE(watches[0].roomStarts().contains(QStringLiteral("!g2"))) << "the new group is recorded";
}

TEST(SchedulerLifecycleTest, ACycleWaitsBeforeItsNextChunkWhileAnAssistantStepRuns)
{
    struct Case
    {
        const char* name;
        bool stop;
        const char* outcome;
        int steps;
    };
    for (const Case& c : {Case{"the assistant's step ends", false, "done", 2},
                          Case{"the user stops the cycle meanwhile", true, "stopped", 1}}) {
        SchedulerHarness h;
        h.stepTime = 10s;
        Future<void> check = h.scheduler().wake(ExtractionWakeReason::activation, true);
        ASSERT_TRUE(h.clock.advanceUntil([&] { return h.session && h.calls("renew").size() == 3u; }, 10s)) << c.name;
        // An assistant fill begins during step 1.
        h.interactive = 1;
        h.clock.advance(10s);
        EXPECT_EQ(h.session->stepsTaken(), 1) << c.name;
        h.clock.advance(30s);
        // Step 2 has not begun, nor its renewal.
        EXPECT_EQ(h.session->stepsTaken(), 1) << c.name;
        EXPECT_EQ(h.calls("renew").size(), 3u) << c.name;
        if (c.stop)
            h.scheduler().stopCurrentRun(QStringLiteral("autopilot_page"));
        else
            h.interactive = 0;
        ASSERT_TRUE(h.finish(check)) << c.name;
        EXPECT_EQ(h.session->stepsTaken(), c.steps) << c.name;
        EXPECT_EQ(h.analytics->completed().back().outcome, QString::fromLatin1(c.outcome)) << c.name;
    }
}

} // namespace scheduler_lifecycle_test
} // namespace pellum::test
