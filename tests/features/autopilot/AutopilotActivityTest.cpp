// The autopilot's derived state over a fake scheduler and extraction service: which runs
// count as in progress, the progress and status texts, the time left, the one-second
// clock and the stops.
#include "tests/features/autopilot/AutopilotActivityFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedTimeZone.h"

#include <cmath>

namespace pellum::test {
namespace {

using namespace std::chrono_literals;
using extraction::ExtractionRunMake;
using extraction::ExtractionRunStatus;
using extraction::ExtractionSchedulerState;

class AutopilotActivityTest : public AutopilotActivityFixture
{
};

// One row of the in-progress table. Ages count back from the fixture's now, and an empty age
// leaves that timestamp off the run.
struct ProgressCase
{
    const char* name;
    //! The run's device: "this", "other" or none.
    const char* device;
    std::optional<std::chrono::seconds> heartbeatAge;
    std::optional<std::chrono::seconds> updatedAge;
    //! The agent's lease: "none", "this" or "other" (until a minute from now).
    const char* lease;
    ExtractionRunStatus status;
    bool inProgress;
};

class InProgressTest : public AutopilotActivityFixture, public ::testing::WithParamInterface<ProgressCase>
{
};

TEST_P(InProgressTest, ARunCountsByItsDeviceTheLeaseAndItsLastSignOfLife)
{
    const ProgressCase& c = GetParam();
    agentOn({QStringLiteral("c1")}, [&](extraction::ExtractionAgent::Make& make) {
        if (std::string(c.lease) != "none") {
            make.leaseDevice = std::string(c.lease) == "this" ? QStringLiteral("DEV1") : QStringLiteral("DEV2");
            // Still a minute ahead, so the lease is valid when the activity looks at it.
            make.leaseUntil = now + 60s;
        }
    });
    const Run r = run(QStringLiteral("run-1"), [&](ExtractionRunMake& make) {
        make.status = c.status;
        if (c.device)
            make.device = std::string(c.device) == "this" ? QStringLiteral("DEV1") : QStringLiteral("DEV2");
        // With neither a heartbeat nor an update, the start is the last sign of life left. Two
        // hours is far beyond the ten-minute limit, so such a run does not count.
        make.startedAt = now - 2h;
        // The fixture gives each run a fresh heartbeat, so a row without an age has to clear it
        // explicitly; otherwise the update and start fallbacks would not be reached.
        make.heartbeatAt = c.heartbeatAge ? std::optional<Instant>(now - *c.heartbeatAge) : std::nullopt;
        make.updatedAt = c.updatedAge ? std::optional<Instant>(now - *c.updatedAge) : std::nullopt;
    });
    EXPECT_EQ(activity().isInProgress(*r), c.inProgress) << c.name;
}

// The 599 s and 601 s rows sit on either side of the ten-minute limit. The scheduler is idle in
// all rows, so a run of this device with a fresh heartbeat counts only when another device holds
// the lease. A finished status rules a run out however fresh its heartbeat is.
INSTANTIATE_TEST_SUITE_P(
    Cases, InProgressTest,
    ::testing::Values(
        ProgressCase{"other device, heartbeat 599 s", "other", 599s, {}, "none", ExtractionRunStatus::running, true},
        ProgressCase{"other device, heartbeat 601 s", "other", 601s, {}, "none", ExtractionRunStatus::running, false},
        ProgressCase{"no heartbeat, updated 10 s ago", "other", {}, 10s, "none", ExtractionRunStatus::running, true},
        ProgressCase{"no device, no heartbeat: the start 2 h ago", nullptr, {}, {}, "none", ExtractionRunStatus::running,
                     false},
        ProgressCase{"done with a fresh heartbeat", "other", 1s, {}, "none", ExtractionRunStatus::done, false},
        ProgressCase{"this device, nobody's lease", "this", 1s, {}, "none", ExtractionRunStatus::running, false},
        ProgressCase{"this device, its own lease", "this", 1s, {}, "this", ExtractionRunStatus::running, false},
        ProgressCase{"this device, leased elsewhere, fresh", "this", 1s, {}, "other", ExtractionRunStatus::running, true},
        ProgressCase{"this device, leased elsewhere, stale: the heartbeat rule goes on", "this", 601s, {}, "other",
                     ExtractionRunStatus::running, false}));

TEST_F(AutopilotActivityTest, TheSchedulersRunAndTheRunKeptToCarryOnSkipTheLeaseRule)
{
    // A run of this device with no agent and so no lease elsewhere, whose last sign of life is an
    // hour old. It fails both the lease rule and the heartbeat rule, so each later step shows
    // which rule has been lifted.
    const Run mine = run(QStringLiteral("run-1"), [](ExtractionRunMake& make) {
        make.device = QStringLiteral("DEV1");
        make.heartbeatAt = std::nullopt;
        make.startedAt = base() - 1h;
    });
    EXPECT_FALSE(activity().isInProgress(*mine));
    status = {ExtractionSchedulerState::running, QStringLiteral("run-1")};
    EXPECT_TRUE(activity().isInProgress(*mine)) << "the scheduler works on it, whatever its heartbeat";
    status = {};
    resumption = QStringLiteral("run-1");
    EXPECT_FALSE(activity().isInProgress(*mine)) << "kept to carry on: only its sign of life counts, an hour old";
    // An update 30 s old is within the limit, and being the run kept to carry on lifts the lease
    // rule, so the same run now counts.
    mine->setUpdatedAt(now - 30s);
    EXPECT_TRUE(activity().isInProgress(*mine));
}

TEST_F(AutopilotActivityTest, RunningCurrentAndLastRunFollowTheSchedulerTheHistoryAndALeaseElsewhere)
{
    agentOn({QStringLiteral("c1")});
    EXPECT_FALSE(activity().isRunning());
    run(QStringLiteral("old"), [&](ExtractionRunMake& make) {
        make.status = ExtractionRunStatus::done;
        make.startedAt = now - 3h;
    });
    // This run and the next are running with fresh heartbeats and started later than "old". Their
    // trigger and their creator are thus what keeps them out of both isRunning and lastRun.
    run(QStringLiteral("assistant"), [](ExtractionRunMake& make) { make.triggerSource = extraction::ExtractionTrigger::agent; });
    run(QStringLiteral("someone-else"), [](ExtractionRunMake& make) { make.createdByUid = QStringLiteral("other"); });
    EXPECT_FALSE(activity().isRunning()) << "the assistant's runs and other members' runs are not the autopilot's";
    ASSERT_NE(activity().lastRun(), nullptr);
    EXPECT_EQ(activity().lastRun()->uid(), QStringLiteral("old"));

    const Run elsewhere = run(QStringLiteral("elsewhere"), [](ExtractionRunMake& make) { make.device = QStringLiteral("DEV2"); });
    EXPECT_TRUE(activity().isRunning());
    EXPECT_EQ(activity().currentRun(), elsewhere);
    EXPECT_EQ(activity().history().front(), elsewhere) << "newest first";

    // Ends the run in place, so the lease set below is the one remaining reason to report running.
    elsewhere->setStatus(ExtractionRunStatus::done);
    EXPECT_FALSE(activity().isRunning());
    agentOn({QStringLiteral("c1")}, [&](extraction::ExtractionAgent::Make& make) {
        make.leaseDevice = QStringLiteral("DEV2");
        make.leaseUntil = now + 1s;
    });
    EXPECT_TRUE(activity().isRunning()) << "leased by another device";
    // A lease tells that another device is at work but not on which run, so callers must expect
    // isRunning to be true with no current run.
    EXPECT_EQ(activity().currentRun(), nullptr);

    status = {ExtractionSchedulerState::starting, std::nullopt};
    EXPECT_TRUE(activity().isStarting());
    EXPECT_EQ(activity().currentRun(), nullptr) << "no uid yet while starting";
    // The scheduler names a run that the service does not hold. The lookup gives null, and the
    // activity passes that on instead of falling back to another run.
    status = {ExtractionSchedulerState::running, QStringLiteral("not-loaded")};
    EXPECT_EQ(activity().currentRun(), nullptr);
}

TEST_F(AutopilotActivityTest, RunningForACollectionFollowsTheRunsCollectionsOrTheWatchesWithoutARun)
{
    agentOn({QStringLiteral("c1"), QStringLiteral("c2")});
    EXPECT_FALSE(activity().isRunningFor(QStringLiteral("c1")));
    status = {ExtractionSchedulerState::starting, std::nullopt};
    // While starting there is no run uid, so the agent's watches decide: c1 is watched and c3 is
    // not.
    EXPECT_TRUE(activity().isRunningFor(QStringLiteral("c1"))) << "no run known: the watched collections";
    EXPECT_FALSE(activity().isRunningFor(QStringLiteral("c3")));
    run(QStringLiteral("run-1"), [](ExtractionRunMake& make) {
        // The run covers c2 alone. Once it is known, its own list replaces the watches, so c1 no
        // longer counts although the agent still watches it.
        make.collections = extraction::Json::array({{{"uid", "c2"}, {"name", "Orders"}}});
    });
    status = {ExtractionSchedulerState::running, QStringLiteral("run-1")};
    EXPECT_FALSE(activity().isRunningFor(QStringLiteral("c1")));
    EXPECT_TRUE(activity().isRunningFor(QStringLiteral("c2")));
}

TEST_F(AutopilotActivityTest, ProgressUsesTheMessagesWithTheChunkInHandOrElseTheChunkCounters)
{
    EXPECT_EQ(activity().progressOf(nullptr), std::nullopt);
    const Run byMessages = run(QStringLiteral("run-1"), [&](ExtractionRunMake& make) {
        make.chunksPlanned = 5;
        make.progress = {{"planned", {{"messages", 100}}}, {"remaining", {{"messages", 40}}}, {"next", {{"messages", 20}}}};
        make.lastContinuedAt = now - 120s;
    });
    // 100 messages planned and 40 remaining give 60 / 100 = 0.6 finished. The chunk in hand holds
    // 20 messages, a weight of 0.2, and after 120 s it counts for 0.9 × (1 − e^−1) ≈ 0.569 of
    // that, so the total is about 0.714. The factor 0.9 keeps a chunk from counting as whole
    // before it is reported done.
    const double expected = 0.6 + 0.2 * 0.9 * (1.0 - std::exp(-1.0));
    EXPECT_NEAR(*activity().progressOf(byMessages.get()), expected, 1e-9);
    EXPECT_NEAR(expected, 0.714, 1e-3);
    byMessages->setStatus(ExtractionRunStatus::partial);
    EXPECT_DOUBLE_EQ(*activity().progressOf(byMessages.get()), 0.6) << "the chunk in hand only while running";

    // With nothing planned there is no share to compute, so the answer is empty rather than zero.
    const Run noPlan = run(QStringLiteral("run-2"), [](ExtractionRunMake& make) { make.chunksPlanned = 0; });
    EXPECT_EQ(activity().progressOf(noPlan.get()), std::nullopt);
    const Run byChunks = run(QStringLiteral("run-3"), [](ExtractionRunMake& make) {
        make.chunksPlanned = 10;
        make.chunksDone = 3;
        make.chunksFailed = 1;
        // The message count is a string here, so the chunk counters are used: 3 done plus 1 failed
        // out of 10 is 0.4. Failed chunks count as dealt with, or a run with failures could not
        // reach the end.
        make.progress = {{"planned", {{"messages", "100"}}}};
    });
    EXPECT_DOUBLE_EQ(*activity().progressOf(byChunks.get()), 0.4) << "a count that is not a number falls back";
    // 30 done plus 1 failed out of 10 would be 3.1, and the result is capped at 1.
    byChunks->setChunksDone(30);
    EXPECT_DOUBLE_EQ(*activity().progressOf(byChunks.get()), 1.0);
    // A negative elapsed time, as after the wall clock is set back, gives no share instead of a
    // negative one.
    EXPECT_DOUBLE_EQ(autopilot::AutopilotActivity::currentChunkShare(-5s, 0.5), 0.0);
}

// One row of the status table. nextRunIn is signed, so a negative value puts the next run in the
// past, and an empty one leaves it unset.
struct StatusCase
{
    const char* name;
    ExtractionSchedulerState state;
    bool anyOn;
    bool online;
    bool connected;
    std::optional<std::chrono::minutes> nextRunIn;
    const char* text;
};

class StatusTextTest : public AutopilotActivityFixture, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(StatusTextTest, TheFirstMatchingConditionGivesTheText)
{
    const StatusCase& c = GetParam();
    // Without this call there is no agent at all, which is how a row plays "all off".
    if (c.anyOn) {
        agentOn({QStringLiteral("c1")}, [&](extraction::ExtractionAgent::Make& make) {
            if (c.nextRunIn)
                make.nextRunAt = now + *c.nextRunIn;
        });
    }
    status.state = c.state;
    online = c.online;
    chatsConnected = c.connected;
    EXPECT_EQ(activity().statusText(), QString::fromUtf8(c.text)) << c.name;
}

// The first row has no agent, yet the starting text wins, so the scheduler's state is looked at
// before the switches. A next run already due reads as starting now, and one still ahead gets its
// text by the time left.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusTextTest,
    ::testing::Values(
        StatusCase{"starting while all off", ExtractionSchedulerState::starting, false, true, true, {},
                   "settings.ai_autopilot.status_starting_now"},
        StatusCase{"running", ExtractionSchedulerState::running, true, true, true, {}, "settings.ai_autopilot.status_running"},
        StatusCase{"all off", ExtractionSchedulerState::idle, false, true, true, {}, "settings.ai_autopilot.status_off"},
        StatusCase{"no network", ExtractionSchedulerState::idle, true, false, true, {}, "settings.ai_autopilot.status_offline"},
        StatusCase{"chats not connected", ExtractionSchedulerState::idle, true, true, false, {},
                   "settings.ai_autopilot.status_waiting_for_chats"},
        StatusCase{"next run in the past", ExtractionSchedulerState::idle, true, true, true, std::chrono::minutes(-5),
                   "settings.ai_autopilot.status_starting_now"},
        StatusCase{"next run in 30 minutes", ExtractionSchedulerState::idle, true, true, true, std::chrono::minutes(30),
                   "settings.ai_autopilot.next_under_hour"}));

struct NextRunCase
{
    const char* zone;
    //! Now and the next run, as UTC texts.
    const char* now;
    const char* next;
    const char* text;
};

class NextRunTextTest : public AutopilotActivityFixture, public ::testing::WithParamInterface<NextRunCase>
{
};

TEST_P(NextRunTextTest, TheNextRunIsToldByLocalCalendarDays)
{
    const NextRunCase& c = GetParam();
    // Has to be in place before the text is asked for, because both the day comparison and the
    // clock time in the text are local.
    ScopedLocalZone zone(c.zone);
    // Both texts are dereferenced without a check, so a new row needs valid ISO times.
    now = *utils::parseIsoTime(c.now);
    EXPECT_EQ(activity().nextRunText(*utils::parseIsoTime(c.next)), QString::fromUtf8(c.text)) << c.now << " " << c.next;
}

// On the same local day the distance decides: 59 minutes is under an hour and 90 minutes is told
// as 2 hours. A change of local date takes precedence, so 23:30 to 00:40 is "tomorrow" although it
// is just 70 minutes away. In the POSIX zone texts the sign is reversed, so CET-1 is one hour
// ahead of UTC. In the last row 07:00 UTC is 09:00 local because summer time has begun overnight.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextRunTextTest,
    ::testing::Values(
        NextRunCase{"UTC0", "2026-03-10T08:00:00Z", "2026-03-10T08:59:00Z", "settings.ai_autopilot.next_under_hour"},
        NextRunCase{"UTC0", "2026-03-10T08:00:00Z", "2026-03-10T09:30:00Z", "settings.ai_autopilot.next_in_hours#2"},
        NextRunCase{"UTC0", "2026-03-10T08:00:00Z", "2026-03-11T09:00:00Z", "settings.ai_autopilot.next_tomorrow{9:00 AM}"},
        NextRunCase{"UTC0", "2026-03-10T08:00:00Z", "2026-03-13T15:05:00Z",
                    "settings.ai_autopilot.status_next{Mar 13 3:05 PM}"},
        NextRunCase{"UTC0", "2026-03-10T23:30:00Z", "2026-03-11T00:40:00Z", "settings.ai_autopilot.next_tomorrow{12:40 AM}"},
        // Berlin: 23:30 local is 22:30 UTC; 00:40 local the next day is still "tomorrow".
        NextRunCase{"CET-1CEST,M3.5.0,M10.5.0/3", "2026-03-10T22:30:00Z", "2026-03-10T23:40:00Z",
                    "settings.ai_autopilot.next_tomorrow{12:40 AM}"},
        // The night the clocks go forward: 01:30 to 04:30 local is two hours of real time.
        NextRunCase{"CET-1CEST,M3.5.0,M10.5.0/3", "2026-03-29T00:30:00Z", "2026-03-29T02:30:00Z",
                    "settings.ai_autopilot.next_in_hours#2"},
        NextRunCase{"CET-1CEST,M3.5.0,M10.5.0/3", "2026-03-28T12:00:00Z", "2026-03-29T07:00:00Z",
                    "settings.ai_autopilot.next_tomorrow{9:00 AM}"}));

TEST_F(AutopilotActivityTest, PlanningWaitsForChatsConnectedLessThanAMinuteAgoAndSummaryTellsCadenceAndCatchUp)
{
    EXPECT_EQ(activity().planningText(), QStringLiteral("collections.autopilot.planning"));
    status.state = ExtractionSchedulerState::starting;
    // The wait ends at exactly one minute: 59 s after connecting still waits, 60 s does not. It
    // gives a new connection time to settle before planning is announced.
    connectedAt = now - 59s;
    EXPECT_EQ(activity().planningText(), QStringLiteral("settings.ai_autopilot.status_waiting_for_chats"));
    connectedAt = now - 60s;
    EXPECT_EQ(activity().planningText(), QStringLiteral("collections.autopilot.planning"));
    // The connection time is still 60 s ago, so the waiting text now comes from the missing
    // connection alone.
    chatsConnected = false;
    EXPECT_EQ(activity().planningText(), QStringLiteral("settings.ai_autopilot.status_waiting_for_chats"));

    agentOn({QStringLiteral("c1")});
    EXPECT_EQ(activity().summaryText(*agent),
              QStringLiteral("settings.ai_autopilot.interval_hours#6. collections.autopilot.past_messages_none"));
    agentOn({QStringLiteral("c1"), QStringLiteral("c2")}, [](extraction::ExtractionAgent::Make& make) {
        make.cadence = extraction::ExtractionCadence::every24Hours;
        // copyWith returns a changed copy with the fields not named kept, so the result has to be
        // put back into the list.
        make.collections[0] = make.collections[0].copyWith({.catchUp = 200});
        // The inactive watch has the larger value on purpose: counting it would give 500 as a
        // maximum or 700 as a sum, not the expected 200.
        make.collections[1] = make.collections[1].copyWith({.active = false, .catchUp = 500});
    });
    EXPECT_EQ(activity().catchUp(), 200) << "switched-off watches do not count";
    EXPECT_EQ(activity().summaryText(*agent),
              QStringLiteral("settings.ai_autopilot.interval_hours#24. settings.ai_autopilot.past_messages_summary{200}"));
}

TEST_F(AutopilotActivityTest, StateNamesForAnalytics)
{
    EXPECT_EQ(activity().stateName(), QStringLiteral("off"));
    agentOn({QStringLiteral("c1")});
    EXPECT_EQ(activity().stateName(), QStringLiteral("idle"));
    // The online field stays true here, so the name follows the scheduler's state and not the
    // network port.
    status.state = ExtractionSchedulerState::offline;
    EXPECT_EQ(activity().stateName(), QStringLiteral("offline"));
    status.state = ExtractionSchedulerState::waitingForChats;
    EXPECT_EQ(activity().stateName(), QStringLiteral("waiting_for_chats"));
    status.state = ExtractionSchedulerState::running;
    EXPECT_EQ(activity().stateName(), QStringLiteral("running"));
}

TEST_F(AutopilotActivityTest, TimeLeftEstimatesFromRemainingChunksAndEasesTowardsALowerEstimate)
{
    status = {ExtractionSchedulerState::running, QStringLiteral("run-1")};
    const Run r = run(QStringLiteral("run-1"), [&](ExtractionRunMake& make) {
        make.chunksPlanned = 5;
        make.lastContinuedAt = now - 10s;
    });
    // The run has no remaining count yet, so there is nothing to multiply and the text says it is
    // still estimating.
    EXPECT_EQ(activity().timeLeftText(*r), QStringLiteral("varnel.fill.estimating"));
    // No chunk is finished, so 25 s per chunk is assumed. The 5 remaining include the one in hand,
    // which has used 10 s, and the resulting 115 s is told as 2 minutes.
    r->setProgress({{"remaining", {{"chunks", 5}}}});
    // 4 chunks of 25 s plus the 15 s the chunk in hand still needs.
    EXPECT_EQ(activity().timeLeftText(*r), QStringLiteral("varnel.fill.minutes_left#2"));

    // A separate estimator, so its first answer is the plain estimate; the easing needs an earlier
    // value to start from.
    autopilot::RunTimeLeft estimator(now);
    EXPECT_NEAR(*estimator.describe(*r, now), 115.0, 1e-9);
    // A second later, one chunk fewer: 3 × 25 + 14 = 89 s against a projection of 114 s.
    now += 1s;
    // The earlier 115 s less the second that passed is the 114 s projection. Easing takes 0.15 ×
    // 25 = 3.75 s off it, which gives 110.25 s, so one quick chunk does not make the shown time
    // jump.
    r->setProgress({{"remaining", {{"chunks", 4}}}});
    EXPECT_NEAR(*estimator.describe(*r, now), 114.0 + (89.0 - 114.0) * 0.15, 1e-6) << "15 % of the gap";
    // A higher estimate is shown at once.
    now += 1s;
    r->setProgress({{"remaining", {{"chunks", 9}}}});
    // 9 remaining make 8 whole chunks, 200 s, plus 13 s for the one in hand, now 12 s old. The 213
    // s lies above the projection and is taken unsmoothed.
    EXPECT_NEAR(*estimator.describe(*r, now), 8 * 25.0 + 13.0, 1e-6);
}

TEST_F(AutopilotActivityTest, TimeLeftMeasuresFinishedChunksAndSaysUnderAMinuteBelowFifty)
{
    const Run r = run(QStringLiteral("run-1"), [&](ExtractionRunMake& make) {
        make.startedAt = now - 100s;
        make.chunksDone = 2;
        make.lastContinuedAt = now;
        make.progress = {{"remaining", {{"chunks", 1}}}};
    });
    autopilot::RunTimeLeft estimator(now);
    EXPECT_EQ(estimator.estimate(*r, now), std::chrono::milliseconds(50'000)) << "100 s over two chunks";
    now += 1s;
    // The measured span ends at lastContinuedAt, so the average stays at 50 s and just the second
    // spent on the chunk in hand comes off. Measuring up to now would give 101 / 2 − 1 = 49.5 s.
    EXPECT_EQ(estimator.estimate(*r, now), std::chrono::milliseconds(49'000));

    status = {ExtractionSchedulerState::running, QStringLiteral("run-1")};
    EXPECT_EQ(activity().timeLeftText(*r), QStringLiteral("varnel.fill.under_a_minute")) << "49 s";
    // A second activity over the same ports has no estimator for this run yet, so the 50 s it
    // shows is a first estimate and does not depend on the 49 s above.
    autopilot::AutopilotActivity fresh(ports());
    now -= 1s;
    EXPECT_EQ(fresh.timeLeftText(*r), QStringLiteral("varnel.fill.minutes_left#1")) << "50 s";
}

TEST_F(AutopilotActivityTest, EstimatorsOfEndedRunsAreDroppedOnTheNextChange)
{
    status = {ExtractionSchedulerState::running, QStringLiteral("run-1")};
    const Run r = run(QStringLiteral("run-1"), [](ExtractionRunMake& make) { make.progress = {{"remaining", {{"chunks", 2}}}}; });
    // Listening is what fills watcher. Without it the calls below would invoke an empty
    // std::function, which throws.
    const int id = activity().listen([] {});
    // Called for its side effect: asking for the text creates the estimator that the activity
    // keeps for the run.
    activity().timeLeftText(*r);
    EXPECT_EQ(activity().estimatorCount(), 1u);
    watcher();
    EXPECT_EQ(activity().estimatorCount(), 1u) << "still in progress";
    r->setStatus(ExtractionRunStatus::done);
    // The scheduler has to let go of the run too, since a run it works on is treated by different
    // rules from the rest. The estimator goes when the change is announced, not when the status is
    // set.
    status = {};
    watcher();
    EXPECT_EQ(activity().estimatorCount(), 0u);
    activity().unlisten(id);
}

TEST_F(AutopilotActivityTest, TheClockRunsOnlyWhileListenedToAndTicksOnlyWhileRunning)
{
    int calls = 0;
    EXPECT_EQ(clock.pendingTimers(), 0u);
    const int first = activity().listen([&] { ++calls; });
    const int second = activity().listen([] {});
    // Both listeners share one watch on the ports, so it must last until the second of them
    // leaves.
    EXPECT_EQ(watching, 1) << "one watch for every listener";
    EXPECT_TRUE(activity().ticking());
    clock.advance(3s);
    EXPECT_EQ(calls, 0) << "idle: no tick reaches the views";
    status.state = ExtractionSchedulerState::running;
    clock.advance(3s);
    // One call per second of virtual time while running. The timer was already going while idle,
    // so the change of state needs no restart and no change callback.
    EXPECT_EQ(calls, 3);
    watcher();
    EXPECT_EQ(calls, 4) << "a change of the scheduler or the service";
    activity().unlisten(first);
    EXPECT_TRUE(activity().ticking());
    activity().unlisten(second);
    EXPECT_FALSE(activity().ticking());
    EXPECT_EQ(watching, 0);
    // Leaving does not cancel a timer already scheduled. Advancing lets it come due, so the count
    // of pending timers is checked after this and not before.
    clock.advance(5s);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(clock.pendingTimers(), 0u) << "the last tick scheduled found nobody and did not re-arm";
}

TEST_F(AutopilotActivityTest, TheCurrentRunIsAskedForOnceEvenWhenTheSyncDoesNotBringIt)
{
    activity().loadCurrentRun();
    EXPECT_EQ(syncs, 0) << "the scheduler is on no run";
    status = {ExtractionSchedulerState::running, QStringLiteral("run-9")};
    // Set before the load because the port hands out whatever answer is stored at the time of the
    // call.
    syncAnswer = Future<bool>::failed(std::make_exception_ptr(BackendError("backend away")));
    LogCapture log;
    activity().loadCurrentRun();
    // Lets the failed answer be handled first, so the next call shows that even a finished failure
    // does not lead to a second request for run-9.
    settle();
    activity().loadCurrentRun();
    EXPECT_EQ(syncs, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("AUTOPILOT: loading the current run failed - backend away")));
    run(QStringLiteral("run-8"));
    status.runUid = QStringLiteral("run-8");
    activity().loadCurrentRun();
    EXPECT_EQ(syncs, 1) << "a run the service holds is not asked for";
}

TEST_F(AutopilotActivityTest, AStopGoesToTheSchedulerWhenItRunsHere)
{
    // Starting is enough for a local stop, although no run uid exists yet. The argument reaches
    // the scheduler unchanged, and the backend is not asked.
    status = {ExtractionSchedulerState::starting, std::nullopt};
    EXPECT_TRUE(await(activity().stopCurrentRun(QStringLiteral("autopilot_tab"))));
    EXPECT_EQ(schedulerStops, QStringList{QStringLiteral("autopilot_tab")});
    EXPECT_TRUE(remoteStops.isEmpty());
}

struct RemoteStopCase
{
    const char* name;
    //! "ok", "fails" or "silent" (never answers).
    const char* answer;
    bool stopped;
};

class RemoteStopTest : public AutopilotActivityFixture, public ::testing::WithParamInterface<RemoteStopCase>
{
};

// Follows a remote stop from request to outcome. The answer is held open so that the pending state
// can be looked at, then it completes, fails or stays silent, and the listener's record shows what
// a view would have seen along the way.
TEST_P(RemoteStopTest, AnotherDevicesRunIsStoppedThroughTheBackendWithinTwentySeconds)
{
    const RemoteStopCase& c = GetParam();
    agentOn({QStringLiteral("c1")});
    run(QStringLiteral("run-2"), [](ExtractionRunMake& make) { make.device = QStringLiteral("DEV2"); });
    Completer<void> answer;
    // Has to replace the ready default before the stop is asked for, or the request would be
    // answered at once and never be seen pending.
    stopAnswer = answer.future();
    std::vector<bool> runningSeen;
    // Records what isRunning says at the moment of each notification, which tests the order of
    // state change and callback as well as the final value.
    const int id = activity().listen([&] { runningSeen.push_back(activity().isRunning()); });
    LogCapture log;
    Future<bool> stopped = activity().stopCurrentRun(QStringLiteral("popover"));
    EXPECT_TRUE(activity().stopPending());
    EXPECT_EQ(remoteStops, QStringList{QStringLiteral("run-2")}) << "the run shown is named";
    // The run ends on the other device while the answer is awaited; the view still shows it running.
    runs.back()->setStatus(ExtractionRunStatus::cancelled);
    // The run is already cancelled and no lease is set, so the pending stop is all that keeps this
    // true.
    EXPECT_TRUE(activity().isRunning());
    const std::string answerKind = c.answer;
    // The silent case leaves the answer open and moves the timer clock 21 s, just past the
    // twenty-second limit. No real waiting is involved.
    if (answerKind == "ok")
        answer.complete();
    else if (answerKind == "fails")
        answer.completeError(BackendError("permission denied", 403, "42501"));
    else
        clock.advance(21s);
    // A refusal and a timeout both arrive as false, not as an exception, so the log line checked
    // below is where a failure can be told.
    EXPECT_EQ(await(stopped), c.stopped) << c.name;
    EXPECT_FALSE(activity().stopPending());
    EXPECT_EQ(log.containsPrefix(QStringLiteral("AUTOPILOT: asking the server to stop the run failed")), !c.stopped);
    // An assertion rather than an expectation, because front and back on an empty vector are
    // undefined.
    ASSERT_FALSE(runningSeen.empty());
    EXPECT_TRUE(runningSeen.front()) << "the pending stop keeps the autopilot shown as running";
    // The last notification must come after the pending stop is cleared. Sent earlier, it would
    // leave views showing a run that has ended.
    EXPECT_FALSE(runningSeen.back());
    activity().unlisten(id);
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoteStopTest,
                         ::testing::Values(RemoteStopCase{"answered", "ok", true},
                                           RemoteStopCase{"refused", "fails", false},
                                           RemoteStopCase{"no answer for 21 s", "silent", false}));

TEST_F(AutopilotActivityTest, EveryPortIsRequired)
{
    autopilot::AutopilotActivityPorts p = ports();
    // The other ports stay filled, so the exception comes from this one. It is thrown on
    // construction, before a test or view could call the empty port.
    p.requestStop = {};
    EXPECT_THROW(autopilot::AutopilotActivity{std::move(p)}, ArgumentError);
}

} // namespace
} // namespace pellum::test
