/*
 * Renders poses of the mascot into transparent images and reads single pixels, mostly alpha, to
 * check what is drawn where. Coordinates are in logo units on a 184 by 200 drawing, so a width of
 * 184 maps one unit to one pixel and 368 maps it to two. The last test ties displacement() to the
 * pictures: a move of 0 must leave the image unchanged, and a larger one must change it.
 */
#include "core/ui/BuddyPainter.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using pellum::ui::BuddyPainter;
using pellum::ui::BuddyPose;

namespace {

const QColor kPrimary(0x25, 0x6c, 0xff);
const QColor kAccent(0xe0, 0x20, 0x20);

QImage render(const BuddyPose& pose, double width)
{
    QImage image(int(std::ceil(width)), int(std::ceil(width * 200 / 184)), QImage::Format_ARGB32);
    // Starting clear makes alpha tell how much paint a pixel received.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    BuddyPainter::paint(painter, pose, width, kPrimary, kAccent);
    return image;
}

// Alpha at a point given in logo units, for a drawing at `scale`.
int alphaAt(const QImage& image, double x, double y, double scale = 1)
{
    return image.pixelColor(int(x * scale), int(y * scale)).alpha();
}

QRect paintedBounds(const QImage& image)
{
    // Starts null, and uniting a null rectangle with a pixel gives that pixel. An image with no
    // paint returns it null.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Rows through a column with any paint, between two rows.
int paintedRun(const QImage& image, int x, int fromY, int toY)
{
    int run = 0;
    // The threshold counts an edge pixel only when it is about half covered, which keeps the count
    // near the true height.
    for (int y = fromY; y < toY; ++y)
        run += image.pixelColor(x, y).alpha() > 127 ? 1 : 0;
    return run;
}

TEST(BuddyPainter, DrawsTheMarkAtThePathsCoordinatesScaledToTheWidth)
{
    // Halving the width halves both sides. The bounds may be off by one pixel because edges are
    // smoothed.
    const std::vector<std::pair<double, QRect>> cases = {{184, QRect(0, 0, 184, 200)}, {92, QRect(0, 0, 92, 100)}};
    for (const auto& [width, expected] : cases) {
        const QRect bounds = paintedBounds(render(BuddyPose{}, width));
        EXPECT_LE(std::abs(bounds.left() - expected.left()), 1) << width;
        EXPECT_LE(std::abs(bounds.top() - expected.top()), 1) << width;
        EXPECT_LE(std::abs(bounds.right() - expected.right()), 1) << width;
        EXPECT_LE(std::abs(bounds.bottom() - expected.bottom()), 1) << width;
    }
    const QImage image = render(BuddyPose{}, 184);
    EXPECT_EQ(alphaAt(image, 5, 100), 255);   // the ring
    EXPECT_EQ(alphaAt(image, 91.6, 40), 0);   // the void above the eyes
    EXPECT_EQ(alphaAt(image, 71.64, 87), 255); // the left eye
    EXPECT_EQ(alphaAt(image, 111.64, 87), 255);
    EXPECT_EQ(image.pixelColor(5, 100).rgb(), kPrimary.rgb());
}

TEST(BuddyPainter, BlinkSquashesTheEyesToTwelvePercent)
{
    // At scale 2 an open eye is 36 px high.
    const std::vector<std::pair<double, double>> cases = {{0, 36}, {0.011, 36}, {0.5, 36 * 0.56}, {1, 36 * 0.12}};
    // The height factor is 1 - 0.88 * blink, so 0.5 gives 0.56. The rows 150 to 200 surround the
    // eye's centre at 87 * 2 = 174 with room for its 36 px.
    for (const auto& [blink, height] : cases) {
        BuddyPose pose;
        pose.blink = blink;
        const QImage image = render(pose, 368);
        EXPECT_NEAR(paintedRun(image, int(71.64 * 2), 150, 200), height, 1.5) << blink;
    }
}

TEST(BuddyPainter, VisorFadesTheEyesAndSlidesDown)
{
    BuddyPose half;
    half.visor = 0.5;
    const QImage image = render(half, 184);
    EXPECT_NEAR(alphaAt(image, 71.64, 87), 128, 3);   // eyes at half opacity
    EXPECT_NEAR(alphaAt(image, 91.64, 53), 128, 3);   // visor 24 above its anchor, half opacity
    EXPECT_EQ(alphaAt(render(BuddyPose{}, 184), 91.64, 53), 0);

    // Fully down: no eyes; the glint's clear stripe shows what is behind the visor.
    BuddyPose down;
    down.visor = 1;
    // Moves the stripe from the middle onto the left eye, 91.64 - 20 = 71.64. Elsewhere the visor
    // would hide whether the eye is drawn.
    down.glint = -20;
    EXPECT_EQ(alphaAt(render(down, 184), 71.64, 87), 0);
    down.visor = 0.9;
    EXPECT_NEAR(alphaAt(render(down, 184), 71.64, 87), 26, 3); // the eye at 10 % through the stripe
}

TEST(BuddyPainter, GlintCutsAStripeOnlyWhileOnTheVisor)
{
    // The limits of 72 count as visible on both sides; one step beyond, the stripe is off the
    // visor.
    const std::vector<std::pair<double, bool>> cases = {{0, true}, {-72, true}, {72, true}, {73, false}, {-73, false}, {1000, false}};
    for (const auto& [glint, visible] : cases)
        EXPECT_EQ(BuddyPainter::glintVisible(glint), visible) << glint;
    BuddyPose pose;
    pose.visor = 1;
    pose.glint = 1000;
    EXPECT_EQ(alphaAt(render(pose, 184), 95.64, 79), 255);
    pose.glint = 0; // the stripe is slanted: x - 0.5 y
    // With the visor fully down the eyes are gone, so the cut stripe shows bare background. 20
    // units to the left the visor is whole.
    EXPECT_EQ(alphaAt(render(pose, 184), 95.64, 79), 0);
    EXPECT_EQ(alphaAt(render(pose, 184), 91.64 - 20, 79), 255);
}

TEST(BuddyPainter, AsleepEyeIsInvisibleUnderAFullLid)
{
    BuddyPose pose;
    pose.sleepiness = 1;
    pose.openness = 0;
    const QImage image = render(pose, 368);
    EXPECT_EQ(alphaAt(image, 71.64, 84, 2), 0);
    // The point is at 87 + 3.825 = 90.825 units, row 181 at scale 2.
    EXPECT_EQ(alphaAt(image, 71.64, 87 + 0.425 * 9, 2), 255); // the lid's lowest point
}

TEST(BuddyPainter, MagnifierDimsTheMarkAndKeepsItsSizeWhenSmall)
{
    // The radius is in logo units. At 56 px wide, 38 units are about 11.6 px, but at 16 px only
    // 3.3, so there the radius grows to 66.7 units to stay 5.8 px on screen.
    const std::vector<std::pair<double, double>> lens = {{184, 38}, {56, 38}, {16, 5.8 / (16.0 / 184)}};
    for (const auto& [size, radius] : lens)
        EXPECT_NEAR(BuddyPainter::lensRadius(size / 184), radius, 1e-9) << size;
    EXPECT_NEAR(BuddyPainter::lensRadius(16.0 / 184), 66.7, 0.05);

    BuddyPose pose;
    pose.glassAmount = 1;
    pose.glassX = pose.glassY = 0;
    const QImage image = render(pose, 184);
    EXPECT_NEAR(alphaAt(image, 5, 100), 178, 2); // the mark at 70 %
    // With the glass at 0, 0 this point lies on the rim, 38 units right of the centre. High red
    // and low blue tell the accent from the primary colour.
    const QColor ring = image.pixelColor(int(91.64 + 38), 90);
    EXPECT_EQ(ring.alpha(), 255);
    EXPECT_GT(ring.red(), 200);
    EXPECT_LT(ring.blue(), 60);
}

} // namespace

TEST(BuddyPainter, DisplacementIsTheLargestMoveOfWhatIsDrawn)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*change)(BuddyPose&);
        double expected;
    };
    // Values are in logo units. Gaze is the look times its range, 0.1 * 15 = 1.5 by default and
    // 0.2 * 20 = 4 with the wider one. Tilt is an arc at radius 200, about 3.49 for one degree.
    // Half a blink counts as half the 18-unit eye, a little above the 18 * 0.44 = 7.92 it really
    // loses. Several moves give the largest, not the sum.
    const Case cases[] = {
        {"bob", [](BuddyPose& p) { p.bob = 0.5; }, 0.5},
        {"gaze", [](BuddyPose& p) { p.lookX = 0.1; }, 1.5},
        {"wider gaze range", [](BuddyPose& p) { p.lookY = 0.2; p.lookRange = 20; }, 4},
        {"tilt of one degree swings the far corner", [](BuddyPose& p) { p.tilt = 1; }, 200 * std::numbers::pi / 180},
        {"half a blink", [](BuddyPose& p) { p.blink = 0.5; }, 9},
        {"the largest of two moves", [](BuddyPose& p) { p.bob = 0.5; p.shake = 3; }, 3},
        {"a glint off the visor", [](BuddyPose& p) { p.glint = 2000; }, 0},
        {"the magnifier's place while it is away", [](BuddyPose& p) { p.glassX = 30; }, 0},
        {"a clock tick alone", [](BuddyPose& p) { p.clock = 5; p.nextGlance = 9; }, 0},
    };
    for (const Case& c : cases) {
        BuddyPose moved;
        c.change(moved);
        EXPECT_NEAR(BuddyPainter::displacement(BuddyPose{}, moved), c.expected, 1e-9) << c.what;
        // The measure must not depend on which pose comes first.
        EXPECT_NEAR(BuddyPainter::displacement(moved, BuddyPose{}), c.expected, 1e-9) << c.what;
        // What the measure calls no move draws the same picture.
        if (c.expected == 0)
            EXPECT_EQ(render(BuddyPose{}, 92), render(moved, 92)) << c.what;
        else
            EXPECT_NE(render(BuddyPose{}, 184 * 4), render(moved, 184 * 4)) << c.what;
    }
}
