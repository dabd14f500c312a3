// The fill queue over a scripted launcher and sessions whose steps the test releases one
// by one, and the plan of a fill over fakes of the chats, coverage and session launch.
#include "core/errors/Errors.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "services/extraction/runner/ExtractionFill.h"
#include "services/extraction/runner/ExtractionFillPlan.h"
#include "services/extraction/runner/ExtractionFillWatch.h"
#include "tests/services/extraction/RunnerTestSupport.h"
#include "tests/services/extraction/SchedulerTestSupport.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <deque>
#include <nlohmann/json.hpp>

namespace pellum::test {
namespace {

using namespace extraction;

// The parsed optional is dereferenced unchecked, so the text must be a valid ISO time.
utils::Instant at(const char* text)
{
    return *utils::parseIsoTime(text);
}

// A running run with a fixed start. The function passed as second argument returns that same
// instant, so nothing here depends on the real time.
ExtractionRunPtr runOf(const QString& uid)
{
    ExtractionRunMake make;
    make.organisation = QStringLiteral("org-1");
    make.uid = uid;
    make.status = ExtractionRunStatus::running;
    make.triggerSource = ExtractionTrigger::agent;
    make.startedAt = at("2024-05-01T10:00:00Z");
    return std::make_shared<ExtractionRun>(std::move(make), [] { return at("2024-05-01T10:00:00Z"); });
}

//! A session with one step per result; each step waits until the test releases it.
class GatedSession : public ExtractionCycleSession
{
public:
    GatedSession(ExtractionRunPtr run, std::vector<ExtractionRunResult> steps) : m_run(std::move(run)), m_steps(std::move(steps))
    {
        for (std::size_t i = 0; i < m_steps.size(); ++i)
            m_gates.emplace_back();
    }

    ExtractionRunPtr run() const override { return m_run; }
    int stepsTaken() const override { return m_taken; }
    bool yielded() const override { return false; }
    // A stop ends this at once, whatever the number of steps. Otherwise it compares steps taken
    // with steps scripted: after one of three it is true, after one of one it is false.
    bool hasChunksLeft() const override { return !stopped && static_cast<std::size_t>(m_taken) < m_steps.size(); }
    Future<void> stop() override
    {
        ++stops;
        stopped = true;
        return Future<void>::ready();
    }

    Future<void> runToEnd(ExtractionCycleCallbacks callbacks) override
    {
        for (std::size_t i = 0; i < m_steps.size(); ++i) {
            // Both conditions are read only here, between steps. A stop that arrives while a step
            // waits at its gate takes effect after that step has been released and counted.
            if (callbacks.isDisplaced() || callbacks.shouldStop())
                co_return;
            Future<void> before = callbacks.beforeStep();
            co_await before;
            // Hands the fill a way to halt the generation of this step. It only counts here and
            // does not open the gate, so a halted step still needs release().
            callbacks.conversation([this] { ++generationsStopped; });
            Future<void> gate = m_gates[i].future();
            co_await gate;
            // Counted before the failure below, so a failed step is a taken one. hasChunksLeft()
            // relies on this when a session's only step fails.
            ++m_taken;
            if (failAfterStep)
                throw std::runtime_error("the provider answered 500");
            // Awaited before the loop goes on, so the fill has dealt with one result before the
            // next step checks for a stop.
            Future<void> counted = callbacks.onStep(m_steps[i]);
            co_await counted;
        }
    }

    //! Lets the next waiting step go on.
    void release()
    {
        // Gates open in order, and a call past the last one does nothing. A gate may be opened
        // before its step gets there, and that step then passes without waiting.
        if (m_released < m_gates.size())
            m_gates[m_released++].complete();
    }
    void releaseAll()
    {
        // Opens the gates of later steps too, so the session can run to its end without further
        // calls. It still checks for a stop before each step.
        while (m_released < m_gates.size())
            release();
    }

    int generationsStopped = 0;
    bool failAfterStep = false;
    int stops = 0;
    bool stopped = false;

private:
    ExtractionRunPtr m_run;
    std::vector<ExtractionRunResult> m_steps;
    std::vector<Completer<void>> m_gates;
    std::size_t m_released = 0;
    int m_taken = 0;
};

//! The queue over a launcher that answers each conversation as the test scripted it.
struct QueueWorld
{
    // How the launch for one conversation behaves. A conversation without an entry gets these
    // defaults: a session of one step with an empty result.
    struct Script
    {
        // The least number of steps. A longer results list wins over it.
        int steps = 1;
        bool nothing = false;
        bool fails = false;
        //! The launch waits for this when set.
        std::shared_ptr<Completer<void>> hold;
        std::vector<ExtractionRunResult> results;
    };

    std::map<QString, Script> scripts;
    std::vector<QString> launched;
    //! The waiting list's length when each launch began.
    std::vector<std::size_t> waitingAtLaunch;
    std::map<QString, std::shared_ptr<GatedSession>> sessions;
    std::vector<QString> finished;
    int syncs = 0;
    bool syncFails = false;
    int autoApplied = 0;
    bool autoApplyFails = false;
    std::unique_ptr<ExtractionFillQueue> queue;

    QueueWorld()
    {
        ExtractionFillQueue::Ports p;
        // The lambdas capture this and the queue belongs to the world, so a world must not be
        // moved or copied once built.
        p.launcher = [this](ExtractionFillRequest request) { return launch(std::move(request)); };
        p.autoApply = [this](ExtractionRunResult, ExtractionRunPtr) {
            // Attempts are counted, failed ones included; syncRuns below counts in the same way.
            ++autoApplied;
            if (autoApplyFails)
                return Future<ExtractionAutoStep>::failed(std::make_exception_ptr(std::runtime_error("accept failed")));
            return Future<ExtractionAutoStep>::ready(ExtractionAutoStep{});
        };
        p.syncRuns = [this] {
            ++syncs;
            if (syncFails)
                return Future<void>::failed(std::make_exception_ptr(std::runtime_error("offline")));
            return Future<void>::ready();
        };
        queue = std::make_unique<ExtractionFillQueue>(std::move(p));
    }

    Future<ExtractionFillLaunch> launch(ExtractionFillRequest request)
    {
        const QString id = request.conversationId;
        launched.push_back(id);
        // Read before the first suspension, so it shows the list exactly as it was when the queue
        // called the launcher.
        waitingAtLaunch.push_back(queue->waiting().value().size());
        // A copy, so the script a launch follows is fixed when it begins, even if it then waits on
        // the hold. The lookup adds a default entry for an unknown conversation.
        Script script = scripts[id];
        if (script.hold) {
            Future<void> held = script.hold->future();
            co_await held;
        }
        // Comes after the hold, so a scripted failure can also be delayed until the test lets the
        // launch go on.
        if (script.fails)
            throw StateError("No organisation is currently selected");
        ExtractionFillLaunch out;
        // Set before the early return below, so a launch that finds nothing still reports when the
        // collection was last read.
        out.lastRead[QStringLiteral("c1")] = at("2024-04-01T08:00:00Z");
        if (script.nothing)
            co_return out;
        std::vector<ExtractionRunResult> results = script.results;
        // Pads with empty results and never cuts: two results with steps 1 stay two, and no
        // results with steps 3 become three empty ones.
        results.resize(std::max<std::size_t>(results.size(), static_cast<std::size_t>(script.steps)));
        auto session = std::make_shared<GatedSession>(runOf(QStringLiteral("run-") + id), std::move(results));
        // Kept by conversation so that a test can release the steps of the very session the queue
        // is running.
        sessions[id] = session;
        out.session = session;
        out.collections = {collectionOf(QStringLiteral("c1"))};
        out.messages = 12;
        out.chats = 3;
        co_return out;
    }

    ExtractionFillRequest request(const QString& conversation)
    {
        ExtractionFillRequest r{.agent = agentOf({}), .collections = {collectionOf(QStringLiteral("c1"))},
                                .conversationId = conversation};
        // Records the end of each fill in order. A test that sets its own onFinished replaces
        // this, and that fill is then missing from finished.
        r.onFinished = [this](const ExtractionFillPtr& fill) { finished.push_back(fill->conversationId()); };
        return r;
    }

    std::vector<QString> waitingIds() const
    {
        std::vector<QString> out;
        for (const ExtractionFillWaiting& entry : queue->waiting().value())
            out.push_back(entry.conversationId);
        return out;
    }
};

TEST(ExtractionFillQueueTest, NotBusyBeforeAnyFillAndAfterOneHasFinished)
{
    QueueWorld world;
    // A queue that has never run has no current fill, and asking whether it is busy must work in
    // that state too.
    EXPECT_FALSE(world.queue->isBusy());
    const ExtractionFillStart start = await(world.queue->begin(world.request("a")));
    ASSERT_TRUE(start.fill);
    // Position 0 means the fill started at once. Waiting requests count from 1.
    EXPECT_EQ(start.position, 0);
    EXPECT_FALSE(start.queued());
    EXPECT_EQ(start.messages, 12);
    EXPECT_EQ(start.chats, 3);
    EXPECT_TRUE(world.queue->isBusy());
    EXPECT_EQ(world.queue->runningSteps(), 1);
    world.sessions["a"]->releaseAll();
    ASSERT_TRUE(spinUntil([&] { return start.fill->finished(); }));
    EXPECT_FALSE(world.queue->isBusy());
    EXPECT_EQ(world.queue->runningSteps(), 0);
    // The finished fill stays current until another starts.
    EXPECT_EQ(world.queue->current().value(), start.fill);
}

TEST(ExtractionFillQueueTest, AWatchIsToldOfEachFillOnceWhenItHasEndedAndNothingAfterItStops)
{
    QueueWorld world;
    // This fill ends before the watch begins but stays current in the queue, so the watch meets a
    // finished fill at its start and must not report it.
    const ExtractionFillStart before = await(world.queue->begin(world.request("old")));
    world.sessions["old"]->releaseAll();
    ASSERT_TRUE(spinUntil([&] { return before.fill->finished(); }));

    std::vector<QString> told;
    std::function<void()> stop = watchFinishedFills(*world.queue, [&told](const ExtractionFillPtr& fill) {
        EXPECT_TRUE(fill->finished());
        told.push_back(fill->conversationId());
    });
    EXPECT_TRUE(told.empty()) << "a fill that ended before the watch is not told";

    const ExtractionFillStart first = await(world.queue->begin(world.request("a")));
    const ExtractionFillStart second = await(world.queue->begin(world.request("b")));
    ASSERT_TRUE(second.queued());
    world.sessions["a"]->release();
    EXPECT_TRUE(told.empty()) << "one step done, the fill still runs";
    world.sessions["a"]->releaseAll();
    // The start of b resolves only after a has ended, so the watch must have told of a by now. It
    // also has to move on to b, whose end is expected next.
    const ExtractionFillStart secondStarted = await(*second.queuedStart);
    EXPECT_EQ(told, (std::vector<QString>{"a"}));
    world.sessions["b"]->releaseAll();
    ASSERT_TRUE(spinUntil([&] { return secondStarted.fill->finished(); }));
    EXPECT_EQ(told, (std::vector<QString>{"a", "b"}));

    stop();
    // Stopping twice must do no harm. The fill that runs afterwards leaves the list of told fills
    // unchanged.
    stop();
    const ExtractionFillStart third = await(world.queue->begin(world.request("c")));
    world.sessions["c"]->releaseAll();
    ASSERT_TRUE(spinUntil([&] { return third.fill->finished(); }));
    EXPECT_EQ(told, (std::vector<QString>{"a", "b"}));
}

TEST(ExtractionFillQueueTest, AWatchBegunWhileAFillRunsIsToldWhenThatFillEnds)
{
    QueueWorld world;
    // The fill is already current when the watch begins, so the watch has to follow the current
    // fill and not only later changes of it.
    const ExtractionFillStart running = await(world.queue->begin(world.request("a")));
    std::vector<QString> told;
    std::function<void()> stop =
        watchFinishedFills(*world.queue, [&told](const ExtractionFillPtr& fill) { told.push_back(fill->conversationId()); });
    world.sessions["a"]->releaseAll();
    ASSERT_TRUE(spinUntil([&] { return running.fill->finished(); }));
    EXPECT_EQ(told, (std::vector<QString>{"a"}));
    stop();
}

TEST(ExtractionFillQueueTest, RequestsWaitWithPositionsAndStartInOrder)
{
    QueueWorld world;
    const ExtractionFillStart first = await(world.queue->begin(world.request("a")));
    const ExtractionFillStart second = await(world.queue->begin(world.request("b")));
    const ExtractionFillStart third = await(world.queue->begin(world.request("c")));
    // The running fill is not counted: b is first in the waiting list and c second.
    EXPECT_EQ(second.position, 1);
    EXPECT_EQ(third.position, 2);
    ASSERT_TRUE(second.queued());
    ASSERT_TRUE(third.queued());
    // A queued answer carries no fill. The fill arrives later through queuedStart, which resolves
    // when the request's turn comes.
    EXPECT_FALSE(second.fill);
    EXPECT_EQ(world.waitingIds(), (std::vector<QString>{"b", "c"}));

    world.sessions["a"]->releaseAll();
    const ExtractionFillStart secondStarted = await(*second.queuedStart);
    ASSERT_TRUE(secondStarted.fill);
    EXPECT_EQ(secondStarted.fill->conversationId(), "b");
    EXPECT_EQ(world.queue->current().value(), secondStarted.fill);
    EXPECT_EQ(world.waitingIds(), (std::vector<QString>{"c"}));
    // Only one fill runs at a time, so c must not start while b still has an open step.
    EXPECT_FALSE(third.queuedStart->isReady());

    world.sessions["b"]->releaseAll();
    const ExtractionFillStart thirdStarted = await(*third.queuedStart);
    ASSERT_TRUE(thirdStarted.fill);
    world.sessions["c"]->releaseAll();
    ASSERT_TRUE(spinUntil([&] { return thirdStarted.fill->finished(); }));
    EXPECT_EQ(world.launched, (std::vector<QString>{"a", "b", "c"}));
    // Each waiting request left the list before its own start ran.
    EXPECT_EQ(world.waitingAtLaunch, (std::vector<std::size_t>{0, 1, 0}));
    EXPECT_EQ(world.finished, (std::vector<QString>{"a", "b", "c"}));
    EXPECT_TRUE(world.waitingIds().empty());
}

TEST(ExtractionFillQueueTest, ARequestMadeWhileAnotherPlansIsQueued)
{
    QueueWorld world;
    // The hold keeps the first launch unfinished, so the queue is busy although no fill exists
    // yet.
    world.scripts["a"].hold = std::make_shared<Completer<void>>();
    world.scripts["a"].nothing = true;
    const Future<ExtractionFillStart> first = world.queue->begin(world.request("a"));
    EXPECT_TRUE(world.queue->isBusy());
    // begin() answers a queued request without waiting for its turn. This await would otherwise
    // never end, as the first launch is still held.
    const ExtractionFillStart second = await(world.queue->begin(world.request("b")));
    EXPECT_EQ(second.position, 1);

    // The first finds nothing new: it answers with what was last read and the next
    // request starts at once.
    world.scripts["a"].hold->complete();
    const ExtractionFillStart nothing = await(first);
    // Neither a fill nor a place in the queue: this is how a start that found nothing to read is
    // told apart from the other two outcomes.
    EXPECT_FALSE(nothing.fill);
    EXPECT_FALSE(nothing.queued());
    EXPECT_EQ(nothing.lastRead.at("c1"), at("2024-04-01T08:00:00Z"));
    const ExtractionFillStart started = await(*second.queuedStart);
    ASSERT_TRUE(started.fill);
    EXPECT_EQ(started.fill->conversationId(), "b");
}

TEST(ExtractionFillQueueTest, AQueuedStartThatFailsWithNobodyWaitingLetsTheNextStart)
{
    QueueWorld world;
    // The failure appears only when b is launched, after a has ended. begin() for b therefore
    // still succeeds and answers with a queued start.
    world.scripts["b"].fails = true;
    const ExtractionFillStart first = await(world.queue->begin(world.request("a")));
    const ExtractionFillStart second = await(world.queue->begin(world.request("b")));
    const ExtractionFillStart third = await(world.queue->begin(world.request("c")));
    // Nobody awaits the second's queued start.
    world.sessions["a"]->releaseAll();
    const ExtractionFillStart thirdStarted = await(*third.queuedStart);
    ASSERT_TRUE(thirdStarted.fill);
    EXPECT_EQ(thirdStarted.fill->conversationId(), "c");
    // The error stays in the queued start, and asking for its result throws it, even long after
    // the queue has gone on to c.
    ASSERT_TRUE(second.queuedStart->isReady());
    EXPECT_THROW(second.queuedStart->result(), StateError);
    // The current fill is c, still waiting at its gate. The failed b never became a fill.
    EXPECT_FALSE(world.queue->current().value()->finished());
}

TEST(ExtractionFillQueueTest, AFailedLaunchFailsTheStartAndFreesTheQueue)
{
    QueueWorld world;
    world.scripts["a"].fails = true;
    // A request that starts at once gets the launch error directly from begin(), unlike a queued
    // one, which gets it through queuedStart.
    EXPECT_THROW(await(world.queue->begin(world.request("a"))), StateError);
    // The place taken while planning must be given back on failure, or every later request would
    // wait behind a fill that never existed.
    EXPECT_FALSE(world.queue->isBusy());
    const ExtractionFillStart next = await(world.queue->begin(world.request("b")));
    EXPECT_TRUE(next.fill);
}

TEST(ExtractionFillQueueTest, AnEndHandlerThatThrowsStillLetsTheQueueMoveOn)
{
    QueueWorld world;
    ExtractionFillRequest throwing = world.request("a");
    // Replaces the recording handler with one that throws at the end of the fill, just where the
    // queue has to start the next request.
    throwing.onFinished = [](const ExtractionFillPtr&) { throw std::runtime_error("the card is gone"); };
    const ExtractionFillStart first = await(world.queue->begin(std::move(throwing)));
    const ExtractionFillStart second = await(world.queue->begin(world.request("b")));
    world.sessions["a"]->releaseAll();
    const ExtractionFillStart started = await(*second.queuedStart);
    ASSERT_TRUE(started.fill);
    // The fill counts as finished even though its end handler threw.
    EXPECT_TRUE(first.fill->finished());
}

TEST(ExtractionFillQueueTest, AFailingRunStillSyncsFinishesAndCallsItsEnd)
{
    QueueWorld world;
    // Two failures come together here, the step and then the sync. Neither may keep the fill from
    // finishing or its end handler from being called.
    world.syncFails = true;
    const ExtractionFillStart start = await(world.queue->begin(world.request("a")));
    // Set after the launch but before the release. The session reads the flag only once its gate
    // is open, so the first step already fails.
    world.sessions["a"]->failAfterStep = true;
    world.sessions["a"]->releaseAll();
    ASSERT_TRUE(spinUntil([&] { return start.fill->finished(); }));
    EXPECT_EQ(world.syncs, 1);
    EXPECT_EQ(world.finished, std::vector<QString>{"a"});
    EXPECT_FALSE(world.queue->isBusy());
}

TEST(ExtractionFillQueueTest, AFailedRunIsStoppedOnlyWhileChunksAreLeft)
{
    struct Case
    {
        int steps;
        int stops;
    };
    // One step of three failed: two chunks would be left open. The only step failed:
    // nothing is left to end.
    for (const Case c : {Case{3, 1}, Case{1, 0}}) {
        SCOPED_TRACE(c.steps);
        QueueWorld world;
        world.scripts["a"].steps = c.steps;
        const ExtractionFillStart start = await(world.queue->begin(world.request("a")));
        world.sessions["a"]->failAfterStep = true;
        // Opens one gate only. The step is counted and then throws, leaving 1 of 3 taken in the
        // first case and 1 of 1 in the second, and so one stop and none.
        world.sessions["a"]->release();
        ASSERT_TRUE(spinUntil([&] { return start.fill->finished(); }));
        EXPECT_EQ(world.sessions["a"]->stops, c.stops);
        EXPECT_EQ(world.syncs, 1);
        EXPECT_EQ(world.finished, std::vector<QString>{"a"});
    }
}

TEST(ExtractionFillQueueTest, StepsCountFoundPerCollectionAndUpdatedRecordsOnce)
{
    QueueWorld world;
    ExtractionRunResult one;
    // Record r1 is drafted again in the second step. The found counts therefore become 2 for c1
    // and 1 for c2.
    one.drafted = {{QStringLiteral("c1"), false, QStringLiteral("r1")}, {QStringLiteral("c2"), true, QStringLiteral("r2")}};
    one.amended = {QStringLiteral("old-1")};
    one.pending = {QStringLiteral("old-2")};
    ExtractionRunResult two;
    two.drafted = {{QStringLiteral("c1"), false, QStringLiteral("r1")}};
    // Updated records form a set over amended and pending together. old-1 is amended twice and
    // old-2 is first pending and then amended, yet each appears once.
    two.amended = {QStringLiteral("old-2"), QStringLiteral("old-1")};
    world.scripts["a"].results = {one, two};
    world.scripts["a"].steps = 2;
    world.autoApplyFails = true;
    const ExtractionFillStart start = await(world.queue->begin(world.request("a")));
    int notices = 0;
    // Added after the start, so the count covers only what follows: the two steps and the finish.
    start.fill->listen([&] { ++notices; });
    world.sessions["a"]->releaseAll();
    ASSERT_TRUE(spinUntil([&] { return start.fill->finished(); }));
    // A record reported in two steps counts in each.
    EXPECT_EQ(start.fill->found(), (std::map<QString, int>{{"c1", 2}, {"c2", 1}}));
    EXPECT_EQ(start.fill->updated(), (QSet<QString>{"old-1", "old-2"}));
    // A failed automatic apply does not stop the run.
    EXPECT_EQ(world.autoApplied, 2);
    EXPECT_EQ(notices, 3);
}

TEST(ExtractionFillQueueTest, AStopHaltsTheStepInHandOnceAndTheSessionEndsAtTheBoundary)
{
    QueueWorld world;
    world.scripts["a"].steps = 3;
    const ExtractionFillStart start = await(world.queue->begin(world.request("a")));
    // Lets the session reach its first gate. By then it has handed over its way to halt the
    // generation, and the stop below has something to call.
    settle();
    int notices = 0;
    start.fill->listen([&] { ++notices; });
    start.fill->stop();
    // A repeated stop neither halts the generation again nor notifies the listener, so both counts
    // stay at 1.
    start.fill->stop();
    EXPECT_TRUE(start.fill->stopping());
    EXPECT_EQ(world.sessions["a"]->generationsStopped, 1);
    EXPECT_EQ(notices, 1);
    // The step in hand still completes and is counted. The session then sees the stop before its
    // second step and returns, with 1 of 3 steps taken.
    world.sessions["a"]->release();
    ASSERT_TRUE(spinUntil([&] { return start.fill->finished(); }));
    EXPECT_EQ(world.sessions["a"]->stepsTaken(), 1);
    notices = 0;
    // A fill that has finished ignores a stop and tells its listeners nothing.
    start.fill->stop();
    EXPECT_EQ(notices, 0);
}

// --- the plan ---

struct PlanWorld
{
    std::optional<QString> organisation = QStringLiteral("org-1");
    std::vector<QString> groups{"!g1", "!g2"};
    std::vector<QString> direct{"!d1"};
    std::map<QString, utils::Instant> lastRead{{"c1", at("2024-04-01T08:00:00Z")}};
    bool lastReadFails = false;
    // Holds the rooms passed to the last read query. It is empty both when no query was made and
    // when one was made without a choice of rooms.
    std::optional<std::vector<QString>> lastReadRooms;
    std::vector<ExtractionScopeResolver::CatchUpRequests> catchUps;
    // One entry per catch-up query, true when the planner passed a store of its own for the
    // starts.
    std::vector<bool> storesGiven;
    std::vector<ExtractionFillSessionRequest> sessionRequests;
    bool launchesSession = true;
    std::vector<ExtractionChunk> chunks;

    // Builds a new planner on each call. Its ports read this world when they are called, so
    // changes made after the call still count, and the world must outlive the planner.
    ExtractionFillPlanner planner()
    {
        ExtractionFillPlanner::Ports p;
        p.organisation = [this] { return organisation; };
        // No value asks for all chats, groups first and then direct ones. True gives only the
        // direct chats and false only the groups.
        p.visibleRooms = [this](std::optional<bool> isDirect) {
            std::vector<QString> out;
            if (!isDirect || !*isDirect)
                out.insert(out.end(), groups.begin(), groups.end());
            if (!isDirect || *isDirect)
                out.insert(out.end(), direct.begin(), direct.end());
            return Future<std::vector<QString>>::ready(out);
        };
        p.lastRead = [this](std::vector<QString>, QString, std::optional<std::vector<QString>> rooms) {
            lastReadRooms = rooms;
            if (lastReadFails)
                return Future<std::map<QString, utils::Instant>>::failed(
                    std::make_exception_ptr(std::runtime_error("database is locked")));
            return Future<std::map<QString, utils::Instant>>::ready(lastRead);
        };
        p.catchUpStarts = [this](ExtractionScopeResolver::CatchUpRequests requests, QString,
                                 std::optional<ExtractionStartStore> store) {
            catchUps.push_back(requests);
            storesGiven.push_back(store.has_value());
            // No start is ever found here, so the starts a test sees in a session request come
            // from its watches or from the request.
            return Future<StartsByRoom>::ready({});
        };
        p.launchSession = [this](ExtractionFillSessionRequest request) {
            sessionRequests.push_back(request);
            ExtractionCycleLaunch launch;
            // The session has no steps, as these tests only look at what was planned and never run
            // it. Without a session the launch means there was nothing to read.
            if (launchesSession)
                launch.session = std::make_shared<GatedSession>(runOf("run-1"), std::vector<ExtractionRunResult>{});
            launch.chunks = chunks;
            return Future<ExtractionCycleLaunch>::ready(launch);
        };
        p.now = [] { return at("2024-05-01T12:00:00Z"); };
        return ExtractionFillPlanner(std::move(p));
    }
};

// A stored watch that differs from a newly made one in rule, active, auto-accept and catch-up, so
// tests can tell a kept setting from a replaced one. Its starts hold one chat that the tests
// choose, "!g1", and one they do not, "!other".
ExtractionWatch storedWatch(const QString& collection)
{
    ExtractionWatch::Make make;
    make.collection = collection;
    make.rule = ExtractionWatchRule::groups;
    make.startFrom = at("2024-01-01T00:00:00Z");
    make.addedAt = at("2024-01-01T00:00:00Z");
    make.roomStarts = {{"!g1", at("2024-02-01T00:00:00Z")}, {"!other", at("2024-02-02T00:00:00Z")}};
    make.active = false;
    make.autoAccept = true;
    make.catchUp = 7;
    return ExtractionWatch(std::move(make));
}

TEST(ExtractionFillPlanTest, AWatchOverChosenChatsWithoutWatchOrStartStartsNow)
{
    const utils::Instant now = at("2024-05-01T12:00:00Z");
    // nullptr stands for a collection without a stored watch. With no start given either, the
    // current time becomes the start, and the chats get no starts of their own.
    const ExtractionWatch watch =
        ExtractionFillPlanner::watchOver(nullptr, "c1", std::nullopt, now, QStringList{"!g1", "!d1"});
    EXPECT_EQ(watch.rule(), ExtractionWatchRule::selected);
    EXPECT_EQ(watch.roomIds(), (QStringList{"!g1", "!d1"}));
    EXPECT_TRUE(watch.active());
    EXPECT_FALSE(watch.autoAccept());
    EXPECT_EQ(watch.startFrom(), now);
    EXPECT_EQ(watch.addedAt(), now);
    EXPECT_TRUE(watch.roomStarts().empty());
}

TEST(ExtractionFillPlanTest, AWatchOverChosenChatsWithAStartSetsThemAndKeepsTheRest)
{
    const ExtractionWatch stored = storedWatch("c1");
    const utils::Instant from = at("2024-04-20T00:00:00Z");
    const ExtractionWatch watch =
        ExtractionFillPlanner::watchOver(&stored, "c1", from, at("2024-05-01T12:00:00Z"), QStringList{"!g1", "!d1"});
    // The given start replaces the stored one of "!g1", which was 1 February, and is added for
    // "!d1". "!other" was not chosen and keeps its own.
    EXPECT_EQ(watch.roomStarts().at("!g1"), from);
    EXPECT_EQ(watch.roomStarts().at("!d1"), from);
    EXPECT_EQ(watch.roomStarts().at("!other"), at("2024-02-02T00:00:00Z"));
    // The stored watch was inactive. Asking for a read turns the planned one on.
    EXPECT_TRUE(watch.active());
    // A read into a collection with a watch keeps its own settings.
    EXPECT_TRUE(watch.autoAccept());
    EXPECT_EQ(watch.catchUp(), 7);
}

TEST(ExtractionFillPlanTest, ThePlannedAgentCoversExactlyTheRequestedCollections)
{
    // Only c1 is both watched and asked for: c2 has no watch, and c3 is watched but not requested.
    const ExtractionAgent agent = agentOf({storedWatch("c1"), storedWatch("c3")});
    const std::vector<collection::Collection> asked{collectionOf("c1"), collectionOf("c2")};
    const utils::Instant now = at("2024-05-01T12:00:00Z");

    // With no chosen chats each watch supplies its own. c2 is left out because nothing says which
    // chats to read for it, and c3 because nobody asked.
    const ExtractionAgent own = ExtractionFillPlanner::plannedAgent(agent, asked, std::nullopt, std::nullopt, now);
    ASSERT_EQ(own.collections().size(), 1u);
    EXPECT_EQ(own.collections()[0].collection(), "c1");
    EXPECT_TRUE(own.collections()[0].active());
    EXPECT_EQ(own.collections()[0].rule(), ExtractionWatchRule::groups);

    const utils::Instant from = at("2024-04-20T00:00:00Z");
    // With chosen chats a watch is no longer needed, so c2 gets one made for this plan, and both
    // collections read "!d1" from the same start.
    const ExtractionAgent chosen = ExtractionFillPlanner::plannedAgent(agent, asked, QStringList{"!d1"}, from, now);
    ASSERT_EQ(chosen.collections().size(), 2u);
    for (const ExtractionWatch& watch : chosen.collections()) {
        EXPECT_EQ(watch.roomIds(), QStringList{"!d1"});
        EXPECT_EQ(watch.roomStarts().at("!d1"), from);
    }
    // The watch made for c2 begins at the given start and not at the current time.
    EXPECT_EQ(chosen.collections()[1].startFrom(), from);
    // The agent itself is left as it was.
    EXPECT_EQ(agent.collections()[0].rule(), ExtractionWatchRule::groups);
    // Planning works on copies, so a single read over chosen chats does not change what the agent
    // watches from then on.
    EXPECT_FALSE(agent.collections()[0].roomStarts().contains("!d1"));
}

TEST(ExtractionFillPlanTest, TheScopeWithoutChunksCountsNothingInKeyOrder)
{
    ExtractionWatch::Make make;
    make.collection = "c1";
    make.autoAccept = true;
    const ExtractionAgent agent = agentOf({ExtractionWatch(make)});
    // Rooms and windows are counted from the chunks, so both are 0 for an empty list. c2 has no
    // watch and thus is not among the auto-accepted collections.
    const Json scope = ExtractionFillPlanner::scopeFor(agent, {collectionOf("c1"), collectionOf("c2")}, {},
                                                       ExtractionFillKind::again);
    // The text is compared as a whole, so the order of the keys is part of what is checked.
    EXPECT_EQ(scope.dump(), R"({"kind":"again","collections":2,"rooms":0,"windows":0,"auto_accept_collections":["c1"]})");
}

TEST(ExtractionFillPlanTest, AReadOfChosenChatsKeepsNoStartsAndLaunchesAnAssistantRun)
{
    PlanWorld world;
    // One window with two messages from a single chat, which gives the 2 messages and 1 chat
    // expected of the launch.
    world.chunks = {ExtractionChunk({ExtractionWindow(QStringLiteral("!d1"), {collectionOf("c1")},
                                                      {message({.id = "e1", .room = "!d1"}),
                                                       message({.id = "e2", .room = "!d1"})})})};
    ExtractionFillRequest request{.agent = agentOf({storedWatch("c1")}),
                                  .collections = {collectionOf("c1")},
                                  .conversationId = "conv-1",
                                  .rooms = QStringList{"!d1"},
                                  .from = at("2024-04-20T00:00:00Z"),
                                  .again = true,
                                  .kind = ExtractionFillKind::again,
                                  .runInstructions = QStringLiteral("Only orders"),
                                  .collectionInstructions = {{"c1", "Skip refunds"}}};
    // The temporary planner lives until the end of this full expression. Awaiting inside it keeps
    // the planner alive while the launch is under way.
    const ExtractionFillLaunch launch = await(world.planner().planAndLaunch(request));
    ASSERT_TRUE(launch.session);
    EXPECT_EQ(launch.messages, 2);
    EXPECT_EQ(launch.chats, 1);
    EXPECT_EQ(launch.lastRead.at("c1"), at("2024-04-01T08:00:00Z"));
    // The last read times are asked for the chosen chats only, not for every chat of the
    // collection.
    EXPECT_EQ(world.lastReadRooms, std::optional<std::vector<QString>>(std::vector<QString>{"!d1"}));
    // The planner passes its own store here, so the starts of a one-time read over chosen chats do
    // not go into the agent.
    EXPECT_EQ(world.storesGiven, std::vector<bool>{true});
    ASSERT_EQ(world.sessionRequests.size(), 1u);
    const ExtractionFillSessionRequest& sent = world.sessionRequests[0];
    EXPECT_EQ(sent.launch.trigger, ExtractionTrigger::agent);
    EXPECT_EQ(sent.launch.rooms, std::vector<QString>{"!d1"});
    EXPECT_TRUE(sent.launch.scope.reprocess);
    // Starts are kept by chat and then by collection. The fake found no catch-up start, so this
    // one comes from the time in the request.
    EXPECT_EQ(sent.launch.starts.at("!d1").at("c1"), at("2024-04-20T00:00:00Z"));
    // The request's conversation is passed on under this name.
    EXPECT_EQ(sent.dorvikRoomId, "conv-1");
    EXPECT_EQ(sent.runInstructions, QStringLiteral("Only orders"));
    EXPECT_EQ(sent.collectionInstructions.at("c1"), "Skip refunds");
    EXPECT_EQ(sent.launch.planSummary(world.chunks)["kind"], "again");
}

TEST(ExtractionFillPlanTest, NothingToReadAnswersTheLastReadTimesWithoutASession)
{
    PlanWorld world;
    // The launch port then answers with neither a session nor chunks, which the planner must take
    // as an answer and not as an error.
    world.launchesSession = false;
    ExtractionFillRequest request{.agent = agentOf({storedWatch("c1")}), .collections = {collectionOf("c1")}};
    const ExtractionFillLaunch launch = await(world.planner().planAndLaunch(request));
    EXPECT_FALSE(launch.session);
    EXPECT_EQ(launch.lastRead.at("c1"), at("2024-04-01T08:00:00Z"));
    // Each collection's own chats: catch-up starts are saved into the agent.
    EXPECT_EQ(world.storesGiven, std::vector<bool>{false});
    // The request names no chats, so the last read query gets no list of rooms to narrow it.
    EXPECT_FALSE(world.lastReadRooms);

    // A collection without a watch plans nothing at all.
    PlanWorld bare;
    // The last read query would fail if made. The launch must still answer, with no times instead
    // of an error.
    bare.lastReadFails = true;
    ExtractionFillRequest unwatched{.agent = agentOf({}), .collections = {collectionOf("c2")}};
    const ExtractionFillLaunch none = await(bare.planner().planAndLaunch(unwatched));
    EXPECT_FALSE(none.session);
    EXPECT_TRUE(none.lastRead.empty());
    // With no watch and no chosen chats the planned agent covers no collection, so the session
    // port is not called.
    EXPECT_TRUE(bare.sessionRequests.empty());
}

TEST(ExtractionFillPlanTest, WithoutAWorkspaceNothingIsPlanned)
{
    PlanWorld world;
    // The request itself is complete, so the missing organisation is the only reason for the
    // StateError.
    world.organisation.reset();
    ExtractionFillRequest request{.agent = agentOf({storedWatch("c1")}), .collections = {collectionOf("c1")}};
    EXPECT_THROW(await(world.planner().planAndLaunch(request)), StateError);
}

} // namespace
} // namespace pellum::test
