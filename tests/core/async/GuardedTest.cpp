/*
 * Exercises guarded(), which ties an await inside a member coroutine to the life of the QObject
 * that owns it. Owner's coroutines touch members after the await, so resuming them without their
 * owner would be a use after free. The tests start a coroutine, then finish its input with the
 * owner alive or after destroying it. The trace and the live counter belong to the test body, so
 * both can still be read once the owner is gone.
 */
#include "core/async/Async.h"
#include "core/async/Guarded.h"

#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace pellum;

namespace {

//! Counts the live copies of itself: the coroutine's locals hold one each.
struct FrameLocal
{
    explicit FrameLocal(int* live) : live(live) { ++*live; }
    // Has to count as well: an implicit copy would skip the increment while its destructor still
    // decrements, and the counter would end below zero.
    FrameLocal(const FrameLocal& other) : live(other.live) { ++*live; }
    ~FrameLocal() { --*live; }
    int* live;
};

//! An owner with member coroutines that write to it after each await.
class Owner : public QObject
{
public:
    explicit Owner(std::vector<std::string>* trace) : m_trace(trace) {}

    Future<void> record(Future<int> input, int* live)
    {
        // Created before the await so that it lives in the coroutine's frame. The counter returns
        // to 0 only when the frame goes, whether the body ran to its end or was given up at the
        // await.
        FrameLocal local(live);
        m_trace->push_back("started");
        const int value = co_await guarded(this, input);
        m_trace->push_back("resumed " + std::to_string(value));
        m_last = value;
    }

    Future<int> doubled(Future<int> input, int* live)
    {
        FrameLocal local(live);
        const int value = co_await guarded(this, input);
        m_trace->push_back("resumed");
        co_return value * 2;
    }

    Future<void> recordFailure(Future<int> input)
    {
        // The await sits inside the try, so a failed input reaches the handler while the owner
        // lives. The handler uses m_trace and therefore must not run after the owner is destroyed.
        try {
            auto reading = guarded(this, input);
            co_await reading;
        } catch (const std::exception& e) {
            m_trace->push_back(std::string("caught ") + e.what());
        }
    }

    int last() const { return m_last; }

private:
    std::vector<std::string>* m_trace;
    int m_last = 0;
};

} // namespace

TEST(Guarded, OwnerAliveResumesWithTheValue)
{
    std::vector<std::string> trace;
    int live = 0;
    Owner owner(&trace);
    Completer<int> input;
    Future<void> done = owner.record(input.future(), &live);
    // The body has already run up to its await, although nothing has awaited done yet.
    EXPECT_EQ(live, 1);
    input.complete(7);
    test::await(done);
    EXPECT_EQ(trace, (std::vector<std::string>{"started", "resumed 7"}));
    EXPECT_EQ(owner.last(), 7);
    EXPECT_EQ(live, 0);
}

TEST(Guarded, OwnerAliveAndFutureReadyDoesNotSuspend)
{
    std::vector<std::string> trace;
    int live = 0;
    Owner owner(&trace);
    Future<int> result = owner.doubled(Future<int>::ready(4), &live);
    // A ready input passes straight through guarded(), so the result is there without a turn of
    // the event loop: 4 * 2 = 8.
    ASSERT_TRUE(result.isReady());
    EXPECT_EQ(result.result(), 8);
}

TEST(Guarded, OwnerAliveSeesTheError)
{
    std::vector<std::string> trace;
    Owner owner(&trace);
    Completer<int> input;
    Future<void> done = owner.recordFailure(input.future());
    input.completeError(FormatError("bad shape"));
    test::await(done);
    EXPECT_EQ(trace, (std::vector<std::string>{"caught bad shape"}));
}

TEST(Guarded, OwnerDestroyedMidAwaitEndsAVoidCoroutineQuietly)
{
    std::vector<std::string> trace;
    int live = 0;
    auto owner = std::make_unique<Owner>(&trace);
    Completer<int> input;
    Future<void> done = owner->record(input.future(), &live);
    // The owner goes while the coroutine is suspended, and the input completes only afterwards.
    // Swapping these two steps would test the ordinary path.
    owner.reset();
    input.complete(7);
    test::await(done); // completes as a co_return would, without an error
    EXPECT_EQ(trace, std::vector<std::string>{"started"});
    EXPECT_EQ(live, 0) << "the coroutine's frame was not destroyed";
}

TEST(Guarded, OwnerDestroyedMidAwaitFailsAValueCoroutineWithOwnerGone)
{
    std::vector<std::string> trace;
    int live = 0;
    auto owner = std::make_unique<Owner>(&trace);
    Completer<int> input;
    Future<int> result = owner->doubled(input.future(), &live);
    owner.reset();
    input.complete(7);
    // A coroutine that owes an int has nothing to return here, so its future carries
    // OwnerGoneError, where the void coroutine simply completes.
    EXPECT_THROW(test::await(result), async::OwnerGoneError);
    EXPECT_TRUE(async::isOwnerGone(result.error()));
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(live, 0);
}

TEST(Guarded, OwnerDestroyedMidAwaitDoesNotSeeTheError)
{
    std::vector<std::string> trace;
    auto owner = std::make_unique<Owner>(&trace);
    Completer<int> input;
    Future<void> done = owner->recordFailure(input.future());
    owner.reset();
    input.completeError(FormatError("bad shape"));
    test::await(done);
    EXPECT_TRUE(trace.empty());
}

TEST(Guarded, AnOperationEndedWithItsOwnerIsNotLoggedWhenDetached)
{
    test::LogCapture logs;
    std::vector<std::string> trace;
    int live = 0;
    auto owner = std::make_unique<Owner>(&trace);
    Completer<int> input;
    // Detaching leaves no caller to receive the OwnerGoneError. The label is what the log line
    // checked below would begin with.
    async::detach(owner->doubled(input.future(), &live), "doubling");
    owner.reset();
    input.complete(1);
    test::settle();
    EXPECT_EQ(live, 0);
    EXPECT_FALSE(logs.contains("doubling failed: The owner of the operation is gone"))
        << logs.lines().join("|").toStdString();
}
