/*
 * Checks that a SequentialLock runs the operations handed to it one after another, and what
 * becomes of waiting entries when a new one clears the queue. Each Step stays suspended until the
 * test opens its gate, which lets the test hold the lock busy for as long as it needs. The shared
 * trace records starts as "A>" and ends as "<A", so any overlap would show as two starts in a row.
 */
#include "core/async/SequentialLock.h"

#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace pellum;

namespace {

// An operation that records when it starts and finishes, and waits for its own gate.
struct Step
{
    std::string name;
    Completer<int> gate;
};

// Keeps only the pointers it is given, so the step and the trace must outlive the coroutine. The
// start is recorded before the first suspension, the end after the gate opens.
Future<int> runStep(Step* step, std::vector<std::string>* trace)
{
    trace->push_back(step->name + ">");
    int v = co_await step->gate.future();
    trace->push_back("<" + step->name);
    co_return v;
}

} // namespace

TEST(SequentialLock, OperationHandedToAnIdleLockStartsBeforeRunReturns)
{
    SequentialLock<int> lock;
    std::vector<std::string> trace;
    Step a{"A", {}};
    auto fa = lock.run([&] { return runStep(&a, &trace); });
    EXPECT_EQ(trace, std::vector<std::string>{"A>"});
    a.gate.complete(1);
    EXPECT_EQ(test::await(fa), 1);
}

TEST(SequentialLock, RunsInOrderOneAtATime)
{
    SequentialLock<int> lock;
    std::vector<std::string> trace;
    Step a{"A", {}}, b{"B", {}}, c{"C", {}};
    auto fa = lock.run([&] { return runStep(&a, &trace); });
    auto fb = lock.run([&] { return runStep(&b, &trace); });
    auto fc = lock.run([&] { return runStep(&c, &trace); });
    c.gate.complete(3); // C is ready early but must not start before B ends
    b.gate.complete(2);
    test::settle();
    EXPECT_EQ(trace, std::vector<std::string>{"A>"});
    a.gate.complete(1);
    // Waiting for C alone is enough, because it can finish only after A and B have.
    EXPECT_EQ(test::await(fc), 3);
    EXPECT_EQ(trace, (std::vector<std::string>{"A>", "<A", "B>", "<B", "C>", "<C"}));
    EXPECT_EQ(fa.result(), 1);
    EXPECT_EQ(fb.result(), 2);
    EXPECT_FALSE(lock.isBusy());
}

TEST(SequentialLock, AFailureReachesOnlyItsCaller)
{
    SequentialLock<int> lock;
    // This one throws before it has a future to return. The error must still arrive through the
    // future from run(), not as an exception out of run() itself, and the entries behind it must
    // still get their turn.
    auto failing = lock.run([]() -> Future<int> { throw FormatError("sync throw"); });
    auto failingLater = lock.run([]() -> Future<int> { return Future<int>::failed(std::make_exception_ptr(FormatError("async"))); });
    auto next = lock.run([] { return Future<int>::ready(5); });
    EXPECT_THROW(test::await(failing), FormatError);
    EXPECT_THROW(test::await(failingLater), FormatError);
    EXPECT_EQ(test::await(next), 5);
}

// One scenario for a lock created with clearQueueOnAdd. It says whether discarded callers receive
// the newer entry's result or an error, and what each caller and the trace should show.
struct ClearCase
{
    const char* name;
    bool waitForNewOnClear;
    int handInWhileRunning; // number of entries handed in while A runs
    // expected outcome for the entries after A: value, or -1 for the cancel error
    std::vector<int> expected;
    std::vector<std::string> trace;
};

class SequentialLockClear : public ::testing::TestWithParam<ClearCase>
{
};

TEST_P(SequentialLockClear, CollapsesTheBacklog)
{
    const auto& tc = GetParam();
    SequentialLock<int> lock({.clearQueueOnAdd = true, .waitForNewOnClear = tc.waitForNewOnClear});
    std::vector<std::string> trace;
    // The coroutines hold a Step*, so each step is allocated on its own; growing a vector of plain
    // steps would move them.
    std::vector<std::unique_ptr<Step>> steps;
    std::vector<Future<int>> results;
    steps.push_back(std::make_unique<Step>(Step{"A", {}}));
    results.push_back(lock.run([s = steps.back().get(), &trace] { return runStep(s, &trace); }));
    for (int i = 0; i < tc.handInWhileRunning; ++i) {
        // Names follow the index: i = 0 gives "B" and i = 3 gives "E". The step pointer is
        // captured by value because the lambda may run after steps has grown.
        steps.push_back(std::make_unique<Step>(Step{std::string(1, char('B' + i)), {}}));
        results.push_back(lock.run([s = steps.back().get(), &trace] { return runStep(s, &trace); }));
    }
    // A yields 1, B 2, C 3 and so on, so a result tells which step produced it. The gates of
    // discarded steps are opened too, though nothing waits on them.
    for (std::size_t i = 0; i < steps.size(); ++i)
        steps[i]->gate.complete(int(i) + 1);
    // The newest entry is not discarded in any of the cases, so this await cannot meet the cancel
    // error.
    test::await(results.back());
    test::settle();
    EXPECT_EQ(test::await(results.front()), 1) << "the running entry is untouched";
    for (std::size_t i = 1; i < results.size(); ++i) {
        // expected leaves A out, so results[1], which is B, is compared with expected[0].
        if (tc.expected[i - 1] < 0) {
            try {
                test::await(results[i]);
                FAIL() << "expected the cancel error";
            } catch (const StateError& e) {
                EXPECT_STREQ(e.what(), "Operation cancelled due to queue clear");
            }
        } else {
            EXPECT_EQ(test::await(results[i]), tc.expected[i - 1]);
        }
    }
    EXPECT_EQ(trace, tc.trace);
}

// In the burst case B, C, D and E arrive while A runs, and each arrival discards the one waiting
// before it. Only E runs, and all four callers receive its 5. With waitForNewOnClear off, B
// instead fails as soon as C displaces it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SequentialLockClear,
    ::testing::Values(
        ClearCase{"waitForNew_BgetsC", true, 2, {3, 3}, {"A>", "<A", "C>", "<C"}},
        ClearCase{"cancel_BgetsError", false, 2, {-1, 3}, {"A>", "<A", "C>", "<C"}},
        ClearCase{"emptyQueue_nothingDiscarded", true, 1, {2}, {"A>", "<A", "B>", "<B"}},
        ClearCase{"burstCollapsesToLast", true, 4, {5, 5, 5, 5}, {"A>", "<A", "E>", "<E"}}),
    [](const auto& info) { return std::string(info.param.name); });
