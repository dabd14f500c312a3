/*
 * Checks rounded corners with smoothing from the numbers up to the pixels. A radius is first
 * processed against the size of its rectangle, the resulting lengths shape a path, and the border
 * strokes that path. The processed values go through a static cache shared by the tests, so those
 * that count entries clear it first. The dash tests are separate and work on plain lengths and an
 * ordinary rectangle path.
 */
#include "core/painting/DashedOutline.h"
#include "core/painting/ProcessedSmoothRadius.h"
#include "core/painting/SmoothPath.h"
#include "core/painting/SmoothRectangleBorder.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace pellum::painting;

namespace {

// The standard trigonometric functions take radians, while the expected angles are written in
// degrees.
double rad(double degrees) { return degrees * std::numbers::pi / 180; }

TEST(ProcessedSmoothRadius, ClampedRadiusFadesTheSmoothing)
{
    // 100 x 40, r 12, s 0.6: M = 20, R above M/2, so k = 0.8, beta 46.8, alpha 21.6, p 19.2.
    const auto c = ProcessedSmoothRadius::process({12, 0.6}, 100, 40, false);
    // The radius is below M = 20, so it is kept as given; only the smoothing is reduced.
    EXPECT_DOUBLE_EQ(c.radius.cornerRadius, 12);
    // Smoothing stretches the corner along its side to 12 * (1 + 0.6) = 19.2, which still fits
    // within M.
    EXPECT_NEAR(c.p, 19.2, 1e-12);
    // With k = 0.8 the arc keeps beta = 90 * (1 - 0.6 * 0.8) = 46.8 degrees, and alpha = 45 * 0.6
    // * 0.8 = 21.6.
    const double beta = 46.8, alpha = 21.6;
    const double h = 12 * std::tan(rad((90 - beta) / 4));
    // The chord of the arc is 2 * 12 * sin(beta / 2). It lies at 45 degrees, so its extent along
    // one side is the chord divided by sqrt(2).
    EXPECT_NEAR(c.circularSectionLength, std::sin(rad(beta / 2)) * 12 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(c.c, h * std::cos(rad(alpha)), 1e-9);
    EXPECT_NEAR(c.d, h * std::cos(rad(alpha)) * std::tan(rad(alpha)), 1e-9);
    // Whatever p has left after the arc, c and d is split into one part b and two parts a, so all
    // the pieces add up to p again.
    EXPECT_NEAR(c.b, (19.2 - c.circularSectionLength - c.c - c.d) / 3, 1e-9);
    EXPECT_NEAR(c.a, 2 * c.b, 1e-12);
}

TEST(ProcessedSmoothRadius, PillRadiusBecomesPlainQuarterCircles)
{
    // The radius 100 is cut to half the shorter side, 40 / 2 = 20. That uses up the whole side, so
    // no room is left for smoothing and a to d vanish.
    const auto c = ProcessedSmoothRadius::process({100, 0.6}, 120, 40, false);
    EXPECT_DOUBLE_EQ(c.radius.cornerRadius, 20);
    EXPECT_DOUBLE_EQ(c.p, 20);
    EXPECT_NEAR(c.a, 0, 1e-12);
    EXPECT_NEAR(c.b, 0, 1e-12);
    EXPECT_NEAR(c.c, 0, 1e-12);
    EXPECT_NEAR(c.d, 0, 1e-12);
    // Rounding may leave c slightly below zero, which prints as -0.00, so the expected text takes
    // its sign from the computed c.
    EXPECT_EQ(c.toString(), QStringLiteral("ProcessedSmoothRadius(radius: SmoothRadius(cornerRadius: 20.00,cornerSmoothing: "
                                           "0.60,),a: 0.00,b: 0.00,c: -0.00,d: -0.00,p: 20.00,width: 120.00,height: 40.00,)")
                                 .replace(QStringLiteral("-0.00"), c.c < 0 ? QStringLiteral("-0.00") : QStringLiteral("0.00")));
}

TEST(ProcessedSmoothRadius, CacheHitsRepeatsButNotInterpolatedValues)
{
    // The cache outlives a single test, and the exact sizes below hold only from an empty start.
    ProcessedSmoothRadius::clearCache();
    const auto a = SmoothBorderRadius::uniform(8);
    const auto b = SmoothBorderRadius::uniform(24);
    const auto mid = SmoothBorderRadius::lerp(a, b, 0.5);
    // Interpolated radii opt out of the cache, so the many in-between values of an animation do
    // not fill it.
    EXPECT_FALSE(mid.useCache);
    SmoothPath::toPath(QRectF(0, 0, 80, 60), mid);
    EXPECT_EQ(ProcessedSmoothRadius::cacheSize(), 0u);
    const QPainterPath first = SmoothPath::toPath(QRectF(0, 0, 80, 60), a);
    EXPECT_EQ(ProcessedSmoothRadius::cacheSize(), 1u) << "equal neighbouring corners share one entry";
    // Building the first path may already score hits for its equal corners, so the count is taken
    // here and only a later rise proves reuse.
    const std::size_t hits = ProcessedSmoothRadius::cacheHits();
    const QPainterPath second = SmoothPath::toPath(QRectF(0, 0, 80, 60), a);
    EXPECT_GT(ProcessedSmoothRadius::cacheHits(), hits);
    EXPECT_EQ(first, second);
    auto uncached = a;
    uncached.useCache = false;
    EXPECT_EQ(SmoothPath::toPath(QRectF(0, 0, 80, 60), uncached), first) << "identical with and without the cache";
}

TEST(ProcessedSmoothRadius, CacheStaysBounded)
{
    ProcessedSmoothRadius::clearCache();
    // Each width makes a new key, so 50 more entries are offered than fit, and the size must stop
    // exactly at the capacity.
    for (std::size_t i = 0; i < ProcessedSmoothRadius::kCacheCapacity + 50; ++i)
        ProcessedSmoothRadius::process({8, 0.6}, 100 + double(i), 40);
    EXPECT_EQ(ProcessedSmoothRadius::cacheSize(), ProcessedSmoothRadius::kCacheCapacity);
}

TEST(SmoothPath, ZeroSmoothingIsTheOrdinaryRoundedRectangle)
{
    const QRectF rect(10, 5, 100, 40);
    const QPainterPath path = SmoothPath::borderPath(rect, SmoothBorderRadius::uniform(12, 0));
    QPainterPath plain;
    plain.addRoundedRect(rect, 12, 12);
    // The comparison samples points instead of path elements, because two paths can enclose the
    // same area with different curves. The grid starts half a unit inside the rectangle.
    for (double x = 10.5; x < 110; x += 1.7)
        for (double y = 5.5; y < 45; y += 1.3)
            EXPECT_EQ(path.contains(QPointF(x, y)), plain.contains(QPointF(x, y))) << x << "," << y;
}

TEST(SmoothPath, SmoothShapeStaysInsideItsRectangleAndTouchesEachSide)
{
    const QRectF rect(0, 0, 100, 40);
    const QPainterPath path = SmoothPath::toPath(rect, SmoothBorderRadius::uniform(12, 0.6));
    const QRectF bounds = path.boundingRect();
    EXPECT_NEAR(bounds.left(), 0, 1e-6);
    EXPECT_NEAR(bounds.top(), 0, 1e-6);
    EXPECT_NEAR(bounds.right(), 100, 1e-6);
    EXPECT_NEAR(bounds.bottom(), 40, 1e-6);
    EXPECT_TRUE(path.contains(QPointF(50, 20)));
    EXPECT_FALSE(path.contains(QPointF(0.5, 0.5))) << "the corner is cut";
}

TEST(SmoothRadius, ArithmeticAndTextForms)
{
    const SmoothRadius r{12, 0.6};
    // Scaling multiplies both fields and does not clamp the smoothing, hence 1.2. Adding two radii
    // sums the corner radius but averages the smoothing, (0.6 + 1) / 2 = 0.8, while plus changes
    // the corner radius alone.
    EXPECT_EQ(r * 2, (SmoothRadius{24, 1.2}));
    EXPECT_EQ(r + SmoothRadius({4, 1}), (SmoothRadius{16, 0.8}));
    EXPECT_EQ(r.plus(4), (SmoothRadius{16, 0.6}));
    EXPECT_EQ(r.toString(), QStringLiteral("SmoothRadius(cornerRadius: 12.00,cornerSmoothing: 0.60,)"));
    const auto uniform = SmoothBorderRadius::uniform(12);
    EXPECT_EQ(uniform.toString(), QStringLiteral("SmoothBorderRadius(cornerRadius: 12.00,cornerSmoothing: 0.60,)"));
    EXPECT_EQ(uniform + BorderRadius({1, 2, 3, 4}), uniform) << "ordinary radius leaves the smooth one unchanged";
    EXPECT_TRUE(SmoothBorderRadius::only({1, 0}, {2, 0}, {3, 0}, {4, 0}).toString().startsWith(
        QStringLiteral("SmoothBorderRadius(topLeft: SmoothRadius(cornerRadius: 1.00")));
    // Equal values must hash alike, or a lookup in an unordered container would miss them.
    EXPECT_EQ(std::hash<SmoothBorderRadius>{}(uniform), std::hash<SmoothBorderRadius>{}(SmoothBorderRadius::uniform(12)));
}

TEST(SmoothRectangleBorder, InsetsPathsAndPainting)
{
    const SmoothRectangleBorder border(BorderSide::solid(Qt::red, 2), SmoothBorderRadius::uniform(12));
    EXPECT_EQ(border.dimensions(), QMarginsF(2, 2, 2, 2));
    // An inside stroke of width 2 takes 2 from each edge: 100 - 4 = 96 and 40 - 4 = 36. A centred
    // one takes only half its width, 1.
    EXPECT_EQ(border.innerPath(QRectF(0, 0, 100, 40)).boundingRect().toRect(), QRect(2, 2, 96, 36));
    EXPECT_EQ(SmoothRectangleBorder(BorderSide::solid(Qt::red, 2), {}, BorderAlign::Center).dimensions(),
              QMarginsF(1, 1, 1, 1));

    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter must end before the image is read, hence the inner block. Both calls have
        // nothing to draw: one rectangle has width 0, the other border has a default side.
        QPainter painter(&image);
        border.paint(painter, QRectF(0, 0, 0, 40));
        SmoothRectangleBorder(BorderSide{}, SmoothBorderRadius::uniform(12)).paint(painter, QRectF(0, 0, 60, 40));
    }
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << "nothing painted for an empty rectangle or no side";
    {
        QPainter painter(&image);
        border.paint(painter, QRectF(0, 0, 60, 40));
    }
    // Row 1 lies within the 2 pixel stroke, and the middle at row 20 stays transparent, since the
    // border does not fill its shape.
    EXPECT_GT(qAlpha(image.pixel(30, 1)), 200) << "the stroke lies inside the top edge";
    EXPECT_EQ(qAlpha(image.pixel(30, 20)), 0);
    EXPECT_EQ(border.scale(0.5).side().width, 1);
    // Coming from no border at all, the radius grows from zero: 12 * 0.5 = 6.
    EXPECT_EQ(border.lerpFrom(std::nullopt, 0.5)->borderRadius().topLeft.cornerRadius, 6);
    EXPECT_FALSE(border.lerpFrom(border, 0.5)->borderRadius().useCache);
    EXPECT_TRUE(border.toString().endsWith(QStringLiteral("BorderAlign.inside)")));
}

TEST(DashedOutline, OutlineOfLengthHundredHasThirteenDashes)
{
    // A dash and its gap take 5 + 3 = 8, so dashes start at 0, 8 and so on up to 12 * 8 = 96. The
    // last one is cut at the end of the outline and is 4 long.
    const auto dashes = DashedOutline::intervals(100, 5, 3);
    ASSERT_EQ(dashes.size(), 13u);
    EXPECT_DOUBLE_EQ(dashes.front().first, 0);
    EXPECT_DOUBLE_EQ(dashes[1].first, 8);
    EXPECT_DOUBLE_EQ(dashes.back().first, 96);
    EXPECT_DOUBLE_EQ(dashes.back().second - dashes.back().first, 4);
    EXPECT_TRUE(DashedOutline::intervals(0, 5, 3).empty());
}

TEST(DashedOutline, DashesFollowTheMeasuredPath)
{
    QPainterPath square;
    square.addRect(0, 0, 30, 20); // perimeter 100
    const auto dashes = DashedOutline::dashes(square, 5, 3);
    ASSERT_EQ(dashes.size(), 13u);
    EXPECT_NEAR(DashedOutline::length(dashes.front()), 5, 1e-9);
    EXPECT_NEAR(DashedOutline::length(dashes.back()), 4, 1e-9);
    EXPECT_NEAR(DashedOutline::length(dashes[3]), 5, 1e-9) << "a dash that turns a corner keeps its length";
}

} // namespace
