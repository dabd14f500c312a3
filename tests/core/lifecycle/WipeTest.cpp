/*
 * Steps a service through wipe and initialize with futures that the tests complete by hand, so an
 * operation can be halted midway and examined. A wipe waits for whatever holds the lock, reports
 * its outcome once its own work is done, and keeps the lock until the hold future ends. Call
 * counts, captured log lines and future states together show the order.
 */
#include "core/errors/ErrorReporting.h"
#include "tests/core/lifecycle/FakeLifecycle.h"

#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace pellum;
using pellum::test::GatedService;

TEST(Wipe, WaitsForABusyLockAndReturnsAfterOnWipeNotAfterTheHold)
{
    test::LogCapture logs;
    GatedService s;
    Completer<void> busy;
    auto running = s.locked(busy.future());
    Completer<void> hold;
    auto outcome = s.wipe(hold.future());
    EXPECT_TRUE(logs.contains("GATED SERVICE: Wipe started"));
    // A zero count means something only once pending work has had its chance to run.
    test::settle();
    EXPECT_EQ(s.wipeCalls, 0);
    busy.complete();
    EXPECT_TRUE(test::await(outcome));
    EXPECT_TRUE(logs.contains("GATED SERVICE: Wiped successfully"));
    EXPECT_FALSE(hold.isCompleted());

    // The hold keeps the lock closed: a start asked for now waits for it.
    auto init = s.initialize();
    test::settle();
    EXPECT_EQ(s.initCalls, 0);
    hold.complete();
    test::await(init);
    EXPECT_EQ(s.initCalls, 1);
}

TEST(Wipe, SecondWipeWhileHeldJoinsTheFirstAndEndsWithTheHold)
{
    test::LogCapture logs;
    GatedService s;
    Completer<void> hold;
    auto first = s.wipe(hold.future());
    EXPECT_TRUE(test::await(first));
    auto second = s.wipe();
    EXPECT_TRUE(logs.contains("GATED SERVICE: Wipe already in progress, waiting for completion"));
    test::settle();
    EXPECT_FALSE(second.isReady());
    hold.complete();
    EXPECT_TRUE(test::await(second));
    EXPECT_EQ(s.wipeCalls, 1);
}

TEST(Wipe, AfterAFinishedWipeANewOneStarts)
{
    test::LogCapture logs;
    GatedService s;
    EXPECT_TRUE(test::await(s.wipe()));
    // The outcome can arrive before the lock is released, and a wipe asked for in that gap could
    // join the first, leaving wipeCalls at 1.
    test::settle();
    EXPECT_TRUE(test::await(s.wipe()));
    EXPECT_EQ(s.wipeCalls, 2);
    EXPECT_EQ(logs.count("GATED SERVICE: Wipe started"), 2);
}

TEST(Wipe, FailureIsReportedResetsAndReturnsFalse)
{
    test::LogCapture logs;
    int captured = 0;
    ErrorReporting::setHandler([&](const std::exception_ptr&, const std::string&) { ++captured; });
    GatedService s;
    s.wipeFailure = std::make_exception_ptr(BackendError("no route"));
    EXPECT_FALSE(test::await(s.wipe()));
    // The handler captures a local by reference, so it has to be removed before the test returns.
    ErrorReporting::setHandler({});
    EXPECT_TRUE(logs.contains("GATED SERVICE: Wipe failed: no route"));
    EXPECT_EQ(captured, 1);
    EXPECT_EQ(s.resetCalls, 1);
}

TEST(Wipe, AnInitializeThatRunsFinishesBeforeTheWipe)
{
    GatedService s;
    // The gate must exist before initialize() is called, so that initialize is still running when
    // the wipe is requested.
    s.initGate.emplace();
    auto init = s.initialize();
    auto outcome = s.wipe();
    test::settle();
    EXPECT_EQ(s.wipeCalls, 0);
    s.initGate->complete();
    EXPECT_TRUE(test::await(outcome));
    EXPECT_TRUE(s.isInitialized()) << "a wipe does not make an object uninitialised";
}
