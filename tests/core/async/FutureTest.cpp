/*
 * Exercises coroutine futures, the async helpers built on them and the fake clock. A coroutine
 * runs at once up to its first unfinished await; completing what it waits for posts its
 * resumption, so tests call test::await or settle() before reading results. A large part pins down
 * when an awaited value is moved out and when it is copied: Counted tallies the copies, and its
 * null pointer marks a value that was moved away. The worker tests use real threads, while the
 * FakeClock tests move time by hand.
 */
#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/async/Future.h"
#include "core/async/Guarded.h"

#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QObject>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace pellum;
using namespace std::chrono_literals;

namespace {

// The trace shows how far the coroutine has run. It is a bare pointer used after the suspension,
// so the vector has to outlive the coroutine.
Future<int> addAfter(Future<int> input, int add, std::vector<std::string>* trace)
{
    trace->push_back("started");
    int v = co_await input;
    trace->push_back("resumed");
    co_return v + add;
}

// The exception is thrown inside the coroutine and stored in its future, so it reaches the caller
// when that future is awaited, not at the call.
Future<int> throwsAfter(Future<int> input)
{
    co_await input;
    throw FormatError("bad shape");
}

Future<void> recordAfter(Future<void> input, std::vector<int>* order, int id)
{
    co_await input;
    order->push_back(id);
}

//! A value that counts how often it was copied; a moved-from one keeps no count.
struct Counted
{
    explicit Counted(int* copies) : copies(copies) {}
    // Copying needs a live source, since the tally is reached through its pointer and a moved-from
    // value has none.
    Counted(const Counted& other) : copies(other.copies) { ++*copies; }
    Counted(Counted&& other) noexcept : copies(std::exchange(other.copies, nullptr)) {}
    // The tally is shared by pointer: the copy counts on the source's counter, and the one this
    // value pointed to before is left as it was.
    Counted& operator=(const Counted& other)
    {
        copies = other.copies;
        ++*copies;
        return *this;
    }
    Counted& operator=(Counted&& other) noexcept
    {
        copies = std::exchange(other.copies, nullptr);
        return *this;
    }
    int* copies;
};

// The value comes into being only after the gate opens, so a test can attach its holders first. It
// is returned without a copy, so the tally starts at 0.
Future<Counted> countedLater(Future<void> gate, int* copies)
{
    co_await gate;
    co_return Counted(copies);
}

//! Awaits the future \a make returns, and says whether the value it got is a live one.
template<typename Make>
Future<bool> awaitsLive(Make make)
{
    // The future is a temporary inside the await, so no local name here counts as another holder
    // of the value.
    const Counted value = co_await make();
    co_return value.copies != nullptr;
}

//! Awaits \a future, the only reference its caller hands on, and says whether the value it
//! got is a live one. The moved future holds nothing afterwards.
Future<bool> takesLive(Future<Counted> future)
{
    // The move hands this reference to the await. Left as a named future it would be one more
    // holder, and the value would be copied instead of moved.
    const Counted value = co_await std::move(future);
    EXPECT_FALSE(future.isValid());
    EXPECT_FALSE(future.isReady());
    EXPECT_THROW((void)future.result(), StateError);
    co_return value.copies != nullptr;
}

//! As takesLive, through an await bound to \a owner.
Future<bool> takesLiveGuarded(const QObject* owner, Future<Counted> future)
{
    // The owner is a bare pointer, so the caller has to keep the object alive until the await has
    // resumed.
    const Counted value = co_await guarded(owner, std::move(future));
    co_return value.copies != nullptr;
}

//! Lets a worker's task finish being destroyed only once the test says so (or after a
//! limit that only ends a test that hangs).
struct HoldUp
{
    std::mutex mutex;
    std::condition_variable letGo;
    bool released = false;

    void release()
    {
        {
            // The flag is set under the mutex that the waiting destructor holds while checking it.
            // The lock ends before the notification, so the woken thread need not wait for it.
            std::lock_guard lock(mutex);
            released = true;
        }
        letGo.notify_all();
    }
};

//! Captured by a worker's task: its destructor waits for the HoldUp's release.
struct HeldBack
{
    explicit HeldBack(std::shared_ptr<HoldUp> holdUp) : holdUp(std::move(holdUp)) {}
    // With copying ruled out, a single destructor waits. The worker's lambda therefore holds the
    // object through a shared_ptr, which keeps the lambda itself copyable.
    HeldBack(const HeldBack&) = delete;
    HeldBack& operator=(const HeldBack&) = delete;
    ~HeldBack()
    {
        std::unique_lock lock(holdUp->mutex);
        // The predicate looks at the flag first, so a release that came before the wait is not
        // lost.
        holdUp->letGo.wait_for(lock, std::chrono::seconds(30), [this] { return holdUp->released; });
    }
    std::shared_ptr<HoldUp> holdUp;
};

} // namespace

TEST(Future, CoroutineStartsEagerlyAndRunsToFirstWait)
{
    std::vector<std::string> trace;
    Completer<int> input;
    auto result = addAfter(input.future(), 1, &trace);
    ASSERT_EQ(trace, std::vector<std::string>{"started"});
    EXPECT_FALSE(result.isReady());
    input.complete(41);
    // Completion never resumes inline.
    EXPECT_EQ(trace.size(), 1u);
    // Awaiting runs the posted resumption, which adds 1 to 41.
    EXPECT_EQ(test::await(result), 42);
    EXPECT_EQ(trace.back(), "resumed");
}

TEST(Future, AwaitingACompletedFutureDoesNotSuspend)
{
    std::vector<std::string> trace;
    // The input is already finished, so the coroutine runs through to its end within this call and
    // the result can be read without running any posted step.
    auto result = addAfter(Future<int>::ready(1), 2, &trace);
    EXPECT_TRUE(result.isReady());
    EXPECT_EQ(result.result(), 3);
    EXPECT_EQ(trace.size(), 2u);
}

TEST(Future, EveryWaiterGetsTheValue)
{
    std::vector<std::string> trace;
    Completer<int> input;
    std::vector<Future<int>> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.push_back(addAfter(input.future(), i, &trace));
    input.complete(10);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(test::await(waiters[i]), 10 + i);
}

TEST(Future, EveryWaiterGetsTheSameError)
{
    Completer<int> input;
    // This one waits on an input that succeeds and throws by itself, while b and c receive the
    // failure of their shared input.
    auto a = throwsAfter(input.future());
    std::vector<std::string> trace;
    Completer<int> failing;
    auto b = addAfter(failing.future(), 1, &trace);
    auto c = addAfter(failing.future(), 2, &trace);
    failing.completeError(BackendError("backend down", 503));
    input.complete(1);
    EXPECT_THROW(test::await(a), FormatError);
    for (auto* f : {&b, &c}) {
        // Catching by type and reading the status shows that the stored exception keeps its own
        // class and fields, for the second waiter as well as the first.
        try {
            test::await(*f);
            FAIL() << "expected an error";
        } catch (const BackendError& e) {
            EXPECT_STREQ(e.what(), "backend down");
            EXPECT_EQ(e.status(), 503);
        }
    }
}

TEST(Future, WaitersResumeInTheOrderTheyStartedWaiting)
{
    Completer<void> gate;
    std::vector<int> order;
    std::vector<Future<void>> all;
    for (int id : {1, 2, 3, 4})
        all.push_back(recordAfter(gate.future(), &order, id));
    // One completion posts all four resumptions, and their order is the order in which the
    // coroutines began to wait.
    gate.complete();
    test::await(async::whenAll(all));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

// A value may be moved out only by its last holder. The table varies who else holds the future and
// states how many copies that costs.
TEST(Future, TheLastHolderOfAValueGetsItWithoutACopyAndEveryOtherWaiterACopy)
{
    struct Case
    {
        const char* name;
        bool keepANamedFuture;
        bool keepTheCompleter;
        int copies;
    };
    for (const Case& c : {Case{"a temporary from a finished coroutine", false, false, 0},
                          Case{"a future also named elsewhere", true, false, 1},
                          // completeWith copies the value once, the await once more
                          Case{"a completer still held", false, true, 2}}) {
        SCOPED_TRACE(c.name);
        int copies = 0;
        Completer<void> gate;
        auto completer = std::make_shared<Completer<Counted>>();
        // The gate is still closed, so all the holders are in place before the value exists.
        Future<Counted> named = countedLater(gate.future(), &copies);
        std::optional<Future<Counted>> kept;
        Future<bool> live;
        if (c.keepTheCompleter) {
            // The local future still holds the value, so forwarding it makes the first copy. The
            // completer then keeps its own reference, so the await makes the second.
            completer->completeWith(named);
            live = awaitsLive([completer] { return completer->future(); });
        } else {
            if (c.keepANamedFuture)
                kept = named;
            live = awaitsLive([&named] { return std::move(named); });
        }
        gate.complete();
        EXPECT_TRUE(test::await(live));
        EXPECT_EQ(copies, c.copies);
        // A value another holder can still reach is left in place for it.
        if (kept) {
            // Had the await moved the value out, the pointer seen here would be null.
            EXPECT_NE(kept->result().copies, nullptr);
        }
        if (c.keepTheCompleter) {
            EXPECT_NE(completer->future().result().copies, nullptr);
        }
    }
}

TEST(Future, AValueAnotherHolderCanStillReachIsLeftInPlaceForIt)
{
    // Each case hands the future to one more holder before the last awaiter is given the
    // only other reference; the holder's check runs once everything has settled. The copies
    // counted are the awaits' and those of the checks' result() calls.
    using Check = std::function<bool()>;
    struct Case
    {
        const char* name;
        // Registers the additional holder and returns a check that tells afterwards whether that
        // holder saw a live value.
        std::function<Check(const Future<Counted>&)> holdAlso;
        int copies;
    };
    const std::vector<Case> cases{
        {"a lambda holding a copy, called later",
         [](const Future<Counted>& f) -> Check { return [f] { return f.result().copies != nullptr; }; }, 2},
        // The callback has run and is gone when the awaiter resumes: it takes the value.
        {"a callback waiting on it",
         [](const Future<Counted>& f) -> Check {
             // The flag is shared because the callback writes it long after this function has
             // returned. The one copy is that of result() inside the callback.
             auto seen = std::make_shared<bool>(false);
             f.onComplete([f, seen] { *seen = f.result().copies != nullptr; });
             return [seen] { return *seen; };
         },
         1},
        {"a second awaiter that started first",
         [](const Future<Counted>& f) -> Check {
             // This awaiter resumes while the later one still holds the value, so it copies. The
             // later one is then the last holder and moves, which leaves 1 copy.
             auto other = std::make_shared<Future<bool>>(takesLive(f));
             return [other] { return other->result(); };
         },
         1},
        {"an await bound to a live owner",
         [](const Future<Counted>& f) -> Check {
             // The check captures the owner as well, which keeps the guarded await bound to a live
             // object until it has resumed.
             auto owner = std::make_shared<QObject>();
             auto other = std::make_shared<Future<bool>>(takesLiveGuarded(owner.get(), f));
             return [owner, other] { return other->result(); };
         },
         1},
        {"a join that lists it twice",
         [](const Future<Counted>& f) -> Check {
             // The join copies the value for each of its two entries, and reading the joined
             // vector copies both elements again: 2 + 2 = 4.
             auto all = std::make_shared<Future<std::vector<Counted>>>(
                 async::whenAll(std::vector<Future<Counted>>{f, f}));
             return [all] {
                 const std::vector<Counted> values = all->result();
                 return values.size() == 2 && values[0].copies != nullptr && values[1].copies != nullptr;
             };
         },
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int copies = 0;
        Completer<void> gate;
        Future<Counted> value = countedLater(gate.future(), &copies);
        // The other holder has to be attached before the next line, which moves the test's own
        // reference away.
        const Check check = c.holdAlso(value);
        Future<bool> live = takesLive(std::move(value));
        gate.complete();
        EXPECT_TRUE(test::await(live));
        test::settle();
        // The check goes before the comparison of the tally, because its result() calls may add
        // copies that the expected number includes.
        EXPECT_TRUE(check());
        EXPECT_EQ(copies, c.copies);
    }
}

// The rule holds for a second value and for a late error alike, so code with two possible outcomes
// has to ask isCompleted before it completes.
TEST(Future, CompletingTwiceIsAStateError)
{
    Completer<int> c;
    c.complete(1);
    EXPECT_THROW(c.complete(2), StateError);
    EXPECT_THROW(c.completeError(FormatError("x")), StateError);
}

TEST(Future, CompleteWithForwardsValueAndError)
{
    Completer<int> source;
    Completer<int> target;
    // Forwarding is set up before the source has finished, so the outcome passes on later, whether
    // it is a value or an error.
    target.completeWith(source.future());
    source.complete(7);
    EXPECT_EQ(test::await(target.future()), 7);

    Completer<int> failing;
    Completer<int> target2;
    target2.completeWith(failing.future());
    failing.completeError(TimeoutError("late"));
    EXPECT_THROW(test::await(target2.future()), TimeoutError);
}

TEST(Async, DelayCompletesAfterTheEventLoopRuns)
{
    auto d = async::delay(1ms);
    EXPECT_FALSE(d.isReady());
    EXPECT_NO_THROW(test::await(d));
}

TEST(Async, TimeoutStopsWaitingButNotTheWork)
{
    Completer<int> slow;
    auto limited = async::withTimeout(slow.future(), 5ms, "too slow");
    try {
        test::await(limited);
        FAIL() << "expected a time-out";
    } catch (const TimeoutError& e) {
        EXPECT_STREQ(e.what(), "too slow");
    }
    // The work itself is untouched and can still finish.
    EXPECT_FALSE(slow.isCompleted());
    // The time-out has already been delivered to the limited future, so this late value reaches
    // only those who wait on the work itself.
    slow.complete(3);
    EXPECT_EQ(test::await(slow.future()), 3);
}

TEST(Async, TimeoutPassesAnEarlyResultThrough)
{
    Completer<int> fast;
    auto limited = async::withTimeout(fast.future(), 1000ms);
    fast.complete(9);
    EXPECT_EQ(test::await(limited), 9);
}

TEST(Async, WhenAllKeepsOrderAndReportsTheFirstFailure)
{
    Completer<int> a, b, c;
    auto all = async::whenAll(std::vector<Future<int>>{a.future(), b.future(), c.future()});
    // The inputs finish in the order c, a, b, yet the results follow the list: 1, 2, 3.
    c.complete(3);
    a.complete(1);
    b.complete(2);
    EXPECT_EQ(test::await(all), (std::vector<int>{1, 2, 3}));

    Completer<int> x, y;
    auto failing = async::whenAll(std::vector<Future<int>>{x.future(), y.future()});
    // The second input fails first in time, but the failure reported is the one that stands first
    // in the list.
    y.completeError(FormatError("second"));
    x.completeError(FormatError("first"));
    try {
        test::await(failing);
        FAIL();
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "first");
    }
}

TEST(Async, DetachedFailureIsLogged)
{
    test::LogCapture logs;
    Completer<void> c;
    async::detach(c.future(), "background refresh");
    c.completeError(FormatError("broken"));
    // The log line is written by a posted step, since a completion runs nothing inline, so that
    // step has to run before the log is read.
    test::settle();
    EXPECT_TRUE(logs.contains("background refresh failed: broken")) << logs.lines().join("|").toStdString();
}

TEST(Async, ADetachedFailureIsLoggedWithoutTheSecretsItsTextCarries)
{
    test::LogCapture logs;
    Completer<void> c;
    async::detach(c.future(), "assistant start");
    // Only the value of the apikey parameter is replaced. The operation's name, the address and
    // the parameter's name stay readable in the log line.
    c.completeError(FormatError("backend refused https://db.example/rest/v1/rpc?apikey=hunter2"));
    test::settle();
    EXPECT_TRUE(logs.contains("assistant start failed: backend refused https://db.example/rest/v1/rpc?apikey=[scrubbed]"))
        << logs.lines().join("|").toStdString();
    EXPECT_FALSE(logs.lines().join("|").contains(QStringLiteral("hunter2")));
}

TEST(Async, WorkerResultArrivesOnTheUiThread)
{
    QThread* ui = QThread::currentThread();
    QThread* workerThread = nullptr;
    auto f = async::runOnWorker([&workerThread] {
        workerThread = QThread::currentThread();
        return std::string("done");
    });
    bool resumedOnUi = false;
    // The callback is added on the UI thread and must run there too, even though a worker thread
    // produced the result.
    f.onComplete([&] { resumedOnUi = QThread::currentThread() == ui; });
    EXPECT_EQ(test::await(f), "done");
    test::settle();
    EXPECT_TRUE(resumedOnUi);
    EXPECT_NE(workerThread, ui);

    // The lambda only throws, so its return type has to be spelled out; otherwise it would be
    // deduced as void. The exception travels back through the future.
    auto failing = async::runOnWorker([]() -> int { throw FormatError("worker failed"); });
    EXPECT_THROW(test::await(failing), FormatError);
}

TEST(Async, AWorkerHandsItsResultOverWhileItsTaskIsStillBeingTornDown)
{
    // The worker's task is destroyed only after the awaiter has its value: the worker
    // must not be holding the result's state by then.
    int copies = 0;
    auto holdUp = std::make_shared<HoldUp>();
    // The task captures a HeldBack, so destroying the task blocks its worker until the release
    // below. The value has to arrive before that and without a copy, although the worker's task
    // still exists.
    Future<bool> live = awaitsLive([counter = &copies, holdUp] {
        return async::runOnWorker(
            [counter, heldBack = std::make_shared<HeldBack>(holdUp)] { return Counted(counter); });
    });
    bool gotLiveValue = false;
    try {
        // This limit is shorter than the HeldBack's 30 seconds, so a value that waits for the
        // teardown shows up as a time-out. It is swallowed so that the release is still reached.
        gotLiveValue = test::await(live, std::chrono::seconds(10));
    } catch (const TimeoutError&) {
    }
    holdUp->release();
    // The worker has to be done before the test returns, because its task refers to a local
    // counter.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(gotLiveValue);
    EXPECT_EQ(copies, 0);
}

TEST(FakeClock, TimersFireOnlyWhenAdvancedAndInOrder)
{
    async::FakeClock clock;
    std::vector<int> fired;
    // The timers are started out of order on purpose: the due time decides first, and the two due
    // at 100 ms fire in the order they were started.
    async::delay(300ms).onComplete([&] { fired.push_back(3); });
    async::delay(100ms).onComplete([&] { fired.push_back(1); });
    async::delay(100ms).onComplete([&] { fired.push_back(2); });
    async::Scheduler::drain();
    EXPECT_TRUE(fired.empty());
    clock.advance(100ms);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
    // This brings the clock to 299 ms, one short of the third timer; the next millisecond fires
    // it.
    clock.advance(199ms);
    EXPECT_EQ(fired.size(), 2u);
    clock.advance(1ms);
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(clock.now(), 300ms);
}

TEST(FakeClock, FiveSecondTimeoutTakesNoRealTime)
{
    async::FakeClock clock;
    Completer<void> never;
    auto limited = async::withTimeout(never.future(), 5000ms);
    // Virtual time moves until the condition holds, with 6000 ms as the limit. The time-out is due
    // at 5000 ms, so the limit is not what ends the wait.
    EXPECT_TRUE(clock.advanceUntil([&] { return limited.isReady(); }, 6000ms));
    EXPECT_GE(clock.now(), 5000ms);
    EXPECT_THROW(limited.result(), TimeoutError);
}
