// The scheduler's check, lease token, cycle outcomes, hand-over, stop, wipe and notice on
// virtual time, over the recording fakes of SchedulerTestSupport.
#include "core/errors/Errors.h"
#include "services/extraction/models/ExtractionReport.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "tests/services/extraction/ExtractionTestSupport.h"
#include "tests/services/extraction/RunnerTestSupport.h"
#include "tests/services/extraction/SchedulerTestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace pellum::test {
namespace scheduler_test {

using namespace extraction;
using namespace std::chrono_literals;
using State = ExtractionSchedulerState;
using Reason = ExtractionAgentClaimReason;

//! A record of c1 linked to one message of each of \a rooms.
collection::Record recordWithChats(const std::vector<QString>& rooms)
{
    // One call gives one record, and a room may appear in several records, which is how the notice
    // tests get overlapping chats.
    collection::Record::Make make;
    make.collection = QStringLiteral("c1");
    make.organisationId = QStringLiteral("org-1");
    for (const auto& room : rooms)
    {
        collection::RecordChat chat;
        chat.roomId = room;
        // The event id is derived from the room, so "!g1" gives "!g1-event" and two rooms never
        // share a message.
        chat.eventId = room + QStringLiteral("-event");
        chat.teamMemberUid = QStringLiteral("me");
        make.chats.push_back(std::move(chat));
    }
    return collection::Record::make(std::move(make));
}

class ExtractionSchedulerTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each TEST_F, so the clock, the log and the saved lease
    // start afresh. The table-driven tests make a harness per case inside their loops for the same
    // reason.
    SchedulerHarness h;

    // Runs one timer check to its end on virtual time. An ASSERT that fails here leaves only this
    // helper, not the test that called it, so the checks after the call still run.
    void wakeAndFinish(bool manual = false)
    {
        Future<void> check = h.scheduler().wake(ExtractionWakeReason::timer, manual);
        ASSERT_TRUE(h.finish(check));
    }
    // For tests that ran exactly one cycle: the size check fails when a second completion was
    // recorded. It is an EXPECT because a function that returns a value cannot use ASSERT.
    const AutopilotRunCompleted& completed()
    {
        EXPECT_EQ(h.analytics->completed().size(), 1u);
        return h.analytics->completed().back();
    }
    // Keeps the order in which the skips were recorded and keeps duplicates, so comparing with a
    // whole list also proves that nothing else was skipped.
    std::vector<QString> skipReasons()
    {
        std::vector<QString> out;
        for (const auto& s : h.analytics->skipped())
            out.push_back(s.reason);
        return out;
    }
};

TEST_F(ExtractionSchedulerTest, ASecondWakeSharesTheCheckInFlight)
{
    // A timer wake first waits out its spread, so this check is still in flight when the second
    // wake arrives on the next line.
    Future<void> first = h.scheduler().wake(ExtractionWakeReason::timer);
    Future<void> second = h.scheduler().wake(ExtractionWakeReason::activation, true);
    // Both callers get the same future, not two futures that end together; finishing the first
    // therefore finishes the second.
    EXPECT_TRUE(first.sameAs(second));
    ASSERT_TRUE(h.finish(first));
    EXPECT_EQ(h.calls("claim").size(), 1u);
    // The manual flag of the second wake was dropped: the claim is not manual.
    EXPECT_EQ(h.calls("claim")[0].find("manual"), std::string::npos);
    EXPECT_FALSE(h.scheduler().checking());
}

TEST(ExtractionSchedulerCasesTest, AScheduledCheckWaitsTwoSecondsPlusJitterAManualOneClaimsAtOnce)
{
    // The two ends of the jitter range 0..4999: the claim is due after 2000 ms in the first round
    // and after 6999 ms in the second.
    for (const int jitter : {0, 4999}) {
        SchedulerHarness local;
        local.jitter = jitter;
        // With no chunks the cycle ends right after planning, which keeps the test about the wait
        // before the claim.
        local.chunks = 0;
        Future<void> check = local.scheduler().wake(ExtractionWakeReason::timer);
        // Stops one millisecond short of the due time, at 1999 ms or 6998 ms, so that the single
        // millisecond further down pins the exact edge.
        local.clock.advance(std::chrono::milliseconds(2000 + jitter - 1));
        EXPECT_TRUE(local.calls("claim").empty()) << jitter;
        EXPECT_TRUE(local.scheduler().spreading()) << "the check says it waits out its spread";
        local.clock.advance(1ms);
        EXPECT_EQ(local.calls("claim").size(), 1u) << jitter;
        EXPECT_FALSE(local.scheduler().spreading());
        EXPECT_EQ(local.calls("uniform"), std::vector<std::string>{"uniform 0..4999"});
        ASSERT_TRUE(local.finish(check));
    }
    SchedulerHarness h;
    h.chunks = 0;
    Future<void> manual = h.scheduler().wake(ExtractionWakeReason::activation, true);
    // Advancing by nothing runs the work already due without moving the time, so a claim seen here
    // had no delay in front of it.
    h.clock.advance(0ms);
    EXPECT_EQ(h.calls("claim").size(), 1u);
    // A manual check does not even draw a jitter; drawing one and ignoring it would show up in
    // this log.
    EXPECT_TRUE(h.calls("uniform").empty());
    EXPECT_FALSE(h.scheduler().spreading());
    ASSERT_TRUE(h.finish(manual));
}

TEST_F(ExtractionSchedulerTest, ACycleRunsItsChunksRenewsReleasesAndShowsTheNotice)
{
    // The three drafts are what later make the notice say created(3); a run that made nothing
    // gives no notice.
    h.onLaunched = [](ExtractionRun& run) { run.setDraftsCreated(3); };
    h.unreviewed = 3;
    // The two records name !g1, !d1 and !g1 again. Distinct rooms are counted, so the notice says
    // from_chats(2) and not 3.
    collection::Record first = recordWithChats({QStringLiteral("!g1")});
    collection::Record second = recordWithChats({QStringLiteral("!d1"), QStringLiteral("!g1")});
    h.runRecords = {first, second};
    wakeAndFinish();

    // A manual claim carries the word "manual" in this line; comparing the whole text proves that
    // a timer wake does not.
    EXPECT_EQ(h.calls("claim"), std::vector<std::string>{"claim org-1 desktop 240 token-1 DEVICE"});
    // Once after the launch (the start gate's renewal before it) and before each of the two steps.
    EXPECT_EQ(h.calls("renew").size(), 4u);
    EXPECT_EQ(h.calls("release"), std::vector<std::string>{"release completed org-1 token-1"});
    // The lease is saved before there is a run, saved again once the run has its uid, and cleared
    // after the release. The token is thus on record during the launch too, and a later check can
    // offer it again.
    EXPECT_EQ(h.calls("saveLease"),
              (std::vector<std::string>{"saveLease {\"org\":\"org-1\",\"token\":\"token-1\",\"run\":null}",
                                        "saveLease {\"org\":\"org-1\",\"token\":\"token-1\",\"run\":\"run-new\"}",
                                        "saveLease none"}));
    ASSERT_EQ(h.notices.size(), 1u);
    EXPECT_EQ(h.notices[0].title, QStringLiteral("title"));
    // The part for updated records is left out because its count is zero. The three waiting drafts
    // also decide the route below, which opens the drafts tab.
    EXPECT_EQ(h.notices[0].body, QStringLiteral("created(3) from_chats(2) \u00B7 waiting(3)"));
    EXPECT_EQ(h.notices[0].payload, QStringLiteral("/home/autopilot?tab=drafts&entry=notification"));
    EXPECT_EQ(completed().outcome, QStringLiteral("done"));
    EXPECT_EQ(completed().runUid, QStringLiteral("run-new"));
    EXPECT_EQ(completed().wakeReason, QStringLiteral("timer"));
    EXPECT_EQ((*completed().properties)["steps"], 2);
    EXPECT_EQ((*completed().properties)["auto_accepted"], 2);
    EXPECT_EQ((*completed().properties)["stopped_from"], nullptr);
    // A timer check publishes nothing while it waits and claims; the first state is the running
    // cycle, still without a run uid. A manual request differs: it shows starting first.
    EXPECT_EQ(h.states, (std::vector<QString>{QStringLiteral("running"), QStringLiteral("running:run-new"),
                                               QStringLiteral("idle")}));
    ASSERT_EQ(h.launches.size(), 1u);
    EXPECT_EQ(h.launches[0].trigger, ExtractionTrigger::scheduled);
    EXPECT_EQ(h.launches[0].rooms, (std::vector<QString>{QStringLiteral("!d1"), QStringLiteral("!g1")}));
    // The boundary is the moment the wait was over, not the moment of the wake: 2000 ms fixed plus
    // 1234 ms of jitter, so 3234 ms after the start.
    EXPECT_EQ(h.launches[0].scope.boundary, h.wallStart + 2000ms + 1234ms);
}

TEST(ExtractionSchedulerCasesTest, TheCycleEndsWithTheOutcomeOfWhatItFound)
{
    struct Case
    {
        const char* name;
        bool noCollections;
        int chunks;
        bool leasedSkip;
        const char* outcome;
        const char* release;
    };
    // Outcome and release are decided separately. The last two cases both end as nothing_new, but
    // a room skipped because it was leased turns the release from completed to unfinished.
    for (const Case& c : {Case{"no target chats", true, 2, false, "no_chats", "release completed org-1 token-1"},
                         Case{"nothing new", false, 0, false, "nothing_new", "release completed org-1 token-1"},
                         Case{"nothing new, a room leased", false, 0, true, "nothing_new",
                              "release unfinished org-1 token-1"}}) {
        SchedulerHarness local;
        // Without collections there are no chats to look at, so the outcome is no_chats even
        // though two chunks are on offer.
        if (c.noCollections)
            local.collections.clear();
        local.chunks = c.chunks;
        if (c.leasedSkip)
            local.skips = {ExtractionSkip{QStringLiteral("!g1"), ExtractionSkipReason::leased}};
        Future<void> check = local.scheduler().wake(ExtractionWakeReason::timer);
        ASSERT_TRUE(local.finish(check)) << c.name;
        EXPECT_EQ(local.calls("release"), std::vector<std::string>{c.release}) << c.name;
        ASSERT_EQ(local.analytics->completed().size(), 1u) << c.name;
        EXPECT_EQ(local.analytics->completed()[0].outcome, QString::fromLatin1(c.outcome)) << c.name;
        // None of these cycles launched a run that made drafts, so there is nothing to tell the
        // user.
        EXPECT_TRUE(local.notices.empty()) << c.name;
        EXPECT_EQ(local.scheduler().status().state, State::idle) << c.name;
    }
}

TEST_F(ExtractionSchedulerTest, ARunThatFailedAtTheProviderEndsFailedWithoutANoticeAndReleasesTheLease)
{
    // The run is launched and ends as failed. The lease is still released as completed, unlike a
    // run that cannot be found here, which is released as unfinished.
    h.finalStatus = ExtractionRunStatus::failed;
    wakeAndFinish();
    EXPECT_EQ(completed().outcome, QStringLiteral("failed"));
    EXPECT_TRUE(h.notices.empty());
    EXPECT_EQ(h.calls("release"), std::vector<std::string>{"release completed org-1 token-1"});
    EXPECT_EQ(h.calls("saveLease").back(), "saveLease none");
}

TEST_F(ExtractionSchedulerTest, AHandOffRequestHandsTheRunOverAtTheNextBoundary)
{
    h.onLaunched = [](ExtractionRun& run) { run.setDraftsCreated(1); };
    // Each pair below says whether the lease is still held and whether another desktop asks for
    // it, and the renewals use them up in order. The request arrives with the fourth, so one of
    // the three chunks is done and two are left for the other side.
    h.chunks = 3;
    // Start gate, after launch, before step 1: ok; before step 2: another desktop asks.
    h.renewals = {{true, false}, {true, false}, {true, false}, {true, true}, {true, true}};
    wakeAndFinish();
    ASSERT_TRUE(h.session);
    // The step already finished counts and the next one never starts: a hand-over takes effect
    // between steps, not within one.
    EXPECT_EQ(h.session->stepsTaken(), 1);
    EXPECT_TRUE(h.session->yielded());
    EXPECT_EQ(completed().outcome, QStringLiteral("handed_off"));
    EXPECT_EQ(h.scheduler().handedOverRun(), QStringLiteral("run-new"));
    // One draft was created, yet there is no notice, because the run is not over; it was only
    // given away.
    EXPECT_TRUE(h.notices.empty());
    // Unfinished tells the release that work remains, in contrast to the completed release of a
    // cycle that ran to its end.
    EXPECT_EQ(h.calls("release"), std::vector<std::string>{"release unfinished org-1 token-1"});
}

TEST_F(ExtractionSchedulerTest, ALostLeaseEndsTheStepInHandAndIsNotReleased)
{
    // A step of 90 s outlasts the 60 s renewal period, so the refused renewal arrives while the
    // step is being worked on, 30 s before its end.
    h.stepTime = 90s;
    h.chunks = 2;
    // Start gate, after launch and before step 1 are fine; the timer's renewal at 60 s is refused.
    h.renewals = {{true, false}, {true, false}, {true, false}, {false, false}};
    wakeAndFinish();
    ASSERT_TRUE(h.session);
    // The generation is cut off at the refusal instead of running on to 90 s; a lease that was
    // lost does not wait for the next boundary as a hand-over does.
    EXPECT_EQ(h.session->generationsStopped, 1);
    EXPECT_TRUE(h.session->yielded());
    // The refused token no longer holds anything, so there is nothing to give back. The saved copy
    // is cleared all the same, or the next check would offer a dead token.
    EXPECT_TRUE(h.calls("release").empty());
    EXPECT_EQ(h.calls("saveLease").back(), "saveLease none");
    EXPECT_EQ(completed().outcome, QStringLiteral("interrupted"));
    EXPECT_TRUE(h.notices.empty());
    EXPECT_TRUE(h.scheduler().flags().leaseLost);
}

TEST_F(ExtractionSchedulerTest, RenewalsTickEverySixtySecondsOnlyWhileTheCycleRuns)
{
    // The claim does not answer until the gate completes, which lets the test stretch the claim
    // over two renewal periods.
    auto gate = std::make_shared<Completer<void>>();
    h.claimGate = gate;
    h.chunks = 1;
    // Within 150 s the timer ticks at 60 s and 120 s; the third tick would be at 180 s, after the
    // step. With the three renewals around the launch that makes five.
    h.stepTime = 150s;
    // Manual, so the claim goes out without a spread and the whole 120 s below fall within it.
    Future<void> check = h.scheduler().wake(ExtractionWakeReason::activation, true);
    h.clock.advance(120s);
    // The claim is under way: no cycle, no renewal yet.
    EXPECT_EQ(h.calls("claim").size(), 1u);
    EXPECT_TRUE(h.calls("renew").empty());
    gate->complete();
    ASSERT_TRUE(h.finish(check));
    // Start gate, after launch, before the step, then the timer at 60 s and 120 s of the step.
    EXPECT_EQ(h.calls("renew").size(), 5u);
    const std::size_t after = h.log.size();
    // Ten minutes would hold ten more ticks if the timer outlived the cycle, so an unchanged count
    // proves that it was stopped.
    h.clock.advance(10min);
    EXPECT_TRUE(h.calls("renew").size() == 5u) << "no renewal after the cycle; log grew by " << h.log.size() - after;
}

TEST_F(ExtractionSchedulerTest, AFailedReleaseKeepsTheSavedLeaseForTheNextClaim)
{
    // The cycle itself succeeds; only giving the lease back fails. The saved lease must then stay,
    // as its token is the one way to take up the same lease again.
    h.releaseFails = true;
    wakeAndFinish();
    ASSERT_TRUE(h.savedLease);
    EXPECT_EQ(h.savedLease->token, QStringLiteral("token-1"));
    // The next check offers the same token.
    h.releaseFails = false;
    // The saved lease names run-new, and a saved token is reused only while its run has a recent
    // heartbeat. The run is therefore set back to running and updated before the second check.
    h.runs[QStringLiteral("run-new")]->setStatus(ExtractionRunStatus::running);
    h.runs[QStringLiteral("run-new")]->setUpdated(std::nullopt, [&] { return h.wallNow(); });
    wakeAndFinish();
    EXPECT_EQ(h.calls("claim").back().find("token-1") != std::string::npos, true) << h.calls("claim").back();
}

TEST_F(ExtractionSchedulerTest, AWipeDuringACycleReleasesButNeitherSyncsNorNotifies)
{
    h.onLaunched = [](ExtractionRun& run) { run.setDraftsCreated(2); };
    // Steps that take 5 s leave time for the wipe to land before the first step is counted.
    h.stepTime = 5s;
    Future<void> check = h.scheduler().wake(ExtractionWakeReason::activation, true);
    ASSERT_TRUE(h.clock.advanceUntil([&] { return h.session && h.session->stepsTaken() == 0 && !h.calls("renew").empty(); },
                                     1min));
    // The check had its own sync before the claim, so the test compares with this count rather
    // than with zero.
    const std::size_t syncsBefore = h.calls("sync").size();
    Future<bool> wiped = h.scheduler().wipe();
    // The limit of 11 s lies just above the ten seconds a wipe waits at most, so a wipe that hung
    // would fail here.
    ASSERT_TRUE(h.clock.advanceUntil([&] { return wiped.isReady() && check.isReady(); }, 11s));
    EXPECT_TRUE(wiped.result());
    EXPECT_EQ(h.calls("sync").size(), syncsBefore);
    EXPECT_TRUE(h.notices.empty());
    // The wipe suppresses the sync and the notice but not the release, so the lease does not stay
    // held by a client that has dropped its data.
    EXPECT_EQ(h.calls("release").size(), 1u);
    EXPECT_EQ(completed().outcome, QStringLiteral("interrupted"));
    EXPECT_EQ(h.scheduler().status().state, State::idle);
    // Nothing is published after the wipe, a late timer tick included.
    const auto states = h.states;
    // Long enough for several renewal periods; the stop that follows asks about a run that is
    // already gone and must not publish a state either.
    h.clock.advance(10min);
    h.scheduler().stopCurrentRun(QStringLiteral("late"));
    EXPECT_EQ(h.states, states);
    EXPECT_TRUE(h.calls("claim").size() == 1u);
}

TEST_F(ExtractionSchedulerTest, AWipeWaitsAtMostTenSecondsForAStuckCheck)
{
    // The gate keeps the claim unanswered, so the check cannot end and the wipe has to fall back
    // on its time limit.
    auto gate = std::make_shared<Completer<void>>();
    h.claimGate = gate;
    Future<void> check = h.scheduler().wake(ExtractionWakeReason::activation, true);
    h.clock.advance(1s);
    Future<bool> wiped = h.scheduler().wipe();
    // At 9.9 s the wipe is still waiting; the 200 ms below bring it to 10.1 s, past the limit of
    // 10 s.
    h.clock.advance(9900ms);
    EXPECT_FALSE(wiped.isReady());
    h.clock.advance(200ms);
    ASSERT_TRUE(wiped.isReady());
    EXPECT_EQ(h.scheduler().status().state, State::idle);
    const auto states = h.states;
    // Answers the claim only after the wipe has given up waiting, which is the order this test is
    // about.
    gate->complete();
    ASSERT_TRUE(h.finish(check));
    // The claim came back after the wipe: the lease went back at once, no cycle ran and
    // nothing was published.
    EXPECT_TRUE(h.launches.empty());
    EXPECT_EQ(h.calls("release"), std::vector<std::string>{"release unfinished org-1 token-1"});
    EXPECT_EQ(h.states, states);
}

TEST_F(ExtractionSchedulerTest, ChatsConnectedTwentySecondsAgoWaitAndRetryManuallyFortySecondsLater)
{
    // The chats have been connected for 20 s, which is too short; the retry is due 40 s later.
    h.connectedAt = h.wallStart - 20s;
    h.chunks = 0;
    Future<void> scheduled = h.scheduler().wake(ExtractionWakeReason::timer);
    ASSERT_TRUE(h.finish(scheduled));
    EXPECT_EQ(h.scheduler().status().state, State::waitingForChats);
    EXPECT_TRUE(h.scheduler().retryPending());
    // The request comes while the timer check's retry is pending. It must not end as a mere skip,
    // and the retry must take over its manual flag.
    Future<void> manual = h.scheduler().runNow();
    h.clock.advance(1s);
    // The manual request met the same wait; the retry it armed stays manual, and the
    // state stays starting (no skip is reported while it does).
    EXPECT_TRUE(h.scheduler().flags().retryManual);
    EXPECT_EQ(h.scheduler().status().state, State::starting);
    EXPECT_TRUE(skipReasons().empty());
    EXPECT_TRUE(h.calls("claim").empty());
    // This makes 39 s since the request, one second before the retry is due; the next 2 s carry it
    // to 41 s, when the claim must have gone out.
    h.clock.advance(38s);
    EXPECT_TRUE(h.calls("claim").empty());
    h.clock.advance(2s);
    ASSERT_EQ(h.calls("claim").size(), 1u);
    // The claim comes from the retry, not from the request directly, so the word shows that the
    // manual flag survived the wait.
    EXPECT_NE(h.calls("claim")[0].find("manual"), std::string::npos);
    ASSERT_TRUE(h.finish(manual));
}

TEST(ExtractionSchedulerCasesTest, ReadinessBlocksTheCheckBeforeAnythingIsClaimed)
{
    struct Case
    {
        const char* name;
        std::function<void(SchedulerHarness&)> arrange;
        State state;
        std::vector<QString> skips;
    };
    // Offline and unconnected chats are reported as skips with a state of their own. Missing
    // consent and a signed-out user leave the scheduler idle and report nothing.
    const std::vector<Case> cases = {
        {"no AI terms consent", [](SchedulerHarness& s) { s.aiTerms = false; }, State::idle, {}},
        {"offline", [](SchedulerHarness& s) { s.online = false; }, State::offline, {QStringLiteral("offline")}},
        {"chats not connected", [](SchedulerHarness& s) { s.connected = false; }, State::waitingForChats,
         {QStringLiteral("chats_loading")}},
        {"signed out", [](SchedulerHarness& s) { s.me.reset(); }, State::idle, {}},
    };
    for (const auto& c : cases) {
        SchedulerHarness local;
        c.arrange(local);
        Future<void> manual = local.scheduler().runNow();
        ASSERT_TRUE(local.finish(manual)) << c.name;
        EXPECT_TRUE(local.calls("claim").empty()) << c.name;
        // Readiness is tested before the sync as well as before the claim, so a blocked check
        // makes neither call.
        EXPECT_TRUE(local.calls("sync").empty()) << c.name;
        EXPECT_EQ(local.scheduler().status().state, c.state) << c.name;
        std::vector<QString> reasons;
        for (const auto& s : local.analytics->skipped())
            reasons.push_back(s.reason);
        EXPECT_EQ(reasons, c.skips) << c.name;
    }
}

TEST(ExtractionSchedulerCasesTest, TheSavedLeaseTokenIsReusedOnlyWhileItIsFresh)
{
    struct Case
    {
        const char* name;
        QString org;
        // Set only together with withRun, which is tested before the age is read; a lease without
        // a run has no heartbeat to judge.
        std::optional<std::chrono::seconds> heartbeatAge;
        bool withRun;
        bool reused;
    };
    // The limit is exclusive: 599 s is fresh and 600 s is not. A lease without a run is reused
    // when the workspace matches, and another workspace rules out reuse in any case.
    for (const Case& c : {Case{"another workspace", QStringLiteral("org-2"), std::nullopt, false, false},
                         Case{"heartbeat 599 s ago", QStringLiteral("org-1"), 599s, true, true},
                         Case{"heartbeat 600 s ago", QStringLiteral("org-1"), 600s, true, false},
                         Case{"no run, same workspace", QStringLiteral("org-1"), std::nullopt, false, true}}) {
        SchedulerHarness local;
        local.chunks = 0;
        std::optional<QString> run;
        // The age is counted back from 3234 ms after the start, when the check gets past its 2000
        // ms and 1234 ms of waiting. Counted from the start itself, the 599 s case would already
        // be over the limit.
        if (c.withRun) {
            run = QStringLiteral("run-old");
            // The claim's own run is the new one; the saved one only decides about the token.
            local.addRun(*run, ExtractionRunStatus::running, local.wallStart + 3234ms - *c.heartbeatAge);
        }
        local.savedLease = ExtractionAgentLease{c.org, QStringLiteral("saved-token"), run};
        Future<void> check = local.scheduler().wake(ExtractionWakeReason::timer);
        ASSERT_TRUE(local.finish(check)) << c.name;
        ASSERT_FALSE(local.calls("claim").empty()) << c.name;
        const std::string claim = local.calls("claim")[0];
        EXPECT_EQ(claim.find("saved-token") != std::string::npos, c.reused) << c.name << ": " << claim;
        // A stale token is not just forgotten: it is released under the workspace it was saved
        // for, org-2 in the first case, and the claim then uses a new token.
        if (!c.reused) {
            EXPECT_EQ(local.calls("release")[0], "release unfinished " + c.org.toStdString() + " saved-token") << c.name;
            EXPECT_NE(claim.find("token-1"), std::string::npos) << c.name;
        }
    }
}

TEST(ExtractionSchedulerCasesTest, ARefusedClaimWithAReusedTokenClearsTheSavedLease)
{
    // Both refusals leave the lease with somebody else; they differ only in the skip reason that
    // is reported.
    for (const auto& [reason, skip] : {std::pair{Reason::leased, "running_elsewhere"},
                                       std::pair{Reason::handoffRequested, "handoff_requested"}}) {
        SchedulerHarness local;
        // The same workspace and no run make this token reusable, so the refusal hits a saved
        // token and not a new one.
        local.savedLease = ExtractionAgentLease{QStringLiteral("org-1"), QStringLiteral("saved-token"), std::nullopt};
        local.claims = {ExtractionAgentClaim{reason, QStringLiteral("OTHER"), std::nullopt}};
        Future<void> check = local.scheduler().wake(ExtractionWakeReason::timer, true);
        ASSERT_TRUE(local.finish(check));
        // The token was refused, so keeping it would make later checks offer it again.
        EXPECT_FALSE(local.savedLease);
        ASSERT_EQ(local.analytics->skipped().size(), 1u);
        EXPECT_EQ(local.analytics->skipped()[0].reason, QString::fromLatin1(skip));
        EXPECT_TRUE(local.launches.empty());
        EXPECT_EQ(local.scheduler().status().state, State::idle);
    }
}

TEST_F(ExtractionSchedulerTest, StopWhileStartingGivesAClaimedLeaseBackAndRunsNoCycle)
{
    auto gate = std::make_shared<Completer<void>>();
    h.claimGate = gate;
    Future<void> manual = h.scheduler().runNow(QStringLiteral("get_started"));
    // Runs until the claim has been sent; the gate holds back its answer, so the stop below falls
    // between the two.
    ASSERT_TRUE(h.clock.advanceUntil([&] { return !h.calls("claim").empty(); }, 1s));
    EXPECT_EQ(h.scheduler().status().state, State::starting);
    h.scheduler().stopCurrentRun(QStringLiteral("autopilot"));
    // The state turns idle at once, without waiting for the claim to come back.
    EXPECT_EQ(h.scheduler().status().state, State::idle);
    // The claim is granted after the stop. The check must notice that and return the lease, or it
    // would stay held with no cycle to use it.
    gate->complete();
    ASSERT_TRUE(h.finish(manual));
    EXPECT_EQ(h.calls("release"), std::vector<std::string>{"release unfinished org-1 token-1"});
    EXPECT_FALSE(h.savedLease);
    EXPECT_TRUE(h.launches.empty());
    // The source given to runNow is recorded when the request is made, so it is there although no
    // cycle ran.
    EXPECT_EQ(h.analytics->requested(), std::vector<QString>{QStringLiteral("get_started")});
}

TEST_F(ExtractionSchedulerTest, AStopDuringTheCycleEndsItStopped)
{
    h.stepTime = 30s;
    Future<void> manual = h.scheduler().runNow();
    // The run uid is published after the launch; one more second and a step of 30 s put the stop
    // in the middle of the work.
    ASSERT_TRUE(h.clock.advanceUntil([&] { return h.scheduler().status().runUid.has_value(); }, 1min));
    h.clock.advance(1s);
    h.scheduler().stopCurrentRun(QStringLiteral("autopilot_page"));
    ASSERT_TRUE(h.finish(manual));
    EXPECT_EQ(h.session->generationsStopped, 1);
    EXPECT_EQ(completed().outcome, QStringLiteral("stopped"));
    EXPECT_EQ((*completed().properties)["stopped_from"], "autopilot_page");
    EXPECT_TRUE(h.notices.empty());
    // A stop by the user releases the lease as completed, so the work is not offered as left over,
    // while a hand-over releases it as unfinished.
    EXPECT_EQ(h.calls("release"), std::vector<std::string>{"release completed org-1 token-1"});
}

TEST_F(ExtractionSchedulerTest, ABusyAssistantDefersTheCheckBySixtySeconds)
{
    // Marks the assistant as busy, so the check puts itself off instead of claiming.
    h.fill = true;
    h.chunks = 0;
    Future<void> manual = h.scheduler().runNow();
    h.clock.advance(1s);
    EXPECT_EQ(skipReasons(), std::vector<QString>{QStringLiteral("deferred")});
    // Though the skip is reported, the manual request is still alive, so the state stays starting
    // until the deferred check runs.
    EXPECT_EQ(h.scheduler().status().state, State::starting);
    EXPECT_TRUE(h.calls("claim").empty());
    h.fill = false;
    // This makes 59 s since the request, just under the 60 s of the deferral; the 2 s below pass
    // it.
    h.clock.advance(58s);
    EXPECT_TRUE(h.calls("claim").empty());
    h.clock.advance(2s);
    EXPECT_EQ(h.calls("claim").size(), 1u);
    ASSERT_TRUE(h.finish(manual));
    EXPECT_EQ(h.scheduler().status().state, State::idle);
}

TEST_F(ExtractionSchedulerTest, ACarriedOnRunMissingHereEndsFailed)
{
    // The claim succeeds but names a run that was never added to the harness, so there is nothing
    // to resume.
    h.claims = {ExtractionAgentClaim{Reason::claimed, std::nullopt, QStringLiteral("run-gone")}};
    wakeAndFinish();
    EXPECT_EQ(completed().outcome, QStringLiteral("failed"));
    // Unfinished, because the run may still be carried on by a desktop that has it.
    EXPECT_EQ(h.calls("release"), std::vector<std::string>{"release unfinished org-1 token-1"});
    EXPECT_TRUE(h.launches.empty());
}

TEST(ExtractionSchedulerCasesTest, ThreeFailedSyncsBeforeACarryOnEndTheCycleFailed)
{
    SchedulerHarness local;
    local.claims = {ExtractionAgentClaim{Reason::claimed, std::nullopt, QStringLiteral("run-gone")}};
    local.syncFailures = 4; // the check's own sync, then the three attempts
    Future<void> check = local.scheduler().wake(ExtractionWakeReason::activation, true);
    ASSERT_TRUE(local.finish(check));
    // The check's own sync, the three attempts 0 s, 3 s and 10 s apart, then the one after the cycle.
    ASSERT_EQ(local.syncTimes.size(), 5u);
    // Index 0 is the check's own sync, 1 to 3 are the three attempts and 4 is the sync after the
    // cycle, so these two gaps lie between the attempts.
    EXPECT_EQ(local.syncTimes[2] - local.syncTimes[1], 3000ms);
    EXPECT_EQ(local.syncTimes[3] - local.syncTimes[2], 10000ms);
    EXPECT_EQ(local.calls("release"), std::vector<std::string>{"release unfinished org-1 token-1"});
    EXPECT_EQ(local.analytics->completed().back().outcome, QStringLiteral("failed"));
    EXPECT_TRUE(local.launches.empty());
}

TEST_F(ExtractionSchedulerTest, ACarriedOnRunIsPlannedForItsCollectionsAndKeepsItsBoundary)
{
    // The agent watches both collections, but the run to carry on lists only c2. Planning from the
    // agent alone would bring in c1 and its room !d1.
    h.collections = {collectionOf(QStringLiteral("c1")), collectionOf(QStringLiteral("c2"))};
    h.agent = h.agentWith({watchOf(QStringLiteral("c1"), ExtractionWatchRule::all, {QStringLiteral("!g1"), QStringLiteral("!d1")}),
                           watchOf(QStringLiteral("c2"), ExtractionWatchRule::groups, {QStringLiteral("!g1")})});
    ExtractionRunMake make;
    make.organisation = QStringLiteral("org-1");
    make.uid = QStringLiteral("run-old");
    make.triggerSource = ExtractionTrigger::scheduled;
    // The boundary of the old run is hours or more away from the harness's clock reading, so the
    // check below can tell a kept boundary from a new one.
    make.scope = Json{{"kind", "background"}, {"boundary", "2024-04-30T08:00:00.000Z"}};
    make.collections = Json::array({Json{{"uid", "c2"}}});
    make.startedAt = h.wallStart - 1h;
    h.runs[QStringLiteral("run-old")] = std::make_shared<ExtractionRun>(std::move(make), [&] { return h.wallNow(); });
    h.claims = {ExtractionAgentClaim{Reason::claimed, std::nullopt, QStringLiteral("run-old")}};
    wakeAndFinish();
    ASSERT_EQ(h.launches.size(), 1u);
    ASSERT_EQ(h.launches[0].collections.size(), 1u);
    EXPECT_EQ(h.launches[0].collections[0].uid(), QStringLiteral("c2"));
    EXPECT_EQ(h.launches[0].rooms, std::vector<QString>{QStringLiteral("!g1")});
    EXPECT_EQ(h.launches[0].scope.boundary, iso("2024-04-30T08:00:00Z"));
    // Compares the shared pointers: the launch gets the very run object held by the harness, not a
    // copy of it.
    EXPECT_EQ(h.launches[0].resume, h.runs[QStringLiteral("run-old")]);
    EXPECT_EQ(h.calls("finishRun"), std::vector<std::string>{"finishRun run-old"});
}

TEST_F(ExtractionSchedulerTest, ThePlanSummaryKeepsItsKeysInOrder)
{
    std::vector<ExtractionWindow> windows;
    const std::vector<collection::Collection> cs = {collectionOf(QStringLiteral("c1"))};
    ExtractionChunk chunk({ExtractionWindow::planned({.roomId = QStringLiteral("!a"), .collections = cs, .messageCount = 1}),
                           ExtractionWindow::planned({.roomId = QStringLiteral("!b"), .collections = cs, .messageCount = 1})});
    ExtractionChunk second({ExtractionWindow::planned({.roomId = QStringLiteral("!a"), .collections = cs, .messageCount = 1})});
    // Rooms are counted once and windows each time: the chunks hold !a, !b and !a, which gives 2
    // rooms and 3 windows. The collection count is the argument 2, although the windows name only
    // c1.
    const Json without = ExtractionScheduler::planSummary({chunk, second}, iso("2024-05-01T10:00:00Z"), 2, false,
                                                          {QStringLiteral("c1")}, {});
    // Comparing the dumped text, not the Json values, is what makes the order of the keys part of
    // the test.
    EXPECT_EQ(without.dump(), "{\"kind\":\"background\",\"boundary\":\"2024-05-01T10:00:00.000Z\",\"collections\":2,"
                              "\"rooms\":2,\"windows\":3,\"auto_accept\":false,\"auto_accept_collections\":[\"c1\"]}");
    // Missing chats are added up over the collections, two for c1 and one for c2, so 3. The
    // summary above has no such key, because its map is empty.
    const Json with = ExtractionScheduler::planSummary(
        {chunk}, iso("2024-05-01T10:00:00Z"), 1, true, {},
        {{QStringLiteral("c1"), {QStringLiteral("!x"), QStringLiteral("!y")}}, {QStringLiteral("c2"), {QStringLiteral("!z")}}});
    EXPECT_EQ(with.dump(), "{\"kind\":\"background\",\"boundary\":\"2024-05-01T10:00:00.000Z\",\"collections\":1,"
                           "\"rooms\":2,\"windows\":2,\"auto_accept\":true,\"auto_accept_collections\":[],"
                           "\"missing_chats\":3}");
}

TEST_F(ExtractionSchedulerTest, LeftoverChangesOfEndedOwnRunsInAutoCollectionsAreAccepted)
{
    // This run has ended too, but its scope lists no auto-accept collections, so its change must
    // be left alone.
    const auto ended = h.addRun(QStringLiteral("run-ended"), ExtractionRunStatus::done);
    ExtractionRunMake make;
    make.organisation = QStringLiteral("org-1");
    make.uid = QStringLiteral("run-auto");
    // A partial run counts as ended here, just as a done one does.
    make.status = ExtractionRunStatus::partial;
    make.createdByUid = QStringLiteral("me");
    make.scope = Json{{"auto_accept_collections", Json::array({"c1"})}};
    h.runs[QStringLiteral("run-auto")] = std::make_shared<ExtractionRun>(std::move(make), [&] { return h.wallNow(); });
    auto change = [](const char* uid, const char* run, const char* by, std::optional<QString> conversation,
                     const char* collection = "c1") {
        AiRecordChange::Make m;
        m.uid = QString::fromLatin1(uid);
        m.run = QString::fromLatin1(run);
        m.createdBy = QString::fromLatin1(by);
        m.conversation = std::move(conversation);
        m.collection = QString::fromLatin1(collection);
        m.record = std::make_shared<const Json>(Json::object());
        return AiRecordChange(std::move(m));
    };
    // Only the first change meets every condition. Each of the others breaks one: it belongs to a
    // conversation, was made by someone else, lies in a collection outside the scope, or comes
    // from a run without that scope.
    h.changes = {change("mine", "run-auto", "me", std::nullopt),
                 change("in-conversation", "run-auto", "me", QStringLiteral("conv")),
                 change("someone-else", "run-auto", "other", std::nullopt),
                 change("other-collection", "run-auto", "me", std::nullopt, "c2"),
                 change("no-auto-scope", "run-ended", "me", std::nullopt)};
    EXPECT_EQ(ExtractionScheduler::leftoverChanges(
                  {ended, h.runs[QStringLiteral("run-auto")]}, h.changes, QStringLiteral("me"), [](const QString&) { return false; }),
              QStringList{QStringLiteral("mine")});
    // The callback can veto: with true for everything, even the change accepted above is left out.
    EXPECT_TRUE(ExtractionScheduler::leftoverChanges({h.runs[QStringLiteral("run-auto")]}, h.changes,
                                                     QStringLiteral("me"), [](const QString&) { return true; })
                    .isEmpty());
    // Without a known user no change can count as one's own, so the list is empty.
    EXPECT_TRUE(ExtractionScheduler::leftoverChanges({h.runs[QStringLiteral("run-auto")]}, h.changes, std::nullopt,
                                                     [](const QString&) { return false; })
                    .isEmpty());
    // The same data now goes through a whole check. With no chunks there is no new run, so the
    // accepted change can only be a leftover.
    h.chunks = 0;
    wakeAndFinish();
    EXPECT_EQ(h.accepted, std::vector<QStringList>{QStringList{QStringLiteral("mine")}});
}

TEST(ExtractionCycleNoticeTest, TheNoticeTellsWhatWasMadeAndWhereItLeads)
{
    ExtractionCycleNotice::Words words;
    // Keeps the part of the key after its last dot and adds the count if there is one, so a key
    // ending in ".created" with 2 reads created(2).
    words.text = [](const QString& key, std::optional<qint64> count) {
        return count ? key.section('.', -1) + QStringLiteral("(%1)").arg(*count) : key.section('.', -1);
    };
    // Reads exactly two query pairs in the order given, so the route checks also fix that tab
    // comes before entry.
    words.autopilotRoute = [](const std::vector<std::pair<QString, QString>>& query) {
        return QStringLiteral("/home/autopilot?") + query[0].first + "=" + query[0].second + "&" + query[1].first + "="
               + query[1].second;
    };
    // The fields are created, updated, waiting and chats. Nothing waits here, so the body has no
    // waiting part and the route leads to the history tab.
    const ExtractionCycleNotice applied{2, 1, 0, 1};
    EXPECT_EQ(applied.body(words), QStringLiteral("created(2), updated(1) from_chats(1)"));
    EXPECT_EQ(applied.route(words), QStringLiteral("/home/autopilot?tab=history&entry=notification"));
    // Zero counts drop out of the text: neither created nor from_chats appears. Four waiting
    // changes switch the route to the drafts tab.
    const ExtractionCycleNotice waiting{0, 4, 4, 0};
    EXPECT_EQ(waiting.body(words), QStringLiteral("updated(4) \u00B7 waiting(4)"));
    EXPECT_EQ(waiting.route(words), QStringLiteral("/home/autopilot?tab=drafts&entry=notification"));

    ExtractionRunMake make;
    make.organisation = QStringLiteral("org-1");
    ExtractionRun nothing(make, [] { return utils::Instant{}; });
    // The run made no drafts, so there is no notice even with 3 chats and 5 waiting changes passed
    // in.
    EXPECT_FALSE(ExtractionCycleNotice::forRun(nothing, 3, 5));
    // The builder was copied into the first run, not moved, so it can be changed and used again.
    make.draftsCreated = 3;
    ExtractionRun three(make, [] { return utils::Instant{}; });
    // The chat count comes before the waiting count in the call but after it in the notice: 2 and
    // 3 end up as the last two fields in the order 3, 2.
    EXPECT_EQ(ExtractionCycleNotice::forRun(three, 2, 3), (ExtractionCycleNotice{3, 0, 3, 2}));

    AiRecordChange::Make change;
    change.record = std::make_shared<const Json>(Json{{"chats", Json::array({Json{{"room_id", "!a"}}})}});
    const std::vector<collection::Record> records = {recordWithChats({QStringLiteral("!a"), QStringLiteral("!b")})};
    // The change names !a and the record names !a and !b; the shared room is counted once, so the
    // result is 2 and not 3.
    EXPECT_EQ(ExtractionCycleNotice::chatsOf({AiRecordChange(change)}, records), 2);
}

TEST(ExtractionSchedulerPorts, ABuildWithoutItsRetirementFailsNamingIt)
{
    SchedulerHarness h;
    // Starts from a full set of ports and clears one, so the message must list that one alone.
    ExtractionScheduler::Ports ports = h.ports();
    ports.retire = nullptr;
    try {
        ExtractionScheduler scheduler(std::move(ports));
        // Reached only if the constructor did not throw; without it the test would pass when no
        // error came at all.
        ADD_FAILURE() << "built without its retirement";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(std::string(e.what()), "ExtractionScheduler: required ports unset: retire");
    }
}

} // namespace scheduler_test
} // namespace pellum::test
