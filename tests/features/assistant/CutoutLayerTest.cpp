// The cutout layer's mask (soft cutouts and the hole, its size limits and when it is made
// again), the layer drawn over content, and the wave and fillet painters.
#include "features/assistant/CutoutLayerItems.h"
#include "features/assistant/CutoutMask.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/features/assistant/ViewWindow.h"
#include "tests/support/ScopedTheme.h"

#include <QtGui/QPainter>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGRendererInterface>

#include <gtest/gtest.h>

namespace pellum::assistant::test {
namespace cutout_layer_test {

using ::pellum::test::findItem;
using ::pellum::test::spinUntil;

// Checks the alpha mask built from a CutoutShapes value, the QML layer that applies it, and the
// path builders for waves and fillets. The mask tests need no window: they fill in shapes, make an
// image and read single pixels, where alpha is the share of content taken away, so 242 of 255
// removes about 95%. The layer test opens a window and grabs frames until the count of masks made
// reaches the expected number. Its checks of drawn pixels run only when the renderer is not the
// software one.
int alphaAt(const QImage& mask, int x, int y)
{
    return qAlpha(mask.pixel(x, y));
}

// The hole spans x 50 to 350 and y 200 to 260, so (200, 230) is its centre. There are no cutouts
// unless a test adds them.
CutoutShapes inputBox(qreal strength)
{
    CutoutShapes shapes;
    shapes.size = QSizeF(400, 300);
    shapes.hole = QRectF(50, 200, 300, 60);
    shapes.holeStrength = strength;
    return shapes;
}

TEST(CutoutMask, ACutoutRemovesMostOfTheContentAndFallsOffOverTheFeather)
{
    CutoutShapes shapes;
    shapes.size = QSizeF(200, 200);
    // The square reaches 16 pixels each way from this centre and the feather fades over the next
    // 16: x = 88 is still inside, 118 and 126 lie on the slope, and 133 is one pixel past its end.
    shapes.cutouts = {QPointF(100, 100)};
    const QImage mask = CutoutMask::make(shapes);
    ASSERT_EQ(mask.size(), QSize(200, 200));
    EXPECT_NEAR(alphaAt(mask, 100, 100), 0.95 * 255, 1.5) << "a full cutout leaves 5% of the content";
    EXPECT_NEAR(alphaAt(mask, 88, 100), 0.95 * 255, 1.5) << "inside the square";
    const int justOut = alphaAt(mask, 100 + 16 + 2, 100);
    const int further = alphaAt(mask, 100 + 16 + 10, 100);
    EXPECT_LT(justOut, 0.95 * 255);
    EXPECT_GT(justOut, further) << "the edge falls off outwards";
    EXPECT_GT(further, 0);
    EXPECT_EQ(alphaAt(mask, 100 + 16 + 17, 100), 0) << "nothing beyond the feather";
    EXPECT_EQ(alphaAt(mask, 5, 5), 0);
}

TEST(CutoutMask, TheHoleCutsAsStronglyAsItsStrengthAndOnlyWhenItIsARectangle)
{
    // The expected alpha is 0.95 * 255 times the strength: about 242 at 1 and 121 at 0.5. The
    // fourth hole covers the same area as the first but has negative sides, so normalising it
    // would make it cut; the fifth has no width.
    const struct
    {
        QRectF hole;
        qreal strength;
        int centre;
    } cases[] = {
        {{50, 200, 300, 60}, 1, 242},
        {{50, 200, 300, 60}, 0.5, 121},
        {{50, 200, 300, 60}, 0, 0},
        {{350, 260, -300, -60}, 1, 0},
        {{50, 200, 0, 60}, 1, 0},
    };
    for (const auto& c : cases) {
        CutoutShapes shapes = inputBox(c.strength);
        shapes.hole = c.hole;
        const QImage mask = CutoutMask::make(shapes);
        EXPECT_NEAR(alphaAt(mask, 200, 230), c.centre, 1.5) << c.strength << " " << c.hole.width();
        if (c.centre == 0) {
            // Nothing drawn at all: the content under the box shows unchanged.
            QImage empty(mask.size(), mask.format());
            // A new QImage holds uninitialised pixels, so it must be filled before it can be
            // compared.
            empty.fill(Qt::transparent);
            EXPECT_EQ(mask, empty);
        }
    }
}

TEST(CutoutMask, TheImageIsTheSizeRoundedUpBetweenOneAndTheLimit)
{
    // Each side is rounded up and clamped on its own: 0.2 and 0 both give 1, 10.1 gives 11, and
    // 20000 drops to the limit while the 2 beside it stays.
    const struct
    {
        QSizeF size;
        QSize image;
    } cases[] = {
        {{0.2, 0}, {1, 1}},
        {{10.1, 3.9}, {11, 4}},
        {{20000, 2}, {CutoutMask::kMaxSide, 2}},
    };
    for (const auto& c : cases) {
        CutoutShapes shapes;
        shapes.size = c.size;
        EXPECT_EQ(CutoutMask::make(shapes).size(), c.image) << c.size.width();
    }
}

TEST(CutoutMask, IsMadeAgainOnlyWhenAnInputOfTheMaskChanges)
{
    CutoutMask cache;
    CutoutShapes shapes = inputBox(1);
    shapes.cutouts = {QPointF(380, 20)};
    cache.image(shapes);
    cache.image(shapes);
    EXPECT_EQ(cache.made(), 1);
    CutoutShapes other = shapes;
    other.holeCornerRadius = 4;
    other.feather = 8;
    cache.image(other);
    EXPECT_EQ(cache.made(), 1) << "only the size, the cutouts, their radius, the hole and its strength count";

    // True when both the changed shapes and the return to the original ones made a mask. The step
    // of two shows that the older image is not kept, and the second call leaves the cache on the
    // original shapes for the next change.
    const auto changed = [&](auto change) {
        CutoutShapes next = shapes;
        change(next);
        const int before = cache.made();
        cache.image(next);
        cache.image(shapes);
        return cache.made() == before + 2;
    };
    EXPECT_TRUE(changed([](CutoutShapes& s) { s.size = QSizeF(401, 300); }));
    EXPECT_TRUE(changed([](CutoutShapes& s) { s.cutouts = {QPointF(381, 20)}; }));
    EXPECT_TRUE(changed([](CutoutShapes& s) { s.cutouts.clear(); }));
    EXPECT_TRUE(changed([](CutoutShapes& s) { s.cutoutRadius = 12; }));
    EXPECT_TRUE(changed([](CutoutShapes& s) { s.hole.translate(0, -1); }));
    EXPECT_TRUE(changed([](CutoutShapes& s) { s.holeStrength = 0.9; }));
}

TEST(WavePainter, WalksInSegmentsOfNineAlternatingAboveAndBelow)
{
    const QPainterPath wave = WavePainter::path(QSizeF(30, 10));
    // A quadratic segment is stored as a cubic: a move, then three elements per segment.
    ASSERT_EQ(wave.elementCount(), 1 + 4 * 3);
    EXPECT_EQ(QPointF(wave.elementAt(0)), QPointF(0, 5));
    // A width of 30 holds three full segments of nine and a last one cut to 3. Segment i ends at
    // element 3 + 3 * i, after its two control points: elements 3, 6, 9 and 12.
    const qreal ends[] = {9, 18, 27, 30};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QPointF(wave.elementAt(3 + 3 * i)), QPointF(ends[i], 5)) << i;
    // The first control point lies above the middle, the second below.
    EXPECT_LT(wave.elementAt(1).y, 5);
    // Element 4 is the second segment's first control point; y grows downwards, so more than 5 is
    // below the middle.
    EXPECT_GT(wave.elementAt(4).y, 5);
    EXPECT_NEAR(wave.pointAtPercent(0.5).y(), 5, 1.8);
    EXPECT_EQ(WavePainter::path(QSizeF(0, 10)).elementCount(), 1);
}

TEST(FilletPainter, FillsTheBoxLessADiscOnItsTopCorner)
{
    // (2, 2) is about 2.8 from the top-left corner and (15, 15) about 21, farther than the side of
    // 16. The points for the right-hand fillet mirror these distances from (16, 0).
    const QPainterPath left = FilletPainter::path(QSizeF(16, 16), true);
    EXPECT_FALSE(left.contains(QPointF(2, 2))) << "inside the disc on the top-left corner";
    EXPECT_TRUE(left.contains(QPointF(15, 15)));
    const QPainterPath right = FilletPainter::path(QSizeF(16, 16), false);
    EXPECT_FALSE(right.contains(QPointF(14, 2)));
    EXPECT_TRUE(right.contains(QPointF(1, 15)));
}

// Black content over a white window makes the grey level show how much content is left: 0 where
// all of it stays, about 242 where a full cutout leaves 5%.
const char* kLayerQml = R"(
import QtQuick
import Pellum.Features.Assistant
Window {
    width: 200
    height: 200
    visible: true
    color: "white"
    CutoutLayer {
        anchors.fill: parent
        cutouts: [Qt.point(40, 40)]
        hole: Qt.rect(20, 120, 160, 50)
        holeStrength: 1
        Rectangle { anchors.fill: parent; color: "black" }
    }
}
)";

TEST(CutoutLayerView, DrawsItsContentLessTheCutouts)
{
    ::pellum::test::ScopedTheme theme;
    // Declared before the root object, so the window is destroyed while its engine still exists.
    QQmlEngine engine;
    std::string error;
    std::unique_ptr<QObject> root = makeViewWindow(engine, theme, kLayerQml, error);
    ASSERT_TRUE(root) << error;
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    auto* mask = qobject_cast<CutoutMaskItem*>(findItem(window->contentItem(), QStringLiteral("cutoutMask")));
    ASSERT_TRUE(mask);
    QImage shot;
    const auto draw = [&] {
        shot = window->grabWindow();
        return !shot.isNull();
    };
    // The frame is drawn before the count is read, so each try sees the masks made up to that
    // frame.
    ASSERT_TRUE(spinUntil([&] { return draw() && mask->masksMade() == 1; }));
    const CutoutShapes shapes = mask->shapes();
    EXPECT_EQ(shapes.size, QSizeF(200, 200));
    EXPECT_EQ(shapes.cutouts, std::vector<QPointF>{QPointF(40, 40)});
    EXPECT_EQ(shapes.hole, QRectF(20, 120, 160, 50));
    EXPECT_EQ(shapes.holeStrength, 1);
    // The QML sets neither the opacity nor the steps, so these are the item's own defaults.
    EXPECT_EQ(shapes.opacity, 0.95);
    EXPECT_EQ(shapes.steps, 48);

    // A redraw alone keeps the mask; a moved hole makes it again.
    draw();
    EXPECT_EQ(mask->masksMade(), 1);
    mask->setHoleStrength(0.5);
    ASSERT_TRUE(spinUntil([&] { return draw() && mask->masksMade() == 2; }));

    // The software renderer of headless runs draws no shader effects; a run with a GPU
    // renderer (under Xvfb) checks the drawing itself.
    if (window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
        return;
    mask->setHoleStrength(1);
    // The pixel stands for (100, 20) in the window, clear of the cutout at (40, 40) and of the
    // hole, which starts at y = 120.
    ASSERT_TRUE(spinUntil([&] { return draw() && qGray(shot.pixel(shot.width() / 2, shot.height() / 10)) < 10; }))
        << "the content shows away from the cutouts";
    // The grabbed image can have more pixels than the window has units: at a ratio of 2, (40, 40)
    // is read at pixel (80, 80).
    const qreal scale = shot.width() / 200.0;
    const auto grey = [&](int x, int y) { return qGray(shot.pixel(int(x * scale), int(y * scale))); };
    EXPECT_GT(grey(40, 40), 230) << "a full cutout leaves 5% of the black content";
    EXPECT_GT(grey(100, 145), 230) << "inside the hole";
    EXPECT_LT(grey(100, 100), 10);
}

} // namespace cutout_layer_test
} // namespace pellum::assistant::test
