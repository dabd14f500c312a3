/*
 * Checks the life of a message bar on a fake clock: shown, timed out or closed by hand, replaced,
 * or ended by its action. One bar is up at a time, and its id ties timers, actions and late
 * removals to it, so that a call meant for an older bar can't touch the newer one. Time moves only
 * through clock.advance().
 */
#include "core/async/Clock.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/Snackbars.h"
#include "tests/support/LogCapture.h"

#include <QtQml/QJSEngine>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using pellum::async::FakeClock;
using pellum::ui::Snackbars;

struct SnackbarsTest : ::testing::Test
{
    // Declared before bars so that it exists first and is destroyed last; the bars' timers run on
    // it although it is never passed to them.
    FakeClock clock;
    Snackbars bars{nullptr};
    // A host has to be attached before a bar can be shown.
    void SetUp() override { bars.attachHost(); }
};

TEST_F(SnackbarsTest, DurationsByKind)
{
    struct Case
    {
        std::function<void()> show;
        std::chrono::milliseconds duration;
        Snackbars::Type type;
    };
    const Case cases[] = {
        {[&] { bars.showInfo(QStringLiteral("i")); }, 3000ms, Snackbars::Info},
        {[&] { bars.showInfo(QStringLiteral("i"), {}, {}, 5000); }, 5000ms, Snackbars::Info},
        {[&] { bars.showSuccess(QStringLiteral("s")); }, 3000ms, Snackbars::Success},
        {[&] { bars.showWarning(QStringLiteral("w")); }, 4000ms, Snackbars::Warning},
        {[&] { bars.showError(QStringLiteral("e")); }, 5000ms, Snackbars::Error},
    };
    for (const Case& c : cases) {
        c.show();
        EXPECT_EQ(bars.type(), c.type);
        // Stops 1 ms short and then steps onto the due time, which pins the duration from both
        // sides. Each case ends with no bar up, ready for the next.
        clock.advance(c.duration - 1ms);
        EXPECT_TRUE(bars.visible()) << int(c.type);
        clock.advance(1ms);
        EXPECT_FALSE(bars.visible()) << int(c.type);
    }
}

TEST_F(SnackbarsTest, ASecondBarReplacesTheFirstAndTheFirstTimerDoesNothing)
{
    bars.showError(QStringLiteral("first"));   // 5 s
    clock.advance(1000ms);
    bars.showSuccess(QStringLiteral("second")); // 3 s, due at 4 s
    EXPECT_EQ(bars.message(), QStringLiteral("second"));
    const int second = bars.currentId();
    clock.advance(2500ms); // 3.5 s: the second is still up
    EXPECT_EQ(bars.currentId(), second);
    bars.showInfo(QStringLiteral("third")); // due at 6.5 s
    // The step runs from 3.5 s to 5.1 s and so passes the due times of both older bars, 4 s and 5
    // s. Neither may take down the third.
    clock.advance(1600ms);                  // 5.1 s: the first bar's old timer has fired
    EXPECT_EQ(bars.message(), QStringLiteral("third"));
    clock.advance(1400ms);
    EXPECT_FALSE(bars.visible());
}

TEST_F(SnackbarsTest, TimerRemovesAtOnceWhileCloseControlStartsTheExitFirst)
{
    bars.warning(QStringLiteral("refresh failed"), QStringLiteral("Retry"), [] {});
    const int id = bars.currentId();
    // dismiss() only marks the bar as closing; remove() with the same id takes it away.
    bars.dismiss(id);
    EXPECT_TRUE(bars.visible()); // the exit motion plays, then the host removes the bar
    EXPECT_TRUE(bars.closing());
    bars.remove(id);
    EXPECT_FALSE(bars.visible());

    bars.warning(QStringLiteral("again"), QStringLiteral("Retry"), [] {});
    // A warning lasts 4 s, and its timer skips the closing stage.
    clock.advance(4000ms);
    EXPECT_FALSE(bars.visible());
    EXPECT_FALSE(bars.closing());
}

TEST_F(SnackbarsTest, ActionRunsOnceAndALateRemoveOfAReplacedBarIsIgnored)
{
    int runs = 0;
    bars.showInfo(QStringLiteral("declined"), QStringLiteral("Undo"), {}, 5000);
    EXPECT_FALSE(bars.hasAction()); // a label without a callback draws no button
    // passThrough() is not the opposite of hasAction(): both are false here.
    EXPECT_FALSE(bars.passThrough());
    bars.info(QStringLiteral("declined"), QStringLiteral("Undo"), [&] { ++runs; }, 5000ms);
    const int id = bars.currentId();
    bars.runAction(id);
    // The second call has the same id and must not run the callback again, as a double click
    // would.
    bars.runAction(id);
    EXPECT_EQ(runs, 1);
    bars.success(QStringLiteral("saved"));
    bars.remove(id); // the exit motion of the replaced bar ends late
    EXPECT_EQ(bars.message(), QStringLiteral("saved"));
}

TEST_F(SnackbarsTest, ThrowingActionStillCloses)
{
    bars.error(QStringLiteral("failed"), QStringLiteral("Try Again"), [] { throw std::runtime_error("boom"); });
    // The exception has to stop inside runAction(), or it would leave the test body before the
    // closing check.
    bars.runAction(bars.currentId());
    EXPECT_TRUE(bars.closing());
}

TEST_F(SnackbarsTest, BarWithoutActionIgnoresTheCloseControl)
{
    bars.showInfo(QStringLiteral("saved"));
    EXPECT_TRUE(bars.passThrough());
    // A bar that passes input through has no close control, so dismiss() leaves it to its timer.
    bars.dismiss(bars.currentId());
    EXPECT_FALSE(bars.closing());
}

TEST(Snackbars, NothingIsShownWithoutAHost)
{
    FakeClock clock;
    Snackbars bars{nullptr};
    bars.showError(QStringLiteral("early"));
    EXPECT_FALSE(bars.visible());
    // No timer is left either, so a bar shown too early is dropped and not kept for later.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(Snackbars, QmlShowsTheQueueItsEngineWasGiven)
{
    QJSEngine first, second, none;
    Snackbars a{nullptr}, b{nullptr};
    // The lookup goes by engine, so two engines in one process keep separate queues. An engine
    // that was given none yields null and one log entry.
    pellum::ui::QmlProgramObjects::provide(first, &a);
    pellum::ui::QmlProgramObjects::provide(second, &b);
    EXPECT_EQ(Snackbars::create(nullptr, &first), &a);
    EXPECT_EQ(Snackbars::create(nullptr, &second), &b);
    pellum::test::LogCapture log;
    EXPECT_EQ(Snackbars::create(nullptr, &none), nullptr);
    EXPECT_EQ(log.countIn(QStringLiteral("core.ui"), QStringLiteral("Snackbars")), 1) << "the missing queue is named";
}

} // namespace
