/*
 * Drives SwipeToReplyGesture with made-up pointer positions and checks the state it reports. The
 * table test replays one drag per case through start and update, while the others probe the
 * trigger distance, the easing curve and the spring back after end. The elapsed time of the spring
 * is passed in as an argument, so its motion can be stepped without waiting.
 */
#include "features/chat/message_views/SwipeToReplyGesture.h"

#include <gtest/gtest.h>

#include <vector>

using pellum::chatui::SwipeToReplyGesture;

namespace {

struct SwipeCase
{
    // Becomes part of the test's name, so GoogleTest needs it unique and limited to letters,
    // digits and underscores.
    const char* name;
    bool rightToLeft;
    std::vector<QPointF> moves; //!< from a start at (100, 100)
    bool claimed;
    bool rejected;
    double offset;
    int replies;
};

class SwipeTable : public testing::TestWithParam<SwipeCase>
{
};

TEST_P(SwipeTable, FollowsTheDrag)
{
    const auto& c = GetParam();
    SwipeToReplyGesture g(c.rightToLeft);
    g.start({100, 100});
    int replies = 0;
    // Each move is added to the start, not to the previous move: {20, 0} then {150, 0} puts the
    // pointer at x = 120, then 250.
    for (const auto& m : c.moves)
        replies += g.update(QPointF(100, 100) + m).replyNow ? 1 : 0;
    EXPECT_EQ(g.claimed(), c.claimed);
    EXPECT_EQ(g.rejected(), c.rejected);
    EXPECT_NEAR(g.offset(), c.offset, 0.01);
    EXPECT_EQ(replies, c.replies);
    // The offset is positive in both layouts; only the translation carries the direction, so a
    // right-to-left drag with offset 72 gives -72.
    EXPECT_NEAR(g.translation(), c.rightToLeft ? -c.offset : c.offset, 0.01);
}

// In the resistance case the drag passes 122, where the offset is 72, by 10000 pixels. The extra
// is 14 * 10000 / 10060, about 13.92, so the offset is near 85.92 and stays below 86.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwipeTable,
    testing::Values(
        SwipeCase{"WithinSlopWaits", false, {{11, 11}}, false, false, 0, 0},
        SwipeCase{"VerticalRejects", false, {{5, 13}}, false, true, 0, 0},
        SwipeCase{"RejectedStaysRejected", false, {{5, 13}, {200, 13}}, false, true, 0, 0},
        SwipeCase{"ExactlyTwiceWaits", false, {{24, 12}}, false, false, 0, 0},
        SwipeCase{"HorizontalClaims", false, {{13, 0}}, true, false, SwipeToReplyGesture::offsetFor(13), 0},
        SwipeCase{"TowardsStartStaysAtZero", false, {{-40, 0}}, true, false, 0, 0},
        SwipeCase{"FullTravelGives72", false, {{122, 0}}, true, false, 72, 1},
        SwipeCase{"ResistanceApproaches14More", false, {{13, 0}, {10122, 0}}, true, false,
                  72 + 14 * 10000.0 / 10060.0, 1},
        SwipeCase{"RepliesOncePerDrag", false, {{13, 0}, {150, 0}, {20, 0}, {150, 0}}, true, false,
                  SwipeToReplyGesture::offsetFor(150), 1},
        SwipeCase{"RightToLeftClaimsLeftwards", true, {{-122, 0}}, true, false, 72, 1},
        SwipeCase{"RightToLeftRightwardsStaysAtZero", true, {{122, 0}}, true, false, 0, 0}),
    [](const testing::TestParamInfo<SwipeCase>& info) { return std::string(info.param.name); });

TEST(SwipeToReplyGesture, TriggersAtFiftySixPixels)
{
    // Find the smallest whole-pixel drag that reaches the trigger and check both sides.
    int firing = 0;
    // Stops at the first hit. If nothing reaches the trigger, firing stays 0 and the assertion
    // below fails.
    for (int dx = 13; dx < 200 && !firing; ++dx)
        if (SwipeToReplyGesture::offsetFor(dx) >= SwipeToReplyGesture::kTrigger)
            firing = dx;
    ASSERT_GT(firing, 13);
    SwipeToReplyGesture below;
    below.start({0, 0});
    // Claims the drag first, so the next two updates differ only in whether the trigger is
    // reached.
    below.update({13, 0});
    EXPECT_FALSE(below.update({double(firing - 1), 0}).replyNow);
    EXPECT_TRUE(below.update({double(firing), 0}).replyNow);
    EXPECT_GE(below.offset(), 56);
}

TEST(SwipeToReplyGesture, EaseOutCubicEndsAndRisesFast)
{
    EXPECT_DOUBLE_EQ(SwipeToReplyGesture::easeOutCubic(0), 0);
    EXPECT_DOUBLE_EQ(SwipeToReplyGesture::easeOutCubic(1), 1);
    // An ease-out cubic gives 1 - 0.5^3 = 0.875 at the midpoint, where a linear curve would give
    // 0.5.
    EXPECT_GT(SwipeToReplyGesture::easeOutCubic(0.5), 0.8);
    EXPECT_LT(SwipeToReplyGesture::easeOutCubic(0.5), 0.95);
}

TEST(SwipeToReplyGesture, SpringsBackAndANewDragStopsItWhereItIs)
{
    SwipeToReplyGesture g;
    g.start({0, 0});
    g.update({122, 0});
    ASSERT_TRUE(g.end());
    EXPECT_FALSE(g.claimed());
    EXPECT_TRUE(g.springTo(0.05, 72));
    const double mid = g.offset();
    EXPECT_LT(mid, 72);
    // A new drag stops the spring: the offset stays until the drag is claimed.
    g.start({0, 0});
    // Five pixels are too few to claim the drag, so the offset is still the one the spring had
    // reached.
    g.update({5, 0});
    EXPECT_DOUBLE_EQ(g.offset(), mid);
    g.update({40, 0});
    EXPECT_NEAR(g.offset(), SwipeToReplyGesture::offsetFor(40), 1e-9);
    // Left alone, the spring settles at 0.
    g.end();
    double t = 0;
    // The limit of 5 keeps a spring that never settles from hanging the test; the check on t then
    // fails.
    while (g.springTo(t, 72) && t < 5)
        t += 0.016;
    EXPECT_EQ(g.offset(), 0);
    EXPECT_LT(t, 1.5);
    EXPECT_FALSE(g.end());
}

} // namespace
