/*
 * Replays pointer sequences against a tap recogniser and checks which taps, double taps and zoom
 * changes it reports. A table of steps goes through one helper that owns a fake clock, plays the
 * steps and collects the signals; the remaining tests drive the gesture directly where the exact
 * moment of a signal matters. A first tap cannot be reported until the double tap interval has run
 * out, so time must be advanced before a single tap appears.
 */
#include "core/async/Clock.h"
#include "core/ui/MapTapGesture.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pellum::ui {
namespace {

using namespace std::chrono_literals;

// One pointer step: 'p' press, 'm' move, 'r' release, 'w' wait; x and y for press and move,
// ms for wait.
struct Step
{
    char kind;
    qreal x = 0;
    qreal y = 0;
    int ms = 0;
};

// Taps and double taps keep their order and position, while zoom is the sum of the reported
// deltas, so the tables do not depend on how a drag is split into signals.
struct Outcome
{
    QList<QPointF> taps;
    QList<QPointF> doubleTaps;
    qreal zoom = 0;
};

Outcome run(const std::vector<Step>& steps, bool doubleTapEnabled = true)
{
    // The clock comes before the gesture, so it is in place when the first timer is scheduled and
    // is destroyed after the gesture.
    async::FakeClock clock;
    MapTapGesture gesture;
    gesture.setDoubleTapEnabled(doubleTapEnabled);
    Outcome outcome;
    QObject::connect(&gesture, &MapTapGesture::tapped, [&](qreal x, qreal y) { outcome.taps.append({x, y}); });
    QObject::connect(&gesture, &MapTapGesture::doubleTapped,
                     [&](qreal x, qreal y) { outcome.doubleTaps.append({x, y}); });
    QObject::connect(&gesture, &MapTapGesture::zoomDragged, [&](qreal delta, qreal, qreal) { outcome.zoom += delta; });
    for (const Step& step : steps) {
        switch (step.kind) {
        case 'p': gesture.press(step.x, step.y); break;
        case 'm': gesture.move(step.x, step.y); break;
        case 'r': gesture.release(); break;
        default: clock.advance(std::chrono::milliseconds(step.ms)); break;
        }
    }
    clock.advance(1000ms); // whatever was still waiting has been decided by now
    return outcome;
}

TEST(MapTapGestureTest, SequencesTable)
{
    // The wait is the fourth member of a step, hence the two zeros before it. A wobble of 5 by 5
    // stays a tap and a move of 30 does not. The zoom drags work out at 100 units per level,
    // counted from the second press: 50 to 200 gives 1.5, and 150 to 50 gives -1. A double tap is
    // reported at its second press, as in {14, 22}.
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        QList<QPointF> taps;
        QList<QPointF> doubleTaps;
        qreal zoom;
    } cases[] = {
        {"one tap", {{'p', 10, 20}, {'r'}}, {{10, 20}}, {}, 0},
        {"double tap", {{'p', 10, 20}, {'r'}, {'w', 0, 0, 150}, {'p', 14, 22}, {'r'}}, {}, {{14, 22}}, 0},
        {"second press too late", {{'p', 10, 20}, {'r'}, {'w', 0, 0, 320}, {'p', 10, 20}, {'r'}},
         {{10, 20}, {10, 20}}, {}, 0},
        {"second press too far", {{'p', 10, 20}, {'r'}, {'w', 0, 0, 100}, {'p', 150, 20}, {'r'}},
         {{10, 20}, {150, 20}}, {}, 0},
        {"a small wobble is still a tap", {{'p', 10, 20}, {'m', 15, 25}, {'r'}}, {{10, 20}}, {}, 0},
        {"a drag is no tap", {{'p', 10, 20}, {'m', 40, 20}, {'r'}}, {}, {}, 0},
        {"double tap and drag down zooms in",
         {{'p', 50, 50}, {'r'}, {'w', 0, 0, 100}, {'p', 50, 50}, {'m', 50, 60}, {'m', 50, 100}, {'m', 50, 200}, {'r'}},
         {}, {}, 1.5},
        {"double tap and drag up zooms out",
         {{'p', 50, 150}, {'r'}, {'w', 0, 0, 100}, {'p', 50, 150}, {'m', 50, 100}, {'m', 50, 50}, {'r'}}, {}, {}, -1.0},
        {"three quick taps: a double tap, then a tap", {{'p', 5, 5}, {'r'}, {'p', 5, 5}, {'r'}, {'p', 5, 5}, {'r'}},
         {{5, 5}}, {{5, 5}}, 0},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run(c.steps);
        EXPECT_EQ(outcome.taps, c.taps) << c.name;
        EXPECT_EQ(outcome.doubleTaps, c.doubleTaps) << c.name;
        EXPECT_DOUBLE_EQ(outcome.zoom, c.zoom) << c.name;
    }
}

TEST(MapTapGestureTest, SingleTapWaitsOutTheDoubleTapInterval)
{
    async::FakeClock clock;
    MapTapGesture gesture;
    QSignalSpy taps(&gesture, &MapTapGesture::tapped);
    gesture.press(1, 2);
    gesture.release();
    // One millisecond short of the interval the tap must still be held back, since a second press
    // could yet turn it into a double tap.
    clock.advance(std::chrono::milliseconds(MapTapGesture::kDoubleTapIntervalMs - 1));
    EXPECT_EQ(taps.count(), 0);
    clock.advance(1ms);
    // An assertion, because the lines below index the first recorded signal.
    ASSERT_EQ(taps.count(), 1);
    EXPECT_EQ(taps[0][0].toReal(), 1.0);
    EXPECT_EQ(taps[0][1].toReal(), 2.0);
}

TEST(MapTapGestureTest, WithoutDoubleTapsATapIsReportedAtOnce)
{
    async::FakeClock clock;
    MapTapGesture gesture;
    gesture.setDoubleTapEnabled(false);
    QSignalSpy taps(&gesture, &MapTapGesture::tapped);
    QSignalSpy doubles(&gesture, &MapTapGesture::doubleTapped);
    // The clock stands still between the two taps, so each report must come from release() itself
    // and not from a timer.
    for (int i = 0; i < 2; ++i) {
        gesture.press(3, 4);
        gesture.release();
        EXPECT_EQ(taps.count(), i + 1) << "tap " << i;
    }
    // Gives a wrongly scheduled double tap the time to show itself before the count is checked.
    clock.advance(1000ms);
    EXPECT_EQ(doubles.count(), 0);
}

TEST(MapTapGestureTest, SecondPressHoldsThePanUntilRelease)
{
    async::FakeClock clock;
    MapTapGesture gesture;
    QSignalSpy changes(&gesture, &MapTapGesture::secondPressDownChanged);
    gesture.press(0, 0);
    gesture.release();
    EXPECT_FALSE(gesture.secondPressDown());
    gesture.press(0, 0);
    EXPECT_TRUE(gesture.secondPressDown());
    gesture.move(0, 40);
    EXPECT_TRUE(gesture.secondPressDown());
    gesture.cancel();
    EXPECT_FALSE(gesture.secondPressDown());
    // One change when the second press goes down and one when it is cancelled; the move in between
    // must not signal again.
    EXPECT_EQ(changes.count(), 2);
}

TEST(MapTapGestureTest, GestureGoneBeforeItsTapIsDecided)
{
    async::FakeClock clock;
    auto gesture = std::make_unique<MapTapGesture>();
    gesture->press(0, 0);
    gesture->release();
    // Destroys the gesture while its tap report is still waiting for the interval to end.
    gesture.reset();
    clock.advance(1000ms); // the scheduled report finds nothing and does nothing
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

} // namespace
} // namespace pellum::ui
