/*
 * Checks where popovers are placed, how they move while opening and closing, and how a select list
 * is filtered. Placement and motion are pure calculations compared with worked numbers. The
 * controller runs its motion in real time, so those tests wait on progress and present instead of
 * expecting an immediate end. The delayed search is driven by a fake clock, which lets the tests
 * stop one millisecond before it is applied.
 */
#include "core/async/Clock.h"
#include "core/ui/PopoverController.h"
#include "core/ui/PopoverLayout.h"
#include "core/ui/SelectSearch.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QVariantMap>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using pellum::async::FakeClock;
using pellum::ui::PopoverController;
using pellum::ui::PopoverLayout;
using pellum::ui::SelectSearch;

namespace {

// Expected rectangles follow from a margin of 8 on every side of the area, added to any safe-area
// inset. A panel 200 wide near the right edge of a 1000-wide area can start at 1000 - 8 - 200 =
// 792 at most, and with an inset of 30 at 762.
struct AnchoredCase
{
    const char* name;
    QSizeF area;
    QSizeF panel;
    // Distances from the area's left, top, right and bottom edges to the anchor, not a rectangle.
    // {700, 100, 240, 670} in 1000x800 leaves an anchor of 60x30.
    PopoverLayout::Anchor anchor;
    bool rtl;
    QMarginsF safe;
    // When set, the panel's bottom edge sits on the anchor's top: 500 - 150 = 350. Otherwise both
    // tops are level.
    bool fromBottom;
    QRectF expected;
};

class AnchoredLayoutTest : public ::testing::TestWithParam<AnchoredCase>
{
};

TEST_P(AnchoredLayoutTest, PlacesThePanel)
{
    const AnchoredCase& c = GetParam();
    // The half the anchor lies in decides which edges line up. On the right, the anchor's right
    // edge is 1000 - 240 = 760, so the panel starts at 760 - 200 = 560. With 470 on both sides the
    // reading direction decides: 470 from the left, or 530 - 200 = 330 from the right.
    EXPECT_EQ(PopoverLayout::anchoredRect(c.area, c.panel, c.anchor, c.rtl, c.safe, c.fromBottom), c.expected) << c.name;
}

// An anchor 60 wide at x 700 in a 1000-wide area: 700 from the left, 240 from the right.
INSTANTIATE_TEST_SUITE_P(Cases, AnchoredLayoutTest,
    ::testing::Values(
        AnchoredCase{"right half lines up right edges", {1000, 800}, {200, 150}, {700, 100, 240, 670}, false, {}, false,
                     {560, 100, 200, 150}},
        AnchoredCase{"left half lines up left edges", {1000, 800}, {200, 150}, {100, 100, 840, 670}, false, {}, false,
                     {100, 100, 200, 150}},
        AnchoredCase{"middle, left to right", {1000, 800}, {200, 150}, {470, 100, 470, 670}, false, {}, false,
                     {470, 100, 200, 150}},
        AnchoredCase{"middle, right to left", {1000, 800}, {200, 150}, {470, 100, 470, 670}, true, {}, false,
                     {330, 100, 200, 150}},
        AnchoredCase{"opens upwards from the anchor's top", {1000, 800}, {200, 150}, {100, 500, 840, 270}, false, {}, true,
                     {100, 350, 200, 150}},
        AnchoredCase{"upwards near the top is pushed below the safe area", {1000, 800}, {200, 150}, {100, 50, 840, 720},
                     false, {0, 20, 0, 0}, true, {100, 28, 200, 150}},
        AnchoredCase{"fixed width 340 in a 300 window", {300, 800}, {340, 150}, {10, 100, 250, 670}, false, {}, false,
                     {8, 100, 284, 150}},
        AnchoredCase{"too tall: limited and kept inside", {300, 100}, {200, 500}, {20, 50, 200, 20}, false, {}, false,
                     {20, 8, 200, 84}},
        AnchoredCase{"near the right edge is pulled in", {1000, 800}, {200, 150}, {900, 100, 2, 670}, false, {}, false,
                     {792, 100, 200, 150}},
        AnchoredCase{"safe-area inset on the right", {1000, 800}, {200, 150}, {900, 100, 0, 670}, false, {0, 0, 30, 0},
                     false, {762, 100, 200, 150}}));

struct TriggerCase
{
    const char* name;
    QSizeF window;
    QRectF trigger;
    PopoverLayout::Side side;
    QRectF rect;
    // The point the panel grows from, measured from its own top left corner. It is the middle of
    // the edge facing the trigger: {175, 0} for a panel 350 wide below it, {350, 200} for one 400
    // high on its left.
    QPointF origin;
};

class TriggerPlacementTest : public ::testing::TestWithParam<TriggerCase>
{
};

TEST_P(TriggerPlacementTest, ChoosesTheSideWithRoom)
{
    const TriggerCase& c = GetParam();
    // The empty second argument means no safe-area insets, so only the margin of 8 counts.
    const PopoverLayout::Placement p = PopoverLayout::triggerPlacement(c.window, {}, c.trigger);
    EXPECT_EQ(p.side, c.side) << c.name;
    EXPECT_EQ(p.rect, c.rect) << c.name;
    EXPECT_EQ(p.origin, c.origin) << c.name;
}

// A gap of 8 separates panel and trigger. In the first case the top is 20 + 40 + 8 = 68 and the
// left is the trigger's middle less half the panel, 500 - 175 = 325. Above it is 700 - 8 - 400 =
// 292. The size gives way to the window: 300 high leaves 300 - 16 = 284. A position that would be
// off the window, such as 150 - 8 - 350 = -208, is pinned to 8.
INSTANTIATE_TEST_SUITE_P(Cases, TriggerPlacementTest,
    ::testing::Values(
        TriggerCase{"120 wide near the top: 350 wide below, centred", {1000, 800}, {440, 20, 120, 40},
                    PopoverLayout::Below, {325, 68, 350, 400}, {175, 0}},
        TriggerCase{"600 wide: 500 wide", {1000, 800}, {200, 20, 600, 40}, PopoverLayout::Below, {250, 68, 500, 400},
                    {250, 0}},
        TriggerCase{"near the bottom: above", {1000, 800}, {440, 700, 120, 40}, PopoverLayout::Above,
                    {325, 292, 350, 400}, {175, 400}},
        TriggerCase{"250 from top and bottom: right", {1000, 800}, {100, 250, 100, 300}, PopoverLayout::Right,
                    {208, 200, 350, 400}, {0, 200}},
        TriggerCase{"250 from top and bottom near the right edge: left", {1000, 800}, {800, 250, 100, 300},
                    PopoverLayout::Left, {442, 200, 350, 400}, {350, 200}},
        TriggerCase{"short window, room at the sides: right before a short below", {1000, 300}, {440, 40, 120, 32},
                    PopoverLayout::Right, {568, 8, 350, 284}, {0, 142}},
        // The room below counts the margin once, so the window's bottom margin lifts the
        // panel onto the trigger's bottom edge.
        TriggerCase{"short and narrow window, 220 below: below in the room there is", {700, 300}, {290, 40, 120, 32},
                    PopoverLayout::Below, {175, 72, 350, 220}, {175, 0}},
        TriggerCase{"equal room under 200 on all sides: left, pinned", {500, 400}, {150, 150, 200, 100},
                    PopoverLayout::Left, {8, 8, 350, 384}, {350, 192}},
        TriggerCase{"narrow window limits the width", {300, 800}, {100, 20, 100, 40}, PopoverLayout::Below,
                    {8, 68, 284, 400}, {142, 0}}));

TEST(PopoverLayout, ClosingMotionHoldsThenShrinksThenFades)
{
    // The anchored panel closes over 250 ms; the controller value runs from 1 to 0.
    const auto at = [](double elapsedMs) { return PopoverLayout::anchoredMotion(1.0 - elapsedMs / 250.0, false); };
    // In the returned point x is the opacity and y the scale.
    EXPECT_EQ(at(0), QPointF(1, 1));
    EXPECT_EQ(at(80), QPointF(1, 1)) << "the first third holds still";
    const QPointF mid = at(150);
    EXPECT_DOUBLE_EQ(mid.x(), 1.0) << "fully opaque until 150 ms";
    EXPECT_LT(mid.y(), 1.0);
    EXPECT_GT(mid.y(), 0.9);
    // The fade takes the last 100 ms, so 50 ms before the end half the opacity is left.
    EXPECT_NEAR(at(200).x(), 0.5, 1e-9);
    EXPECT_NEAR(at(250).x(), 0.0, 1e-9);
    EXPECT_NEAR(at(250).y(), 0.9, 1e-9);
    // Opening eases out: half-way in time it is already opaque.
    EXPECT_DOUBLE_EQ(PopoverLayout::anchoredMotion(0.5, true).x(), 1.0);
    // The eased value is 1 - 0.9 cubed = 0.271, and opacity is full once that reaches 0.6, so here
    // it is about 0.45. At 0.5 the eased value is already 0.875.
    EXPECT_NEAR(PopoverLayout::anchoredMotion(0.1, true).x(), (1 - 0.9 * 0.9 * 0.9) / 0.6, 1e-9);
}

TEST(PopoverController, OpensAndClosesWithTheMotion)
{
    PopoverController controller;
    controller.setDuration(60);
    // Has to be connected before open, since the signal is expected by the time open returns.
    QSignalSpy shows(&controller, &PopoverController::aboutToShow);
    controller.open();
    // The state changes at once while the motion is still to run: isOpen tells what was asked for,
    // present whether the panel is still shown.
    EXPECT_TRUE(controller.isOpen());
    EXPECT_TRUE(controller.present());
    EXPECT_EQ(shows.count(), 1);
    ASSERT_TRUE(pellum::test::spinUntil([&] { return controller.progress() >= 1.0; }));

    controller.toggle();
    EXPECT_FALSE(controller.isOpen());
    EXPECT_TRUE(controller.present()) << "the panel stays while it closes";
    ASSERT_TRUE(pellum::test::spinUntil([&] { return !controller.present(); }));
    EXPECT_EQ(controller.progress(), 0.0);

    controller.open();
    EXPECT_EQ(shows.count(), 2) << "each opening measures the trigger again";
    EXPECT_EQ(controller.progress(), 0.0) << "and plays the motion from its start";
    // Skips the closing motion, so both flags are false without any waiting.
    controller.dismissNow();
    EXPECT_FALSE(controller.present());
    EXPECT_FALSE(controller.isOpen());
}

TEST(PopoverController, OpenDuringClosingTurnsTheMotionRound)
{
    PopoverController controller;
    controller.setDuration(400);
    controller.open();
    ASSERT_TRUE(pellum::test::spinUntil([&] { return controller.progress() >= 1.0; }));
    controller.close();
    // Makes sure that closing is really under way; 400 ms is long enough to catch it before it
    // ends.
    ASSERT_TRUE(pellum::test::spinUntil([&] { return controller.progress() < 0.8; }));
    // Both spies start only now, so the first opening is not counted.
    QSignalSpy shows(&controller, &PopoverController::aboutToShow);
    QSignalSpy hidden(&controller, &PopoverController::hidden);
    controller.open();
    EXPECT_TRUE(controller.forward());
    EXPECT_EQ(shows.count(), 0) << "the panel in the overlay is kept";
    ASSERT_TRUE(pellum::test::spinUntil([&] { return controller.progress() >= 1.0; }));
    // Long after the closing motion would have ended, the panel is still there and open.
    pellum::test::spinUntil([] { return false; }, 450ms);
    EXPECT_TRUE(controller.isOpen());
    EXPECT_TRUE(controller.present());
    // A leftover end of the interrupted closing would show up here as a hidden signal.
    EXPECT_EQ(hidden.count(), 0);
    controller.toggle();
    EXPECT_FALSE(controller.isOpen()) << "the next toggle closes";
}

struct SearchCase
{
    const char* name;
    const char* query;
    QStringList expected;
};

TEST(SelectSearch, FiltersLabelsHeadersIncluded)
{
    const QStringList labels{"A", "Albania", "Algeria", "B", "Belgium", "Brazil", "G", "Germany"};
    const SearchCase cases[] = {
        {"blanks only show everything", "   ", labels},
        {"empty shows everything", "", labels},
        {"case does not matter", "bel", {"Belgium"}},
        {"surrounding blanks are trimmed", "  BRA ", {"Brazil"}},
        {"a header whose label matches stays", "a", {"A", "Albania", "Algeria", "Brazil", "Germany"}},
        {"a header is hidden though items under it match", "erm", {"Germany"}},
        {"no results", "xyz", {}},
    };
    for (const SearchCase& c : cases) {
        QStringList got;
        // The search returns indexes into labels, which are turned back into text for comparison.
        // A query matches anywhere in a label, which is why "a" finds "Brazil", and headers get no
        // special treatment.
        for (const int i : SelectSearch::matching(labels, QString::fromUtf8(c.query)))
            got.append(labels.at(i));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(SelectSearch, AppliesOneSearch300msAfterTheLastEdit)
{
    FakeClock clock;
    SelectSearch search;
    QVariantList items;
    // One-letter labels are marked as headers, here only "G".
    for (const char* label : {"G", "Germany", "Ghana", "Greece"})
        items.append(QVariantMap{{QStringLiteral("label"), QString::fromLatin1(label)},
                                 {QStringLiteral("isHeader"), qstrlen(label) == 1}});
    search.setItems(items);
    // New items are shown at once, without waiting for a search.
    EXPECT_EQ(search.filteredItems().size(), 4);

    search.search(QStringLiteral("g"));
    clock.advance(100ms);
    search.search(QStringLiteral("gh"));
    clock.advance(100ms);
    search.search(QStringLiteral("gha"));
    clock.advance(299ms);
    // The edits came at 0, 100 and 200 ms and each restarts the wait, so the search is due at 500
    // ms. This is 499.
    EXPECT_EQ(search.searchCount(), 0);
    EXPECT_EQ(search.filteredItems().size(), 4);
    clock.advance(1ms);
    EXPECT_EQ(search.searchCount(), 1);
    EXPECT_EQ(search.query(), QStringLiteral("gha"));
    // Must stop the test on failure, as the next line reads the first item.
    ASSERT_EQ(search.filteredItems().size(), 1);
    EXPECT_EQ(search.filteredItems().at(0).toMap().value(QStringLiteral("label")), QStringLiteral("Ghana"));

    // A blank query also waits its 300 ms, then brings the whole list back.
    search.search(QStringLiteral("  "));
    clock.advance(300ms);
    EXPECT_EQ(search.filteredItems().size(), 4);
}

} // namespace
