/*
 * Follows initialize() through its states: a start in progress that later callers join, success,
 * after which calls return at once, and failure, after which a new start is allowed. GatedService
 * holds a start open at a chosen point, and LogCapture shows how often each outcome was logged.
 * Expected log lines begin with the class name as lifecycleName() splits it.
 */
#include "core/lifecycle/LifecycleName.h"
#include "tests/core/lifecycle/FakeLifecycle.h"

#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace pellum;
using pellum::test::GatedService;

TEST(LifecycleName, SplitsBeforeEveryCapital)
{
    // Neighbouring capitals are split too, so "AppUIService" becomes "APP U I SERVICE". A capital
    // at the very start gets no space before it.
    const std::pair<const char*, const char*> cases[] = {
        {"ChatService", "CHAT SERVICE"},
        {"AppAnalyticsService", "APP ANALYTICS SERVICE"},
        {"LocalAppRepository", "LOCAL APP REPOSITORY"},
        {"AppUIService", "APP U I SERVICE"},
        {"service", "SERVICE"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(lifecycle::lifecycleName(in), out) << in;
}

TEST(Initializer, ConcurrentCallersShareOneStart)
{
    test::LogCapture logs;
    GatedService s;
    // Without the gate the first start would finish inside its own call, and the second caller
    // would find nothing to join.
    s.initGate.emplace();
    auto first = s.initialize();
    auto second = s.initialize();
    EXPECT_EQ(s.initCalls, 1);
    EXPECT_FALSE(s.isInitialized());
    EXPECT_TRUE(logs.contains("GATED SERVICE: Initialization already in progress, waiting for completion"));
    s.initGate->complete();
    test::await(first);
    test::await(second);
    EXPECT_TRUE(s.isInitialized());
    // Two callers waited, but the one start is logged once.
    EXPECT_EQ(logs.count("GATED SERVICE: Initialized successfully"), 1);

    auto third = s.initialize();
    EXPECT_TRUE(third.isReady()) << "an initialised object returns at once";
    EXPECT_TRUE(logs.contains("GATED SERVICE: Initialization already completed"));
    EXPECT_EQ(s.initCalls, 1);
}

TEST(Initializer, FailureReachesEveryWaiterAndAllowsARetry)
{
    test::LogCapture logs;
    GatedService s;
    s.initGate.emplace();
    s.initFailure = std::make_exception_ptr(FormatError("disk full"));
    auto first = s.initialize();
    auto waiter = s.initialize();
    s.initGate->complete();
    EXPECT_THROW(test::await(first), FormatError);
    EXPECT_THROW(test::await(waiter), FormatError);
    // Gives the remaining failure handling its turn before the log and the error counter are read.
    test::settle();
    EXPECT_FALSE(s.isInitialized());
    EXPECT_EQ(logs.count("GATED SERVICE: Failed to initialise disk full"), 1);
    EXPECT_EQ(s.initErrorCalls, 1);

    // The failed start left the object uninitialised, so the next call runs the hook again and the
    // count reaches 2. The failure has to be cleared first, or the retry would throw it once more.
    s.initGate.reset();
    s.initFailure = nullptr;
    test::await(s.initialize());
    EXPECT_EQ(s.initCalls, 2);
    EXPECT_TRUE(s.isInitialized());
}

TEST(Initializer, AFailureIsLoggedWithoutTheSecretsItsTextCarries)
{
    test::LogCapture logs;
    GatedService s;
    s.initFailure = std::make_exception_ptr(FormatError("refused Bearer abc.def.ghi"));
    EXPECT_THROW(test::await(s.initialize()), FormatError);
    test::settle();
    // Searches every captured line, since the token must not turn up in some other message either.
    // The caller still receives the original FormatError.
    EXPECT_FALSE(logs.lines().join("|").contains(QStringLiteral("abc.def.ghi"))) << logs.lines().join("|").toStdString();
    EXPECT_EQ(logs.count("GATED SERVICE: Failed to initialise refused Bearer [scrubbed]"), 1)
        << logs.lines().join("|").toStdString();
}

TEST(Initializer, WipeObjectsStartOnTheirLock)
{
    GatedService s;
    Completer<void> busy;
    // Takes the lock with a future the test controls, so initialize() has to queue behind it.
    auto locked = s.locked(busy.future());
    auto init = s.initialize();
    EXPECT_EQ(s.initCalls, 0) << "the start waits for the running locked operation";
    busy.complete();
    test::await(init);
    EXPECT_EQ(s.initCalls, 1);
}

TEST(Initializer, ObjectsWithoutWipeStartDirectly)
{
    test::PlainInitializer p;
    auto f = p.initialize();
    // The hook never suspends and there is no lock to wait for, so the start is over when the call
    // returns.
    EXPECT_TRUE(f.isReady());
    EXPECT_EQ(p.initCalls, 1);
    EXPECT_TRUE(p.isInitialized());
}
