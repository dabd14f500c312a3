/*
 * Checks the numbers behind drawn progress indicators: the clamped value, the dashes of a ring and
 * the slanted stripes of a bar. Nothing is painted; each result is compared with a position worked
 * out by hand.
 */
#include "core/ui/ProgressGeometry.h"

#include <gtest/gtest.h>

namespace {

using pellum::ui::ProgressGeometry;

TEST(ProgressGeometryTest, ValuesAreClampedToTheBar)
{
    const std::pair<double, double> cases[] = {{1.5, 1.0}, {-0.2, 0.0}, {0.3, 0.3}, {1.0, 1.0}, {0.0, 0.0}};
    for (const auto& [value, expected] : cases)
        EXPECT_DOUBLE_EQ(ProgressGeometry::clampValue(value), expected) << value;
}

TEST(ProgressGeometryTest, TwelveDashesOnTheMiddleOfTheStrokeStartingStraightUp)
{
    const auto dashes = ProgressGeometry::dashes(24, 24);
    ASSERT_EQ(dashes.size(), 12u);
    EXPECT_DOUBLE_EQ(dashes[0].startDegrees, -90);
    for (std::size_t i = 0; i < dashes.size(); ++i) {
        EXPECT_DOUBLE_EQ(dashes[i].sweepDegrees, 18);
        // Twelve dashes share 360 degrees, 30 each: 18 drawn and 12 left as a gap.
        EXPECT_DOUBLE_EQ(dashes[i].startDegrees, -90 + 30.0 * double(i));
        EXPECT_DOUBLE_EQ(dashes[i].radius, 10); // a 20-pixel circle
        EXPECT_DOUBLE_EQ(dashes[i].centerX, 12);
    }
    EXPECT_DOUBLE_EQ(ProgressGeometry::dashes(40, 24)[0].radius, 10); // the smaller side decides
}

TEST(ProgressGeometryTest, StripesSlideOnePeriodLeftPerChange)
{
    const auto rest = ProgressGeometry::stripes(100, 4, 0);
    // Stripes begin a full width left of the bar, so sliding left uncovers no gap at its right
    // end: (180 + 100) / 20 + 1 = 15.
    ASSERT_EQ(rest.size(), 15u); // x = -100, -80, ... 180
    EXPECT_DOUBLE_EQ(rest[0].x1, -100);
    EXPECT_DOUBLE_EQ(rest[0].y1, 4);
    EXPECT_DOUBLE_EQ(rest[0].x2, -100 + 4 + 10);
    EXPECT_DOUBLE_EQ(rest[0].y2, 0);
    const auto moved = ProgressGeometry::stripes(100, 4, 1);
    ASSERT_EQ(moved.size(), rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i)
        EXPECT_DOUBLE_EQ(moved[i].x1, rest[i].x1 - 20);
    // Half a change moves half a period, 10 of 20.
    EXPECT_DOUBLE_EQ(ProgressGeometry::stripes(100, 4, 0.5)[3].x2, rest[3].x2 - 10);
}

} // namespace
