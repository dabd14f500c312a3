// The write turn: one per outermost write, nested writes pass, release exactly once.
#include "core/async/Async.h"
#include "services/database/service/WriteQueue.h"
#include "tests/services/database/RecordingCore.h"
#include "tests/services/database/StandInCore.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QScopeGuard>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace pellum::test {
namespace {

using database::WriteQueue;
using namespace std::chrono_literals;

class WriteQueueTest : public ::testing::Test
{
protected:
    void SetUp() override { WriteQueue::setCore(&core); }
    void TearDown() override
    {
        settle();
        WriteQueue::setCore(nullptr);
    }
    RecordingCore core;
};

Future<int> nestedWrites(bool* insideAfterAwait)
{
    Future<int> inner = WriteQueue::run([]() -> Future<int> { return Future<int>::ready(2); });
    const int a = co_await inner;
    Future<void> pause = async::delay(5ms);
    co_await pause;
    *insideAfterAwait = WriteQueue::callerAlreadyHoldsTurn();
    Future<int> deeper = WriteQueue::run([]() { return WriteQueue::run([]() { return Future<int>::ready(3); }); });
    const int b = co_await deeper;
    co_return a + b;
}

TEST_F(WriteQueueTest, NestedWritesShareTheOuterTurnAndTheMarkerOutlivesAwaits)
{
    bool insideAfterAwait = false;
    EXPECT_FALSE(WriteQueue::callerAlreadyHoldsTurn());
    auto result = WriteQueue::run([&] { return nestedWrites(&insideAfterAwait); });
    EXPECT_FALSE(WriteQueue::callerAlreadyHoldsTurn()) << "the caller's own task must not see the marker";
    EXPECT_EQ(await(result), 5);
    EXPECT_TRUE(insideAfterAwait);
    EXPECT_FALSE(WriteQueue::callerAlreadyHoldsTurn());
    EXPECT_EQ(core.events, (std::vector<std::string>{"acquire", "release 100"}));
}

// A nested write runs at once inside the outer turn; its body, and what a coroutine lambda
// captured, stays alive while it waits and goes once it ends.
TEST_F(WriteQueueTest, ANestedCoroutineBodyKeepsWhatItCapturedUntilItEnds)
{
    Completer<void> gate;
    std::weak_ptr<std::string> watch;
    std::string seen;
    auto result = WriteQueue::run([&] {
        auto captured = std::make_shared<std::string>("row");
        watch = captured;
        return WriteQueue::run([captured = std::move(captured), &gate, &seen]() -> Future<void> {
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

Future<int> failingBody()
{
    Future<void> pause = async::delay(1ms);
    co_await pause;
    throw FormatError("body failed");
}

TEST_F(WriteQueueTest, AFailedBodyReleasesItsTicketOnceAndThePlainFailureReachesTheCaller)
{
    auto first = WriteQueue::run([] { return failingBody(); });
    EXPECT_THROW(await(first), FormatError);
    auto second = WriteQueue::run([] { return Future<int>::ready(1); });
    EXPECT_EQ(await(second), 1);
    EXPECT_EQ(core.events, (std::vector<std::string>{"acquire", "release 100", "acquire", "release 101"}));
}

TEST_F(WriteQueueTest, AFailedAcquireRunsNothingAndReleasesNothing)
{
    core.failAcquire = true;
    bool ran = false;
    auto result = WriteQueue::run([&ran] {
        ran = true;
        return Future<void>::ready();
    });
    EXPECT_THROW(await(result), StateError);
    EXPECT_FALSE(ran);
    EXPECT_EQ(core.events, (std::vector<std::string>{"acquire"}));
}

TEST_F(WriteQueueTest, AFailedReleaseReplacesTheResult)
{
    core.failRelease = true;
    auto result = WriteQueue::run([] { return Future<int>::ready(1); });
    EXPECT_THROW(await(result), StateError);
    EXPECT_EQ(core.count("release"), 1);
}

Future<void> lateWriter(bool* heldOnEntry)
{
    Future<void> pause = async::delay(30ms);
    co_await pause;
    *heldOnEntry = WriteQueue::callerAlreadyHoldsTurn();
    Future<void> write = WriteQueue::run([] { return Future<void>::ready(); });
    co_await write;
}

TEST_F(WriteQueueTest, ATaskStartedInsideATurnThatWritesAfterTheReleaseTakesItsOwnTurn)
{
    bool heldOnEntry = true;
    Future<void> late;
    auto outer = WriteQueue::run([&] {
        late = lateWriter(&heldOnEntry);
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
    Future<void> pause = async::delay(20ms);
    co_await pause;
    --*inside;
    co_return value;
}

TEST(WriteQueueStandInTest, TwoWritersNeverOverlapAndEachReleasesAfterItsOwnBody)
{
    StandInControl& control = freshStandIn();
    WriteQueue::setCore(&standInLink());
    const auto given = qScopeGuard([] { WriteQueue::setCore(nullptr); });
    int inside = 0;
    int maxInside = 0;
    control.coreWrite(30);
    auto a = WriteQueue::run([&] { return timedBody(&inside, &maxInside, 1); });
    auto b = WriteQueue::run([&] { return timedBody(&inside, &maxInside, 2); });
    EXPECT_EQ(await(a), 1);
    EXPECT_EQ(await(b), 2);
    EXPECT_EQ(maxInside, 1);
    ASSERT_TRUE(spinUntil([&] { return control.turnLog().size() == 6; }));
    const auto log = control.turnLog();
    int program = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].kind, static_cast<int32_t>(i % 2)) << "turns overlap at event " << i;
        if (i % 2 == 1) {
            EXPECT_EQ(log[i].ticket, log[i - 1].ticket);
        }
        program += log[i].owner == 0 && log[i].kind == 0;
    }
    EXPECT_EQ(program, 2);
    control.reset();
}

} // namespace
} // namespace pellum::test
