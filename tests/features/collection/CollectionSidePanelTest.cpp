/*
 * Checks how a side panel's width responds to dragging, first through the stateless step
 * calculation and then through the panel state that applies it. The state tests share a PanelWidth
 * with the panel by pointer: a drag writes to it, and a later outside change to it shows up in the
 * panel. Limits, expansion and handle visibility are read back after each stage, so the order of
 * calls within a test matters.
 */
#include "features/collection/views/CollectionSidePanelState.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace pellum::test {
namespace collection_side_panel_test {

using namespace collection;

TEST(SidePanelWidthTest, ADragWidensTowardsTheStartSideAndSnapsNearFullWidth)
{
    struct Case
    {
        const char* name;
        qreal width;
        qreal movement;
        bool rightToLeft;
        qreal minWidth;
        qreal maxWidth;
        qreal expected;
        std::optional<qreal> reported;
    };
    // Negative movement is leftwards, so left-to-right gives 500 + 449 = 949, while one unit more
    // reaches 950 and jumps to the maximum of 1000. A result at the maximum is reported as nullopt
    // instead of a number.
    const std::vector<Case> cases = {
        {"to 949 keeps it", 500, -449, false, 420, 1000, 949, 949},
        {"to 950 snaps", 500, -450, false, 420, 1000, 1000, std::nullopt},
        {"right-to-left, to the right widens", 500, 100, true, 420, 1000, 600, 600},
        {"left-to-right, to the right narrows", 500, 50, false, 420, 1000, 450, 450},
        {"no narrower than the minimum", 500, 300, false, 420, 1000, 420, 420},
        {"minimum above the maximum holds the maximum", 700, 200, false, 800, 700, 700, std::nullopt},
    };
    for (const Case& c : cases) {
        const SidePanelWidth::Step step = SidePanelWidth::drag(c.width, c.movement, c.rightToLeft, c.minWidth, c.maxWidth);
        EXPECT_DOUBLE_EQ(step.width, c.expected) << c.name;
        EXPECT_EQ(step.reported, c.reported) << c.name;
    }
}

TEST(CollectionSidePanelStateTest, DraggingWritesTheSharedWidthAndTheHandleHidesWhenExpanded)
{
    // Declared before the panel so that it is destroyed after it, since the panel is given its
    // address.
    PanelWidth shared;
    shared.setValue(500);
    CollectionSidePanelState panel;
    // The shared width may come before the limits, as QML sets them.
    panel.setWidth(&shared);
    panel.setProperty("resizable", true);
    panel.setProperty("minWidth", 420.0);
    panel.setProperty("maxWidth", 1000.0);
    // The spy records only emissions made after its construction, so it must exist before the
    // drag.
    QSignalSpy reported(&panel, &CollectionSidePanelState::widthDragged);
    EXPECT_TRUE(panel.handleVisible());
    panel.dragStarted();
    panel.dragMoved(-449);
    EXPECT_DOUBLE_EQ(shared.value(), 949);
    EXPECT_DOUBLE_EQ(panel.shownWidth(), 949);
    // Movements are increments on the current width: 949 + 1 = 950, which snaps to 1000.
    panel.dragMoved(-1);
    EXPECT_DOUBLE_EQ(shared.value(), 1000);
    // Stops the test here on a wrong count, because the at(0) and at(1) reads below need both
    // entries.
    ASSERT_EQ(reported.count(), 2);
    EXPECT_EQ(reported.at(0).at(0).toReal(), 949);
    EXPECT_FALSE(reported.at(1).at(0).isValid()) << "full width is reported as none";
    EXPECT_TRUE(panel.handleVisible()) << "shown while the drag runs";
    panel.dragEnded();
    EXPECT_TRUE(panel.expanded());
    EXPECT_FALSE(panel.handleVisible());
    shared.setValue(600);
    EXPECT_DOUBLE_EQ(panel.shownWidth(), 600) << "the host's change is followed";
    EXPECT_TRUE(panel.handleVisible());
    // The shared value is still 600, so a shown width of 1000 comes from fixedWidth.
    panel.setProperty("fixedWidth", 1000.0);
    EXPECT_DOUBLE_EQ(panel.shownWidth(), 1000);
    EXPECT_FALSE(panel.handleVisible()) << "at full width the panel ignores its own width";
}

TEST(CollectionSidePanelStateTest, AMinimumAboveTheAvailableWidthHoldsThePanelAtIt)
{
    PanelWidth shared;
    shared.setValue(800);
    CollectionSidePanelState panel;
    panel.setProperty("resizable", true);
    panel.setProperty("minWidth", 800.0);
    panel.setProperty("maxWidth", 700.0);
    // Here the limits precede the width; 800 is held to 700, which counts as expanded.
    panel.setWidth(&shared);
    EXPECT_DOUBLE_EQ(panel.shownWidth(), 700);
    EXPECT_TRUE(panel.expanded());
    EXPECT_FALSE(panel.handleVisible());
    CollectionSidePanelState settings;
    settings.setProperty("minWidth", 380.0);
    settings.setProperty("maxWidth", 380.0);
    settings.setWidth(&shared);
    EXPECT_FALSE(settings.handleVisible()) << "a panel that is not resizable never shows a handle";
}

} // namespace collection_side_panel_test
} // namespace pellum::test
