/*
 * Pins the width limits of the size classes, their order and names, and how a value is chosen when
 * some classes have none.
 */
#include "core/utils/ScreenSize.h"

#include <gtest/gtest.h>

using pellum::utils::ScreenSize;

namespace {

TEST(ScreenSize, WidthsAtEachLimit)
{
    // Each lower limit belongs to the larger class, and 599.9 stays Xs, so widths are compared
    // without rounding.
    const std::pair<double, ScreenSize::Value> cases[] = {
        {0, ScreenSize::Xs},     {599, ScreenSize::Xs},   {599.9, ScreenSize::Xs}, {600, ScreenSize::Sm},
        {839, ScreenSize::Sm},   {839.9, ScreenSize::Sm}, {840, ScreenSize::Md},   {1199, ScreenSize::Md},
        {1199.9, ScreenSize::Md}, {1200, ScreenSize::Lg}, {1599, ScreenSize::Lg},  {1599.9, ScreenSize::Lg},
        {1600, ScreenSize::Xl},  {5000, ScreenSize::Xl}};
    for (const auto& [width, expected] : cases)
        EXPECT_EQ(ScreenSize::fromWidth(width), expected) << width;
}

TEST(ScreenSize, AtLeastAndNames)
{
    // With no second argument the threshold is Lg, which starts at 1200.
    EXPECT_FALSE(ScreenSize::isAtLeast(ScreenSize::fromWidth(1199)));
    EXPECT_TRUE(ScreenSize::isAtLeast(ScreenSize::fromWidth(1200)));
    EXPECT_EQ(ScreenSize::toString(ScreenSize::Md), QStringLiteral("ScreenSize.md"));
    EXPECT_EQ(ScreenSize::minWidth(ScreenSize::Xl), 1600);
}

TEST(ScreenSize, ResponsiveValueFallsBackToTheNearestSmallerClass)
{
    // Sm and Md are left empty and Xl is omitted, so Sm and Md fall back to 1 and Xl to the 4
    // given for Lg.
    auto pick = [](ScreenSize::Value size) { return ScreenSize::responsiveValue<int>(size, 1, {}, {}, 4); };
    EXPECT_EQ(pick(ScreenSize::Xs), 1);
    EXPECT_EQ(pick(ScreenSize::Sm), 1);
    EXPECT_EQ(pick(ScreenSize::Md), 1);
    EXPECT_EQ(pick(ScreenSize::Lg), 4);
    EXPECT_EQ(pick(ScreenSize::Xl), 4);
    EXPECT_EQ(ScreenSize::responsiveValue<int>(ScreenSize::Xl, 1, 2, 3, 4, 5), 5);
}

} // namespace
