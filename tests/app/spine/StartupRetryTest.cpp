/*
 * Drives the root view and router through start-ups whose core services fail on demand, all timed
 * by a fake clock. A scripted service records the clock at each start, while the rig plays the
 * splash page: it takes a new start-up per showing and leaves on an error, which brings the splash
 * back for the next attempt. Stepping the clock lets the pauses between attempts run out. The
 * tests compare recorded start times, the failure count and the notice; the last one checks the
 * pause arithmetic alone, with times passed in.
 */
#include "app/root/AppLifecycle.h"
#include "app/root/RootView.h"
#include "app/router/Router.h"
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "tests/app/spine/StartRig.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace pellum::test {
namespace {

using namespace std::chrono_literals;
using app::ServicePriority;
using Ms = async::Clock::Duration;

//! A core service whose start is scripted: it records when it was started and fails
//! while told to.
class Scripted : public lifecycle::Initializer
{
public:
    explicit Scripted(std::string name) : Initializer(name) {}
    bool fail = false;
    std::vector<Ms> starts;
    //! While set, a start waits for it to complete.
    std::optional<Completer<void>> gate;

protected:
    Future<void> onInitialize() override
    {
        // Recorded before the gate, so a start that is still waiting already counts as one.
        starts.push_back(async::Clock::now());
        if (gate) {
            Future<void> open = gate->future();
            co_await open;
        }
        // Read after the gate, so a test can still decide the outcome while the start waits.
        if (fail)
            throw RecoverableError("Keystore: Unknown error");
        co_return;
    }
};

//! The root view and router with the splash page's part played here: each showing of
//! "/splash" takes a new start-up, and a failed one leaves for "/login", which the guard
//! turns back into the splash while the core is not up.
struct RetryRig
{
    RetryRig()
    {
        // The root view was made before this body runs, but it was given a pointer to the
        // registry, so it sees the services added here.
        registry.add(ServicePriority::core, "DatabaseService", [this] { return &database; })
            .add(ServicePriority::core, "SupabaseService", [this] { return &backend; });
        answers.registry = &registry;
        QObject::connect(&router, &app::Router::changed, &router, [this] {
            if (router.page() == QLatin1String("splash"))
                showSplash();
        });
    }

    splash::SplashCubit::Dependencies dependencies()
    {
        splash::SplashCubit::Dependencies d;
        d.registry = &registry;
        d.user = [] { return std::optional<app::AuthUser>(); };
        d.profile = &answers;
        return d;
    }

    void showSplash()
    {
        auto* cubit = qobject_cast<splash::SplashCubit*>(rootView.newSplash());
        const auto react = [this, cubit] {
            // Queued because react can run inside the router's own changed signal, through
            // showSplash; going at once would start a second navigation before the first had
            // returned. With the router as context, a pending call is dropped if the router goes
            // first.
            if (cubit->state() == splash::SplashCubit::State::error)
                QMetaObject::invokeMethod(&router, [this] { router.go(QStringLiteral("/login")); }, Qt::QueuedConnection);
        };
        // Start-up may be over already when the page gets it.
        QObject::connect(cubit, &splash::SplashCubit::stateChanged, &router, react);
        react();
    }

    void run(Ms span)
    {
        // Small steps with a settle after each let a retry that falls due start at that step's
        // time, so recorded gaps are exact for pauses that are multiples of 50ms. A span that is
        // not a multiple is rounded up to the next step.
        for (Ms passed{0}; passed < span; passed += 50ms) {
            clock.advance(50ms);
            settle();
        }
    }

    // Declared first, so the clock is there before the services and the root view are made and
    // goes after them.
    async::FakeClock clock;
    Scripted database{"DatabaseService"}, backend{"SupabaseService"};
    app::ServiceRegistry registry;
    World answers;
    app::RouteGuard guard{answers};
    app::Router router{guard};
    app::AppLifecycle lifecycle{{}};
    app::RootView rootView{router, dependencies(), lifecycle};
};

// Pauses between neighbouring times: starts at 0, 500ms and 1500ms give 500ms and 1s. Fewer than
// two times give an empty list.
std::vector<Ms> gaps(const std::vector<Ms>& times)
{
    std::vector<Ms> result;
    for (std::size_t i = 1; i < times.size(); ++i)
        result.push_back(times[i] - times[i - 1]);
    return result;
}

TEST(StartupRetryTest, AFailingStartIsRetriedAfterDoublingPausesUpToThirtySeconds)
{
    RetryRig rig;
    rig.backend.fail = true;
    rig.showSplash();
    settle();
    ASSERT_EQ(rig.backend.starts.size(), 1u);
    EXPECT_EQ(rig.router.page(), QStringLiteral("splash"));
    rig.run(200s);

    // The pauses double from 500ms to 16s, and the next would be 32s but is held at 30s. These ten
    // add up to 151.5s, so the 200s run covers them all; later gaps are cut off before comparing.
    const std::vector<Ms> expected{500ms, 1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s, 30s};
    std::vector<Ms> seen = gaps(rig.backend.starts);
    ASSERT_GE(seen.size(), expected.size());
    seen.resize(expected.size());
    EXPECT_EQ(seen, expected);
    // What started once is not started again by the retries.
    EXPECT_EQ(rig.database.starts.size(), 1u);
}

TEST(StartupRetryTest, TheSplashNamesTheErrorFromTheThirdFailureAndASuccessForgetsTheFailures)
{
    RetryRig rig;
    rig.backend.fail = true;
    rig.showSplash();
    settle();
    EXPECT_EQ(rig.rootView.startupNotice(), QString());
    // Starts fall at 0, 500ms and 1500ms on the rig's time. The notice stays empty for two
    // failures and carries the error's text from the third.
    rig.run(500ms);
    ASSERT_EQ(rig.backend.starts.size(), 2u);
    EXPECT_EQ(rig.rootView.startupNotice(), QString());
    rig.run(1s);
    ASSERT_EQ(rig.backend.starts.size(), 3u);
    EXPECT_EQ(rig.rootView.startupNotice(), QStringLiteral("Keystore: Unknown error"));

    rig.backend.fail = false;
    rig.run(2s);
    ASSERT_EQ(rig.backend.starts.size(), 4u);
    // The third failure earns a 2s pause, so the fourth start, which succeeds, comes exactly that
    // long after the third.
    EXPECT_EQ(rig.backend.starts.back(), rig.backend.starts[2] + 2s);
    EXPECT_EQ(rig.rootView.startupNotice(), QString());
    EXPECT_EQ(rig.rootView.retry().failures(), 0);
    EXPECT_EQ(rig.rootView.retry().waitAt(async::Clock::now()), 0ms);
}

TEST(StartupRetryTest, AShowingDuringAStartUpKeepsTheRunningSequenceUntilItsRunIsOver)
{
    struct Case
    {
        const char* name;
        bool fails;
        splash::SplashCubit::State state;
        int failures;
    };
    const Case cases[] = {
        {"started", false, splash::SplashCubit::State::complete, 0},
        // Both sequences wait on the one start of the backend: its failure counts once.
        {"failed", true, splash::SplashCubit::State::error, 1},
    };
    for (const auto& c : cases) {
        RetryRig rig;
        rig.backend.gate.emplace();
        // Taken straight from the root view, without showSplash, so an error here does not
        // navigate and begin another attempt.
        QPointer<QObject> first = rig.rootView.newSplash();
        settle();
        QPointer<QObject> second = rig.rootView.newSplash();
        settle();
        // Deferred deletions are delivered by hand, so a sequence already given up would be gone
        // by the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The first sequence still waits on the backend: it stays until its run is over.
        ASSERT_FALSE(first.isNull()) << c.name;
        ASSERT_EQ(rig.backend.starts.size(), 1u) << c.name;

        rig.backend.fail = c.fails;
        if (c.fails)
            rig.backend.gate->completeError(std::make_exception_ptr(RecoverableError("Keystore: Unknown error")));
        else
            rig.backend.gate->complete();
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(first.isNull()) << c.name;
        ASSERT_FALSE(second.isNull()) << c.name;
        EXPECT_EQ(qobject_cast<splash::SplashCubit*>(second.data())->state(), c.state) << c.name;
        EXPECT_EQ(rig.rootView.retry().failures(), c.failures) << c.name;
        EXPECT_EQ(rig.backend.starts.size(), 1u) << c.name;
    }
}

TEST(StartupRetryTest, PausesCountFromTheFailure)
{
    splash::StartupRetry retry;
    EXPECT_EQ(retry.waitAt(0ms), 0ms);
    // The first pause runs from 1000ms to 1500ms: at 1300ms 200ms are left, and at 2000ms it is
    // over and the wait is zero, not negative.
    retry.failed(QStringLiteral("down"), 1000ms);
    EXPECT_EQ(retry.waitAt(1000ms), 500ms);
    EXPECT_EQ(retry.waitAt(1300ms), 200ms);
    EXPECT_EQ(retry.waitAt(2000ms), 0ms);
    // Forty more failures would double 500ms far beyond any useful pause; the wait must stay at
    // the 30s limit.
    for (int i = 0; i < 40; ++i)
        retry.failed(QStringLiteral("down"), 5000ms);
    EXPECT_EQ(retry.waitAt(5000ms), 30s);
    retry.succeeded();
    EXPECT_EQ(retry.waitAt(5000ms), 0ms);
    // After a success the next failure begins again at 500ms instead of going on from the limit.
    retry.failed(QStringLiteral("down"), 5000ms);
    EXPECT_EQ(retry.waitAt(5000ms), 500ms);
}

} // namespace
} // namespace pellum::test
