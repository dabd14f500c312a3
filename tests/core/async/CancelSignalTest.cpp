/*
 * Checks a one-way cancellation signal: callbacks registered with onCancel run inside cancel()
 * itself, while a coroutine awaiting whenCancelled() goes on only once posted steps are run. A
 * registration lasts as long as the Subscription it returned, so the tests keep that object in a
 * named variable. Two helpers model typical users of the signal, a coroutine that awaits it and a
 * timer that races it. Where timers matter, a FakeClock supplies the time and settle() runs the
 * posted steps before a result is read.
 */
#include "core/async/Async.h"
#include "core/async/CancelSignal.h"
#include "core/async/Clock.h"

#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace pellum;
using namespace std::chrono_literals;
using async::CancelSignal;

namespace {

// The signal is taken by value so that the coroutine's frame keeps it alive while it is suspended.
Future<std::string> waitForCancel(std::shared_ptr<CancelSignal> signal)
{
    co_await signal->whenCancelled();
    co_return signal->isCancelled() ? "cancelled" : "not cancelled";
}

// A timer wait that ends early on cancellation: true when the timer ran out.
Future<bool> sleepUnlessCancelled(std::shared_ptr<CancelSignal> signal, std::chrono::milliseconds duration)
{
    // Both the cancel callback and the timer may try to finish this, in either order. Each asks
    // isCompleted first, because completing twice throws.
    auto done = std::make_shared<Completer<bool>>();
    // Shared with the timer's callback, which keeps the registration alive and can end it when the
    // timer fires.
    auto subscription = std::make_shared<CancelSignal::Subscription>(signal->onCancel([done] {
        if (!done->isCompleted())
            done->complete(false);
    }));
    // When the timer wins, the cancel callback is removed before the result is set. When the
    // cancel won, the timer still fires later and finds the result already there.
    async::delay(duration).onComplete([done, subscription] {
        subscription->reset();
        if (!done->isCompleted())
            done->complete(true);
    });
    co_return co_await done->future();
}

} // namespace

TEST(CancelSignal, StartsPendingAndCancelsOnce)
{
    auto signal = std::make_shared<CancelSignal>();
    EXPECT_FALSE(signal->isCancelled());
    EXPECT_FALSE(signal->whenCancelled().isReady());
    int calls = 0;
    auto sub = signal->onCancel([&] { ++calls; });
    signal->cancel();
    EXPECT_TRUE(signal->isCancelled());
    // The future is ready as soon as cancel() returns; only the resumption of those awaiting it
    // needs a posted step.
    EXPECT_TRUE(signal->whenCancelled().isReady());
    EXPECT_EQ(calls, 1);
    signal->cancel();
    EXPECT_EQ(calls, 1) << "a second cancel does nothing";
    EXPECT_TRUE(signal->whenCancelled().isReady());
}

TEST(CancelSignal, CallbacksRunSynchronouslyInRegistrationOrder)
{
    auto signal = std::make_shared<CancelSignal>();
    std::vector<int> order;
    // Each subscription needs a name here: a discarded one would be destroyed at once and take its
    // callback with it.
    auto a = signal->onCancel([&] { order.push_back(1); });
    auto b = signal->onCancel([&] { order.push_back(2); });
    auto c = signal->onCancel([&] { order.push_back(3); });
    signal->cancel();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(CancelSignal, CallbackAfterCancelRunsAtOnce)
{
    auto signal = std::make_shared<CancelSignal>();
    signal->cancel();
    bool ran = false;
    // The callback runs inside onCancel, so ran is already true on the next line.
    auto sub = signal->onCancel([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(CancelSignal, DestroyedSubscriptionRemovesItsCallback)
{
    auto signal = std::make_shared<CancelSignal>();
    std::vector<int> order;
    auto kept = signal->onCancel([&] { order.push_back(1); });
    {
        auto dropped = signal->onCancel([&] { order.push_back(2); });
    }
    auto moved = signal->onCancel([&] { order.push_back(3); });
    // The move hands the registration over, so callback 3 stays registered and runs once, while
    // callback 2 went with its scope.
    CancelSignal::Subscription target = std::move(moved);
    signal->cancel();
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

// The callbacks change the set of registrations while cancel() is going through it. The removed
// one must not run, and the others must still get their turn.
TEST(CancelSignal, ACallbackMayRemoveALaterOneOrAddANewOne)
{
    auto signal = std::make_shared<CancelSignal>();
    std::vector<int> order;
    std::optional<CancelSignal::Subscription> later;
    std::optional<CancelSignal::Subscription> added;
    auto first = signal->onCancel([&] {
        order.push_back(1);
        later.reset();
        // The signal already counts as cancelled here, so the new callback runs inside this call.
        // That puts 4 right after 1 and ahead of 3, which is still waiting its turn.
        added = signal->onCancel([&] { order.push_back(4); });
    });
    later = signal->onCancel([&] { order.push_back(2); });
    auto last = signal->onCancel([&] { order.push_back(3); });
    signal->cancel();
    EXPECT_EQ(order, (std::vector<int>{1, 4, 3}));
}

// The exception is caught around the single callback, so neither the next callback nor the caller
// of cancel() sees it.
TEST(CancelSignal, AThrowingCallbackIsLoggedAndTheRestStillRun)
{
    test::LogCapture logs;
    auto signal = std::make_shared<CancelSignal>();
    bool second = false;
    auto a = signal->onCancel([] { throw std::runtime_error("boom"); });
    auto b = signal->onCancel([&] { second = true; });
    signal->cancel();
    EXPECT_TRUE(second);
    EXPECT_EQ(logs.lines().filter("cancel callback failed").size(), 1);
}

TEST(CancelSignal, SubscriptionMayOutliveTheSignal)
{
    bool ran = false;
    CancelSignal::Subscription sub;
    {
        auto signal = std::make_shared<CancelSignal>();
        // The signal dies at the end of this scope while the subscription lives on, so the later
        // reset must not touch the freed signal.
        sub = signal->onCancel([&] { ran = true; });
    }
    sub.reset(); // nothing left to remove from
    EXPECT_FALSE(ran) << "a signal dropped without cancel runs nothing";
}

TEST(CancelSignal, AwaitingTaskTimerWaitAndRequestSeeItAtOnce)
{
    async::FakeClock clock;
    auto signal = std::make_shared<CancelSignal>();
    auto task = waitForCancel(signal);
    auto sleep = sleepUnlessCancelled(signal, 60s);
    bool requestAborted = false;
    auto request = signal->onCancel([&] { requestAborted = true; });
    // One second of the sixty is not enough to end the timer wait, so only the cancel below can
    // finish it.
    clock.advance(1s);
    test::settle();
    EXPECT_FALSE(task.isReady());
    EXPECT_FALSE(sleep.isReady());

    signal->cancel();
    EXPECT_TRUE(requestAborted) << "the request's callback runs inside cancel";
    test::settle();
    ASSERT_TRUE(task.isReady());
    EXPECT_EQ(task.result(), "cancelled");
    ASSERT_TRUE(sleep.isReady());
    EXPECT_FALSE(sleep.result()) << "the timer wait ended early, with no virtual time passing";
}

TEST(CancelSignal, TimerThatRunsOutFirstIsNotCancelled)
{
    async::FakeClock clock;
    auto signal = std::make_shared<CancelSignal>();
    auto sleep = sleepUnlessCancelled(signal, 5s);
    clock.advance(5s);
    test::settle();
    ASSERT_TRUE(sleep.isReady());
    EXPECT_TRUE(sleep.result());
    // The timer's callback reset the subscription, so this cancel finds nothing registered and the
    // finished wait keeps its true.
    signal->cancel(); // the wait's callback is gone
    EXPECT_TRUE(signal->isCancelled());
}
