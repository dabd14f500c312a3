/*
 * Checks where a hover card is placed and when it opens, closes or stays pinned. Placement is
 * tested as pure arithmetic on an overlay size, a card size and an anchor rectangle. The state
 * tests send pointer events to one or two cards and move a fake clock by hand, so delays are exact
 * and no real time passes. The cards share one process-wide active card, which is why the tests
 * also check what one card does to another and what remains after a card is destroyed.
 */
#include "core/async/Clock.h"
#include "core/ui/HoverCardLayout.h"
#include "core/ui/HoverCardState.h"

#include <QtCore/QVariant>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using pellum::async::FakeClock;
using pellum::ui::HoverCardLayout;
using pellum::ui::HoverCardState;

namespace {

struct LayoutCase
{
    const char* name;
    QRectF anchor;
    HoverCardLayout::Placement placement;
    bool rtl;
    QPointF expected;
};

class HoverCardLayoutTest : public ::testing::TestWithParam<LayoutCase>
{
};

// Overlay 1000 x 800, card 300 x 200.
TEST_P(HoverCardLayoutTest, PlacesTheCard)
{
    const LayoutCase& c = GetParam();
    EXPECT_EQ(HoverCardLayout::place({1000, 800}, {300, 200}, c.anchor, c.placement, c.rtl), c.expected) << c.name;
}

// The expected points follow from a gap of 4 under or over the anchor, a gap of 8 beside it and a
// margin of 8 to the overlay's edges. Below an anchor at y 100 with height 30 the card starts at
// 100 + 30 + 4 = 134; above one at 700 it starts at 700 - 4 - 200 = 496. With an anchor from 150
// to 770 neither side has room, so y is clamped to 800 - 200 - 8 = 592.
INSTANTIATE_TEST_SUITE_P(Cases, HoverCardLayoutTest,
    ::testing::Values(
        LayoutCase{"below, room underneath", {100, 100, 80, 30}, HoverCardLayout::Below, false, {100, 134}},
        LayoutCase{"below, right-to-left lines up right edges", {500, 100, 80, 30}, HoverCardLayout::Below, true, {280, 134}},
        LayoutCase{"below near the bottom goes above", {100, 700, 80, 30}, HoverCardLayout::Below, false, {100, 496}},
        LayoutCase{"below near bottom and no room above clamps", {100, 150, 80, 620}, HoverCardLayout::Below, false, {100, 592}},
        LayoutCase{"below near the right edge clamps x", {900, 100, 80, 30}, HoverCardLayout::Below, false, {692, 134}},
        LayoutCase{"side, room on the right", {100, 100, 80, 30}, HoverCardLayout::Side, false, {188, 100}},
        LayoutCase{"side near the right edge opens on the left", {850, 100, 80, 30}, HoverCardLayout::Side, false, {542, 100}},
        LayoutCase{"side, right-to-left prefers the left", {500, 100, 80, 30}, HoverCardLayout::Side, true, {192, 100}},
        LayoutCase{"side, right-to-left near the left edge falls back right", {50, 100, 80, 30}, HoverCardLayout::Side, true, {138, 100}},
        LayoutCase{"side near the bottom clamps y", {100, 750, 80, 30}, HoverCardLayout::Side, false, {188, 592}}));

TEST(HoverCardLayout, HeightLimit)
{
    EXPECT_EQ(HoverCardLayout::maxCardHeight(800, 420), 420);
    // Here the overlay is the limit: 300 less a margin of 8 at top and bottom leaves 284. A height
    // of 10 would give -6, which is raised to 0.
    EXPECT_EQ(HoverCardLayout::maxCardHeight(300, 420), 284);
    EXPECT_EQ(HoverCardLayout::maxCardHeight(10, 420), 0);
}

class HoverCardStateTest : public ::testing::Test
{
protected:
    // The cards are not handed the clock, so it is declared before them: it is constructed first
    // and outlives the timers they may still hold.
    FakeClock clock;
    HoverCardState a;
    HoverCardState b;
    void SetUp() override { b.setProperty("pinOnTap", QVariant(true)); a.setProperty("pinOnTap", QVariant(true)); }
};

TEST_F(HoverCardStateTest, CrossingFasterThanTheOpenDelayOpensNothing)
{
    a.anchorEntered();
    clock.advance(200ms);
    a.anchorExited();
    clock.advance(1000ms);
    EXPECT_FALSE(a.shown());
}

TEST_F(HoverCardStateTest, RestingOpensAndLeavingClosesAfterTheDelay)
{
    a.anchorEntered();
    clock.advance(250ms);
    EXPECT_TRUE(a.shown());
    // The active card is compared by address, so it must be this very object and not merely some
    // open card.
    EXPECT_EQ(HoverCardState::active(), &a);
    a.anchorExited();
    clock.advance(299ms);
    EXPECT_TRUE(a.shown());
    clock.advance(1ms);
    EXPECT_FALSE(a.shown());
    EXPECT_EQ(HoverCardState::active(), nullptr);
}

TEST_F(HoverCardStateTest, MovingOntoTheCardWithinTheCloseDelayKeepsItOpen)
{
    a.anchorEntered();
    clock.advance(300ms);
    a.anchorExited();
    clock.advance(200ms);
    a.cardEntered();
    clock.advance(2000ms);
    EXPECT_TRUE(a.shown());
    a.cardExited();
    clock.advance(300ms);
    EXPECT_FALSE(a.shown());
}

TEST_F(HoverCardStateTest, APinnedCardBlocksHoverElsewhereAndATapMovesThePin)
{
    a.anchorTapped();
    EXPECT_TRUE(a.shown());
    EXPECT_TRUE(a.pinned());
    // Leaving the anchor would close an unpinned card after 300 ms; the pin holds it open well
    // past that.
    a.anchorExited();
    clock.advance(1000ms);
    EXPECT_TRUE(a.shown());

    b.anchorEntered();
    clock.advance(1000ms);
    EXPECT_FALSE(b.shown());

    b.anchorTapped();
    EXPECT_FALSE(a.shown());
    EXPECT_FALSE(a.pinned());
    EXPECT_TRUE(b.shown());
    EXPECT_TRUE(b.pinned());
    EXPECT_EQ(HoverCardState::active(), &b);
}

TEST_F(HoverCardStateTest, OpeningAnotherCardClosesAnUnpinnedOne)
{
    // show() opens the card without pinning it, so hovering over the other anchor may take its
    // place.
    a.show();
    b.anchorEntered();
    clock.advance(250ms);
    EXPECT_TRUE(b.shown());
    EXPECT_FALSE(a.shown());
}

TEST_F(HoverCardStateTest, SecondTapOnAPinnedAnchorCloses)
{
    a.anchorTapped();
    a.anchorTapped();
    EXPECT_FALSE(a.shown());
    EXPECT_FALSE(a.pinned());
}

TEST_F(HoverCardStateTest, OutsidePressClosesOnlyAPinnedCard)
{
    a.show();
    a.outsidePressed();
    EXPECT_TRUE(a.shown());
    a.setPinned(true);
    a.outsidePressed();
    EXPECT_FALSE(a.shown());
}

TEST_F(HoverCardStateTest, UnpinningWhileOnTheCardClosesAfterTheDelay)
{
    a.anchorTapped();
    a.cardEntered();
    // The card was entered and not left, yet removing the pin starts the usual 300 ms close delay
    // instead of closing at once.
    a.setPinned(false);
    clock.advance(299ms);
    EXPECT_TRUE(a.shown());
    clock.advance(1ms);
    EXPECT_FALSE(a.shown());
}

TEST_F(HoverCardStateTest, PressWithoutPinOnTapClosesAndTapDoesNotPin)
{
    a.setProperty("pinOnTap", QVariant(false));
    a.show();
    a.anchorPressed();
    EXPECT_FALSE(a.shown());
    a.anchorTapped();
    EXPECT_FALSE(a.pinned());
}

TEST(HoverCardStateLifetime, DestroyedAnchorClearsTheActiveCardAndItsTimer)
{
    FakeClock clock;
    {
        HoverCardState gone;
        gone.show();
        EXPECT_EQ(HoverCardState::active(), &gone);
        // Leaves a close pending when the block ends, so destruction has to deal with both the
        // active card and the timer.
        gone.anchorExited();
    }
    EXPECT_EQ(HoverCardState::active(), nullptr);
    clock.advance(1000ms); // the pending close of the destroyed anchor must not run
    HoverCardState next;
    next.anchorEntered();
    clock.advance(250ms);
    EXPECT_TRUE(next.shown());
}

} // namespace
