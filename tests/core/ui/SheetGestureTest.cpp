/*
 * Checks how a sheet reacts to dragging, flinging and scrolling, with no real sheet or list behind
 * it. One group calls the snap decision directly with a size and a speed; the others send pointer
 * events into a gesture that works on two fakes, one for the sheet's size and one for the list
 * inside it. Sizes are fractions of an available height of 1000 px, so 10 px of travel is 0.01.
 * The sheet fake reports each jump back to the gesture, which is how reaching the minimum can lead
 * to a dismissal.
 */
#include "core/ui/SheetGesture.h"

#include <gtest/gtest.h>

#include <cmath>

using pellum::ui::SheetExtent;
using pellum::ui::SheetGesture;
using pellum::ui::SheetInnerList;
using pellum::ui::SheetSettings;
using pellum::ui::SheetSnap;

namespace {

SheetSettings recordPanel()
{
    SheetSettings s;
    s.minSize = 0.1;
    s.maxSize = 0.92;
    s.snap = true;
    s.snapSizes = {0.25, 0.5};
    return s;
}

struct SnapCase
{
    const char* name;
    qreal size;
    qreal velocity;
    qreal target;
    int durationMs;
};

class SheetSnapTest : public ::testing::TestWithParam<SnapCase>
{
};

TEST_P(SheetSnapTest, SettlesOnAStop)
{
    const SnapCase& c = GetParam();
    const SheetSnap snap = SheetSnap::decide(recordPanel(), c.size, c.velocity, 0);
    EXPECT_FALSE(snap.close) << c.name;
    EXPECT_TRUE(snap.animate) << c.name;
    EXPECT_DOUBLE_EQ(snap.target, c.target) << c.name;
    EXPECT_EQ(snap.durationMs, c.durationMs) << c.name;
}

// The durations in these rows fit 150 ms plus 300 ms per unit of travel, rounded: 0.5 to 0.92 is
// 150 + 126 = 276, and 0.375 to 0.25 is 187.5, hence 188. Positive velocity points down, towards
// smaller sizes. A speed of 100 is too low to count as a fling, so the nearest stop wins: from
// 0.7, 0.5 is 0.2 away and 0.92 is 0.22 away.
INSTANTIATE_TEST_SUITE_P(Cases, SheetSnapTest,
    ::testing::Values(SnapCase{"0.3 at rest goes to the nearest stop", 0.3, 0, 0.25, 165},
                      SnapCase{"0.375 is a tie, the lower stop wins", 0.375, 0, 0.25, 188},
                      SnapCase{"downward fling from 0.5", 0.5, 700, 0.25, 225},
                      SnapCase{"upward fling from 0.5", 0.5, -700, 0.92, 276},
                      SnapCase{"slow release within the stops", 0.7, 100, 0.5, 210},
                      SnapCase{"long way is capped at 450 ms", 0.9, 700, 0.5, 270}));

struct FakeExtent : SheetExtent
{
    qreal current = 0.5;
    bool attached = true;
    int dismissals = 0;
    qreal animatedTo = -1;
    int animationMs = 0;
    SheetGesture* gesture = nullptr;

    bool isAttached() const override { return attached; }
    qreal size() const override { return current; }
    void jumpTo(qreal s) override
    {
        current = s;
        // The pointer is null until SetUp sets it, so a jump before that reaches no gesture.
        if (gesture)
            gesture->sizeChanged(s);
    }
    void animateTo(qreal s, int ms) override
    {
        // Records the request without touching current, so a test sees the size the finger left
        // and decides itself when the animation ends.
        animatedTo = s;
        animationMs = ms;
    }
    // Finishes the animation as the real sheet would, frame by frame ending at the target.
    void finishAnimation() { jumpTo(animatedTo); }
    void dismiss() override { ++dismissals; }
};

struct FakeList : SheetInnerList
{
    qreal position = 0;
    qreal maximum = 500;
    bool locked = false;
    bool hasSinglePosition() const override { return true; }
    qreal offset() const override { return position; }
    qreal minOffset() const override { return 0; }
    qreal maxOffset() const override { return maximum; }
    void setOffset(qreal o) override { position = o; }
    void setLocked(bool l) override { locked = l; }
};

class SheetGestureTest : public ::testing::Test
{
protected:
    FakeExtent extent;
    FakeList list;
    // Declared after extent and list because it is built from both, and so it is destroyed before
    // them.
    SheetGesture gesture{extent, &list};
    qint64 time = 0;

    void SetUp() override
    {
        extent.gesture = &gesture;
        gesture.setAvailableHeight(1000);
    }
    // Drags pointer 0 in \a steps equal moves of \a delta, 16 ms apart.
    void drag(SheetGesture::Area area, QPointF start, QPointF delta, int steps, bool release = true)
    {
        gesture.pointerDown(0, start, time, area);
        QPointF p = start;
        for (int i = 0; i < steps; ++i) {
            time += 16;
            p += delta;
            gesture.pointerMove(0, p, time, area);
        }
        if (release) {
            time += 200; // held still before lifting: no fling
            gesture.pointerMove(0, p, time, area);
            gesture.pointerUp(0, p, time, area);
        }
    }
};

TEST_F(SheetGestureTest, HandleDragMovesTheSheetByTheFractionOfItsHeight)
{
    drag(SheetGesture::Area::Handle, {100, 500}, {0, -10}, 10);
    EXPECT_NEAR(extent.current, 0.6, 1e-9);
    EXPECT_EQ(extent.dismissals, 0);
}

TEST_F(SheetGestureTest, MostlySidewaysMoveIsIgnored)
{
    drag(SheetGesture::Area::Handle, {100, 500}, {30, 10}, 1);
    EXPECT_DOUBLE_EQ(extent.current, 0.5);
    EXPECT_DOUBLE_EQ(gesture.accumulatedDrag(), 0);
}

struct MinCase
{
    const char* name;
    int dragPixels;
    bool closes;
};

class SheetMinimumTest : public SheetGestureTest, public ::testing::WithParamInterface<MinCase>
{
};

TEST_P(SheetMinimumTest, ReleaseJustAboveTheMinimum)
{
    const MinCase& c = GetParam();
    SheetSettings s = recordPanel();
    s.closeOnMinExtent = true;
    gesture.setSettings(s);
    // Both rows end at 0.105: 30 px starts at 0.135 and loses 0.03, 50 px starts at 0.155 and
    // loses 0.05. The release point is the same, so the length of the drag decides whether the
    // sheet closes.
    extent.current = 0.1 + c.dragPixels / 1000.0 + 0.005;
    drag(SheetGesture::Area::Handle, {0, 500}, {0, static_cast<qreal>(c.dragPixels) / 10}, 10);
    ASSERT_NEAR(extent.current, 0.105, 1e-9);
    if (!c.closes) {
        EXPECT_DOUBLE_EQ(extent.animatedTo, 0.1) << c.name;
        // Landing on the minimum through the animation reports 0.1 to the gesture with
        // closeOnMinExtent on, and this must not dismiss the sheet.
        extent.finishAnimation();
    }
    EXPECT_EQ(extent.dismissals, c.closes ? 1 : 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, SheetMinimumTest,
    ::testing::Values(MinCase{"30 px drag stays open at the minimum", 30, false},
                      MinCase{"50 px drag closes", 50, true}));

TEST_F(SheetGestureTest, FlickDownAtTheMinimumCloses)
{
    SheetSettings s = recordPanel();
    s.closeOnMinExtent = true;
    gesture.setSettings(s);
    extent.current = 0.1;
    gesture.pointerDown(0, {0, 500}, 0, SheetGesture::Area::Handle);
    gesture.pointerMove(0, {0, 510}, 10, SheetGesture::Area::Handle);
    gesture.pointerMove(0, {0, 530}, 20, SheetGesture::Area::Handle);
    // The moves run at 1 to 2 px per ms and the lift follows without a pause, so the release still
    // carries downward speed.
    gesture.pointerUp(0, {0, 550}, 30, SheetGesture::Area::Handle);
    EXPECT_EQ(extent.dismissals, 1);
}

TEST_F(SheetGestureTest, SheetWithoutSnapClosesTheMomentItReachesItsMinimumAndOnlyOnce)
{
    SheetSettings s;
    s.minSize = 0.25;
    s.maxSize = 0.9;
    s.closeOnMinExtent = true;
    gesture.setSettings(s);
    extent.current = 0.6;
    // Eight moves of 50 px ask for 0.6 - 0.4 = 0.2, which is clamped to 0.25. The pointer stays
    // down, so the dismissal cannot come from a release.
    drag(SheetGesture::Area::Handle, {0, 300}, {0, 50}, 8, false);
    EXPECT_DOUBLE_EQ(extent.current, 0.25);
    EXPECT_EQ(extent.dismissals, 1);
    gesture.sizeChanged(0.25);
    EXPECT_EQ(extent.dismissals, 1);
    EXPECT_TRUE(gesture.isDismissed());
}

TEST_F(SheetGestureTest, ContentDragUpGrowsTheSheetThenScrollsTheList)
{
    SheetSettings s;
    s.minSize = 0.25;
    s.maxSize = 0.9;
    gesture.setSettings(s);
    extent.current = 0.5;
    gesture.pointerDown(0, {0, 800}, 0, SheetGesture::Area::Content);
    QPointF p{0, 800};
    for (int i = 1; i <= 50; ++i) {
        p.ry() -= 10;
        const bool used = gesture.pointerMove(0, p, i * 16, SheetGesture::Area::Content);
        EXPECT_TRUE(used) << i;
        // Growing from 0.5 to 0.9 takes 400 px, which is 40 moves; until then the list stays
        // locked at its top so that it does not scroll along with the sheet.
        if (i <= 40) {
            EXPECT_DOUBLE_EQ(list.position, 0) << i;
            EXPECT_TRUE(list.locked) << i;
        }
    }
    EXPECT_NEAR(extent.current, 0.9, 1e-9);
    EXPECT_FALSE(list.locked);
    EXPECT_DOUBLE_EQ(list.position, 100); // the last 10 moves of 10 px scrolled the list
    gesture.pointerUp(0, p, 1000, SheetGesture::Area::Content);
    EXPECT_FALSE(gesture.isDragging());
}

TEST_F(SheetGestureTest, ContentDragDownWhileTheListIsScrolledScrollsTheList)
{
    list.position = 120;
    drag(SheetGesture::Area::Content, {0, 300}, {0, 10}, 5, false);
    EXPECT_DOUBLE_EQ(extent.current, 0.5);
    EXPECT_FALSE(list.locked);
    // Puts the list at its top while the pointer is still down at y = 350. The next move takes
    // over from there: its 10 px shrink the sheet to 0.49, and the 50 px moved before are not
    // added.
    list.position = 0;
    time += 16;
    EXPECT_TRUE(gesture.pointerMove(0, {0, 360}, time, SheetGesture::Area::Content));
    EXPECT_TRUE(list.locked);
    EXPECT_NEAR(extent.current, 0.49, 1e-9);
}

TEST_F(SheetGestureTest, OnlyTheFirstPointerDrivesTheSheet)
{
    gesture.pointerDown(0, {0, 500}, 0, SheetGesture::Area::Handle);
    gesture.pointerDown(1, {50, 500}, 0, SheetGesture::Area::Handle);
    EXPECT_FALSE(gesture.pointerMove(1, {50, 400}, 16, SheetGesture::Area::Handle));
    EXPECT_DOUBLE_EQ(extent.current, 0.5);
    EXPECT_TRUE(gesture.pointerMove(0, {0, 400}, 16, SheetGesture::Area::Handle));
    EXPECT_NEAR(extent.current, 0.6, 1e-9);
    gesture.pointerCancel(0, SheetGesture::Area::Handle);
    EXPECT_FALSE(gesture.activePointer().has_value());
}

TEST_F(SheetGestureTest, NothingMovesWhileDetached)
{
    extent.attached = false;
    drag(SheetGesture::Area::Handle, {0, 500}, {0, -20}, 5);
    EXPECT_DOUBLE_EQ(extent.current, 0.5);
}

} // namespace
