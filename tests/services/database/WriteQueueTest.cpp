// The write turn: one per outermost write, nested writes pass, release exactly once.
#include "core/async/Async.h"
#include "services/database/service/WriteQueue.h"
#include "tests/services/database/RecordingCore.h"
#include "tests/services/database/StandInCore.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace pellum::test {
namespace {

using database::WriteQueue;
using namespace std::chrono_literals;

// TearDown() calls settle() while both members still exist. The queue is built from core, so core
// must stay declared first; it is then also destroyed last.
class WriteQueueTest : public ::testing::Test
{
protected:
    void TearDown() override { settle(); }
    RecordingCore core;
    WriteQueue queue{core};
};

// Gives 2 + 3 = 5 only if the plain nested write and the one two levels deep both ran to their
// end. The queue and the flag are held by address across suspensions, so the caller must keep both
// alive until the future completes.
Future<int> nestedWrites(const WriteQueue& queue, bool* insideAfterAwait)
{
    Future<int> inner = queue.run([]() -> Future<int> { return Future<int>::ready(2); });
    const int a = co_await inner;
    // Suspends the coroutine for real, so the marker is read after a resume. Without it the check
    // would only show what holds during the original call.
    Future<void> pause = async::delay(5ms);
    co_await pause;
    *insideAfterAwait = WriteQueue::callerAlreadyHoldsTurn();
    Future<int> deeper = queue.run([&queue]() { return queue.run([]() { return Future<int>::ready(3); }); });
    const int b = co_await deeper;
    co_return a + b;
}

TEST_F(WriteQueueTest, NestedWritesShareTheOuterTurnAndTheMarkerOutlivesAwaits)
{
    bool insideAfterAwait = false;
    EXPECT_FALSE(WriteQueue::callerAlreadyHoldsTurn());
    auto result = queue.run([&] { return nestedWrites(queue, &insideAfterAwait); });
    // The body still has its 5 ms pause to get through, so this looks at the marker from outside
    // while the outer write is pending.
    EXPECT_FALSE(WriteQueue::callerAlreadyHoldsTurn()) << "the caller's own task must not see the marker";
    EXPECT_EQ(await(result), 5);
    EXPECT_TRUE(insideAfterAwait);
    EXPECT_FALSE(WriteQueue::callerAlreadyHoldsTurn());
    // Four run() calls were made: the outer one, the one giving 2, the deeper one and the one
    // inside it. A single acquire and release shows that three of them joined the outer turn.
    EXPECT_EQ(core.events, (std::vector<std::string>{"acquire", "release 100"}));
}

// A nested write runs at once inside the outer turn; its body, and what a coroutine lambda
// captured, stays alive while it waits and goes once it ends.
TEST_F(WriteQueueTest, ANestedCoroutineBodyKeepsWhatItCapturedUntilItEnds)
{
    Completer<void> gate;
    std::weak_ptr<std::string> watch;
    std::string seen;
    auto result = queue.run([&] {
        // The closure takes over the only strong reference, and watch merely observes it. Whether
        // watch has expired therefore tells whether the closure itself has been destroyed.
        auto captured = std::make_shared<std::string>("row");
        watch = captured;
        // A coroutine lambda's captures live in the closure object, not in the coroutine frame.
        // Reading *captured after the co_await is valid only as long as run() keeps that closure
        // alive.
        return queue.run([captured = std::move(captured), &gate, &seen]() -> Future<void> {
            Future<void> opened = gate.future();
            co_await opened;
            seen = *captured;
        });
    });
    settle();
    EXPECT_FALSE(watch.expired()) << "the waiting body lost its captures";
    gate.complete();
    await(result);
    EXPECT_EQ(seen, "row");
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(core.events, (std::vector<std::string>{"acquire", "release 100"}));
}

// Throws after a suspension, so the failure arrives through the future and not from the call that
// started the body.
Future<int> failingBody()
{
    Future<void> pause = async::delay(1ms);
    co_await pause;
    throw FormatError("body failed");
}

TEST_F(WriteQueueTest, AFailedBodyReleasesItsTicketOnceAndThePlainFailureReachesTheCaller)
{
    auto first = queue.run([] { return failingBody(); });
    EXPECT_THROW(await(first), FormatError);
    auto second = queue.run([] { return Future<int>::ready(1); });
    EXPECT_EQ(await(second), 1);
    // Ticket 100 is given back once although its body threw, and the second write gets a ticket of
    // its own, 101.
    EXPECT_EQ(core.events, (std::vector<std::string>{"acquire", "release 100", "acquire", "release 101"}));
}

TEST_F(WriteQueueTest, AFailedAcquireRunsNothingAndReleasesNothing)
{
    core.failAcquire = true;
    bool ran = false;
    auto result = queue.run([&ran] {
        ran = true;
        return Future<void>::ready();
    });
    EXPECT_THROW(await(result), StateError);
    EXPECT_FALSE(ran);
    // The attempt is recorded even though it failed. With no ticket granted there is nothing to
    // release.
    EXPECT_EQ(core.events, (std::vector<std::string>{"acquire"}));
}

// The body succeeds with 1, yet the caller sees the StateError: a write counts as done only once
// its turn was given back. The count of 1 shows that the release isn't tried again.
TEST_F(WriteQueueTest, AFailedReleaseReplacesTheResult)
{
    core.failRelease = true;
    auto result = queue.run([] { return Future<int>::ready(1); });
    EXPECT_THROW(await(result), StateError);
    EXPECT_EQ(core.count("release"), 1);
}

// The marker is the task's, whichever queue set it: a write through another queue inside a
// held turn runs at once and asks that queue's core for nothing.
TEST_F(WriteQueueTest, AWriteThroughAnotherQueueInsideAHeldTurnRunsInThatTurn)
{
    RecordingCore otherCore;
    const WriteQueue other(otherCore);
    auto result = queue.run([&] { return other.run([] { return Future<int>::ready(7); }); });
    EXPECT_EQ(await(result), 7);
    EXPECT_EQ(core.events, (std::vector<std::string>{"acquire", "release 100"}));
    EXPECT_TRUE(otherCore.events.empty());
    auto alone = other.run([] { return Future<int>::ready(8); });
    EXPECT_EQ(await(alone), 8);
    // Outside any turn the same queue does ask its own core. Each recording core numbers its
    // tickets from 100, so the equal number doesn't mean a shared ticket.
    EXPECT_EQ(otherCore.events, (std::vector<std::string>{"acquire", "release 100"}));
}

Future<void> lateWriter(const WriteQueue& queue, bool* heldOnEntry)
{
    // Has to outlast the outer write, so that the marker is read after that turn was released.
    Future<void> pause = async::delay(30ms);
    co_await pause;
    *heldOnEntry = WriteQueue::callerAlreadyHoldsTurn();
    Future<void> write = queue.run([] { return Future<void>::ready(); });
    co_await write;
}

TEST_F(WriteQueueTest, ATaskStartedInsideATurnThatWritesAfterTheReleaseTakesItsOwnTurn)
{
    // Starts as true so that the final check passes only if lateWriter really stored false.
    bool heldOnEntry = true;
    Future<void> late;
    auto outer = queue.run([&] {
        // The future is parked outside the body and not awaited there; awaiting it would keep the
        // outer turn open until the late write was done.
        late = lateWriter(queue, &heldOnEntry);
        return Future<void>::ready();
    });
    await(outer);
    await(late);
    EXPECT_FALSE(heldOnEntry);
    EXPECT_EQ(core.events, (std::vector<std::string>{"acquire", "release 100", "acquire", "release 101"}));
}

// Against the stand-in core, which grants one turn at a time to both sides.
Future<int> timedBody(int* inside, int* maxInside, int value)
{
    ++*inside;
    *maxInside = std::max(*maxInside, *inside);
    // Keeps the body inside long enough for a second one to enter. If turns overlapped, inside
    // would reach 2 and maxInside would keep that value.
    Future<void> pause = async::delay(20ms);
    co_await pause;
    --*inside;
    co_return value;
}

TEST(WriteQueueStandInTest, TwoWritersNeverOverlapAndEachReleasesAfterItsOwnBody)
{
    StandInControl& control = freshStandIn();
    const WriteQueue queue(standInLink());
    int inside = 0;
    int maxInside = 0;
    control.coreWrite(30);
    auto a = queue.run([&] { return timedBody(&inside, &maxInside, 1); });
    auto b = queue.run([&] { return timedBody(&inside, &maxInside, 2); });
    EXPECT_EQ(await(a), 1);
    EXPECT_EQ(await(b), 2);
    EXPECT_EQ(maxInside, 1);
    // Three turns, one from coreWrite() and one for each writer, make 3 × 2 = 6 events. Polling
    // avoids relying on the last event being logged before await() returns.
    ASSERT_TRUE(spinUntil([&] { return control.turnLog().size() == 6; }));
    const auto log = control.turnLog();
    int program = 0;
    // Kind 0 is a grant and kind 1 a release, so turns that never overlap read 0, 1, 0, 1, 0, 1,
    // and each odd entry must carry the ticket of the entry before it.
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].kind, static_cast<int32_t>(i % 2)) << "turns overlap at event " << i;
        if (i % 2 == 1) {
            EXPECT_EQ(log[i].ticket, log[i - 1].ticket);
        }
        // Adds 1 for a grant whose owner is 0. The expected total of 2 leaves the third turn to
        // the core's side.
        program += log[i].owner == 0 && log[i].kind == 0;
    }
    EXPECT_EQ(program, 2);
    control.reset();
}

TEST(WriteQueueStandInTest, ATurnGrantedToACallerThatWentAwayIsGivenBack)
{
    StandInControl& control = freshStandIn();
    // A reply port no one listens on: the caller's end closed before its turn came.
    using Dispatch = void (*)(int32_t, int64_t, uint8_t*, int32_t, int32_t);
    // The cast switches off type checking, so Dispatch must match the real signature of the symbol
    // exactly.
    reinterpret_cast<Dispatch>(control.symbol("vc_dispatch_async"))(7, 987654321, nullptr, 0, 0);
    ASSERT_TRUE(spinUntil([&] { return control.turnLog().size() == 2; }));
    const auto log = control.turnLog();
    EXPECT_EQ(log[0].kind, 0);
    EXPECT_EQ(log[1].kind, 1);
    EXPECT_EQ(log[1].ticket, log[0].ticket);
    // The next writer is not kept waiting for it.
    const WriteQueue queue(standInLink());
    EXPECT_EQ(await(queue.run([] { return Future<int>::ready(3); })), 3);
    control.reset();
}

} // namespace
} // namespace pellum::test
