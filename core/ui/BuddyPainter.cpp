/*
 * Turns one pose into drawing calls on a fixed design box, so the shape code works in logo units
 * and a single painter scale maps them to the drawn width. The eyes and the visor go first,
 * clipped to the void, then the ring mark is laid over them, and the magnifier comes last, outside
 * that clip, so that it can overlap the ring. The outlines are built on first use and shared by
 * later paints. Separately, two poses can be compared in the same units, which lets a caller skip
 * a redraw when nothing would visibly move.
 */
#include "core/ui/BuddyPainter.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pellum::ui {

namespace {

// Turns and scalings are centred here; x is half the mark's width of 183.275. The eyes, visor and
// magnifier also take their horizontal origin from it.
const QPointF kPivot(91.64, 96);
constexpr double kEyeRestY = 87;
constexpr double kEyeOffset = 20;
constexpr double kGlassAnchorY = 90;
constexpr double kVisorLift = 48;
// An eight-unit stripe centred at 72 lies wholly past the goggles' edge near 50, so a glint can
// enter and leave without popping.
constexpr double kGlintReach = 72;

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

// Scales the alpha the colour already has, whereas withOpacity() replaces it. An alpha of 0.5 with
// factor 0.5 gives 0.25 here and 0.5 there.
QColor timesOpacity(QColor color, double factor)
{
    if (factor == 1)
        return color;
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * factor, 0.0, 1.0)));
    return color;
}

// Shared by the mark and the clip path, so the hole in the ring and the region that clips the eyes
// have the same outline.
void addVoidContour(QPainterPath& path)
{
    path.moveTo(108.605, 17.4389);
    path.cubicTo(98.1044, 11.3656, 85.1666, 11.3655, 74.6658, 17.4389);
    path.lineTo(28.7495, 43.9958);
    path.cubicTo(18.2487, 50.0693, 11.7798, 61.2942, 11.7798, 73.4413);
    path.lineTo(11.7798, 122.188);
    path.cubicTo(11.7798, 135.443, 22.5058, 146.188, 35.7371, 146.188);
    path.lineTo(75.664, 146.188);
    path.cubicTo(84.4847, 146.188, 91.6373, 153.351, 91.6375, 162.188);
    path.lineTo(91.6375, 171.592);
    path.cubicTo(91.6379, 180.83, 101.62, 186.604, 109.605, 181.985);
    path.lineTo(154.525, 156.002);
    path.cubicTo(165.025, 149.929, 171.495, 138.705, 171.495, 126.559);
    path.lineTo(171.495, 73.4413);
    path.cubicTo(171.495, 61.2942, 165.024, 50.0693, 154.523, 43.9958);
    path.lineTo(108.605, 17.4389);
    path.closeSubpath();
}

QPainterPath buildMark()
{
    QPainterPath path;
    // With this rule the void inside the outer contour becomes a hole whichever way the two
    // contours run.
    path.setFillRule(Qt::OddEvenFill);
    path.moveTo(72.2696, 5.1986);
    path.cubicTo(84.2539, -1.7329, 99.0191, -1.7329, 111.003, 5.1986);
    path.lineTo(163.907, 35.7965);
    path.cubicTo(175.891, 42.7279, 183.275, 55.5375, 183.275, 69.4002);
    path.lineTo(183.275, 130.598);
    path.cubicTo(183.275, 144.461, 175.891, 157.272, 163.907, 164.204);
    path.lineTo(111.003, 194.801);
    path.cubicTo(99.0191, 201.733, 84.2539, 201.733, 72.2696, 194.801);
    path.lineTo(19.3659, 164.204);
    path.cubicTo(7.3816, 157.272, 0, 144.461, 0, 130.598);
    path.lineTo(0, 69.4002);
    path.cubicTo(0.0003, 55.5375, 7.3818, 42.7279, 19.3659, 35.7965);
    path.lineTo(72.2696, 5.1986);
    path.closeSubpath();
    addVoidContour(path);
    return path;
}

QPainterPath buildVoid()
{
    QPainterPath path;
    addVoidContour(path);
    return path;
}

// Drawn around the origin rather than in the design box, because paintVisor() moves it to the gaze
// and scales it about that point.
QPainterPath buildVisor()
{
    QPainterPath path;
    path.moveTo(-50, -14);
    path.lineTo(50, -14);
    path.cubicTo(53, 2, 47, 16, 30, 16);
    path.cubicTo(17, 16, 10, 9, 7, 2);
    path.quadTo(0, -5, -7, 2);
    path.cubicTo(-10, 9, -17, 16, -30, 16);
    path.cubicTo(-47, 16, -53, 2, -50, -14);
    path.closeSubpath();
    return path;
}

// Changes the painter's transform for what is drawn next, so callers wrap it in save() and
// restore().
void rotateAboutPivot(QPainter& painter, double degrees)
{
    painter.translate(kPivot);
    painter.rotate(degrees);
    painter.translate(-kPivot);
}

} // namespace

const QPainterPath& BuddyPainter::markPath()
{
    static const QPainterPath path = buildMark();
    return path;
}

const QPainterPath& BuddyPainter::voidPath()
{
    static const QPainterPath path = buildVoid();
    return path;
}

const QPainterPath& BuddyPainter::visorPath()
{
    static const QPainterPath path = buildVisor();
    return path;
}

// The floor takes over below a scale of about 0.153, a width near 28. At scale 0.1 the radius is
// 58 units, which is 5.8 pixels.
double BuddyPainter::lensRadius(double scale)
{
    return std::max(38.0, 5.8 / scale);
}

bool BuddyPainter::glintVisible(double glint)
{
    return std::abs(glint) <= kGlintReach;
}

void BuddyPainter::paint(QPainter& painter, const BuddyPose& pose, double width, const QColor& primary,
                         const QColor& accent)
{
    const double s = width / kDesignWidth;
    // Leaves before save(), and keeps a zero scale away from the helpers, which divide by it.
    if (s <= 0)
        return;
    const double v = std::clamp(pose.visor, 0.0, 1.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.scale(s, s);
    // The shake and the scaling are set before the clip, so the ring, its void and the contents
    // move together.
    painter.translate(pose.shake + kPivot.x(), kPivot.y());
    painter.scale(pose.scale, pose.scale);
    painter.translate(-kPivot);

    painter.save();
    // The clip is fixed before bob and tilt are applied: the void stays in line with the ring
    // while the eyes and visor move inside it. Intersecting keeps a clip the caller may have set.
    painter.setClipPath(voidPath(), Qt::IntersectClip);
    painter.translate(0, pose.bob);
    rotateAboutPivot(painter, pose.tilt);
    // Eyes and visor cross-fade: at a visor of 0.3 the eyes get a fade of 0.7 and the goggles an
    // opacity of 0.3.
    if (1 - v > 0.01)
        paintEyes(painter, pose, 1 - v, primary);
    if (pose.visor > 0.01)
        paintVisor(painter, pose, s, primary);
    painter.restore();

    const double glass = std::clamp(pose.glassAmount, 0.0, 1.0);
    painter.setBrush(withOpacity(primary, 1 - 0.3 * glass)); // the mark dims while the magnifier is out
    painter.drawPath(markPath());
    if (pose.glassAmount > 0.01)
        paintMagnifier(painter, pose, s, accent);
    painter.restore();
}

void BuddyPainter::paintEyes(QPainter& painter, const BuddyPose& pose, double fade, const QColor& primary)
{
    const bool sleepy = pose.sleepiness > 0.001;
    for (int side : {-1, 1}) {
        const double eyeScale = side < 0 ? pose.leftEyeScale : pose.rightEyeScale;
        const QPointF centre(pose.lookX * pose.lookRange + kPivot.x() + side * kEyeOffset,
                             pose.lookY * pose.lookRange + kEyeRestY);
        const double r = eyeScale * pose.eyeRadius;
        painter.setPen(Qt::NoPen);
        if (!sleepy) {
            painter.setBrush(timesOpacity(primary, fade));
            // A full blink leaves 12 % of the height: an eye of radius 9 becomes 18 wide and 2.16
            // tall. Blinking applies to this awake branch; the sleepy branch closes the eye with a
            // lid instead.
            const double squash = 1 - 0.88 * pose.blink;
            if (std::abs(squash - 1) >= 0.01) {
                const double w = 2 * pose.eyeRadius * eyeScale;
                const double h = std::max(squash * w, 0.5);
                painter.drawEllipse(centre, w / 2, h / 2);
            } else {
                painter.drawEllipse(centre, std::max(r, 0.5), std::max(r, 0.5));
            }
            continue;
        }
        const double w = pose.sleepiness;
        // The round eye fades out by the same amount as the lid fades in. With sleepiness 1 and
        // openness 0.25 the eye has opacity 0.25 and the lid 0.75, each times the fade.
        painter.setBrush(withOpacity(primary, std::clamp(1 - w * (1 - pose.openness), 0.0, 1.0) * fade));
        painter.drawEllipse(centre, std::max(r, 0.5), std::max(r, 0.5));
        const double closed = w * (1 - pose.openness);
        if (closed <= 0.01)
            continue;
        // The lid sits at the eye's rest position; the gaze does not move it.
        const double restX = kPivot.x() + side * kEyeOffset;
        QPainterPath lid;
        lid.moveTo(restX - 0.95 * r, kEyeRestY);
        lid.quadTo(restX, kEyeRestY + 0.85 * r, restX + 0.95 * r, kEyeRestY);
        QPen pen(withOpacity(primary, std::clamp(closed, 0.0, 1.0) * fade), std::max(0.42 * r, 0.5));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(lid);
    }
    painter.setPen(Qt::NoPen);
}

void BuddyPainter::paintVisor(QPainter& painter, const BuddyPose& pose, double s, const QColor& primary)
{
    const double v = std::clamp(pose.visor, 0.0, 1.0);
    painter.save();
    // The goggles slide down as they appear: at a visor of 0.25 they sit 36 units above their
    // place, at 1 they are on the eyes.
    painter.translate(pose.lookX * pose.lookRange + kPivot.x(),
                      pose.lookY * pose.lookRange + kEyeRestY - (1 - v) * kVisorLift);
    // Enlarges the goggles once the scale drops under 0.09; at 0.06 they are drawn 1.5 times as
    // large.
    const double g = std::max(1.0, 0.09 / s);
    painter.scale(g, g);
    // A local copy, since cutting the stripe must not alter the shared outline.
    QPainterPath visor = visorPath();
    if (glintVisible(pose.glint)) {
        // A slanted clear stripe through the goggles where the glint is.
        const double stripe = std::max(8.0, 1 / (g * s));
        QTransform slant;
        // Points are sheared first and then moved, so the slant is the same wherever the glint is.
        // The shear shifts x by -0.5 y, which leans the top of the stripe to the right.
        slant.translate(pose.glint, 0);
        slant.shear(-0.5, 0);
        QPainterPath cut;
        // Runs from -40 to 40, well past the goggles' height of -14 to 16, so the cut goes right
        // through. The stripe's width is at least 8 units and at least one pixel after both
        // scalings.
        cut.addRect(QRectF(-stripe / 2, -40, stripe, 80));
        visor = visor.subtracted(slant.map(cut));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(primary, v));
    painter.drawPath(visor);
    painter.restore();
}

void BuddyPainter::paintMagnifier(QPainter& painter, const BuddyPose& pose, double s, const QColor& accent)
{
    const double m = std::clamp(pose.glassAmount, 0.0, 1.0);
    painter.save();
    painter.translate(0, pose.bob);
    rotateAboutPivot(painter, pose.tilt);
    painter.translate(pose.glassX + kPivot.x(), pose.glassY + kGlassAnchorY);
    const double lens = lensRadius(s);
    const double ring = std::max(7.0, 1.7 / s);
    const double handle = std::max(7.5, 1.9 / s);
    const double edge = std::max(1.5, 0.6 / s);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(accent, 0.2 * m));
    painter.drawEllipse(QPointF(), lens, lens);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(accent, m), ring));
    painter.drawEllipse(QPointF(), lens, lens);
    painter.setPen(QPen(withOpacity(Qt::black, m), edge));
    // Thin black outlines on both rims of the ring; at normal sizes they have radii 34.5 and 41.5.
    for (double r : {lens - ring / 2, lens + ring / 2})
        painter.drawEllipse(QPointF(), r, r);
    QPen handlePen(withOpacity(accent, m), handle);
    handlePen.setCapStyle(Qt::RoundCap);
    painter.setPen(handlePen);
    const double d = std::numbers::sqrt2 / 2; // 45 degrees, down and to the right
    // The handle begins inside the lens, at 0.72 of its radius, and being drawn last covers the
    // ring where they cross.
    painter.drawLine(QPointF(0.72 * lens * d, 0.72 * lens * d), QPointF(1.45 * lens * d, 1.45 * lens * d));
    painter.restore();
}

// Takes the largest single shift, not the sum, so several small moves together still count as
// small. Pose fields that paint() does not read, such as the clock and the blink schedule, are
// left out; a newly drawn field needs an entry here or its changes may not be redrawn.
double BuddyPainter::displacement(const BuddyPose& a, const BuddyPose& b)
{
    constexpr double kRadians = std::numbers::pi / 180;
    // The mark's far corner from the pivot, and the eye's full height: what a turn, a scale or
    // a fade moves the most.
    constexpr double kReach = kDesignHeight;
    constexpr double kEye = 2 * 9;
    const auto d = [](double x, double y) { return std::abs(x - y); };
    const double gazeX = d(a.lookX * a.lookRange, b.lookX * b.lookRange);
    const double gazeY = d(a.lookY * a.lookRange, b.lookY * b.lookRange);
    // Angles and ratios become lengths through the reach: one degree of tilt counts as about 3.5
    // units. Glint and lens positions count only while they can show, so a glint going from 1000
    // to -72 gives a large shift, but a hidden lens that moves gives none.
    const double moves[] = {
        d(a.bob, b.bob),
        d(a.shake, b.shake),
        d(a.tilt, b.tilt) * kRadians * kReach,
        d(a.scale, b.scale) * kReach,
        gazeX,
        gazeY,
        d(a.eyeRadius, b.eyeRadius) * 2,
        d(a.leftEyeScale, b.leftEyeScale) * kEye,
        d(a.rightEyeScale, b.rightEyeScale) * kEye,
        d(a.blink, b.blink) * kEye,
        d(a.openness, b.openness) * kEye,
        d(a.sleepiness, b.sleepiness) * kEye,
        d(std::clamp(a.visor, 0.0, 1.0), std::clamp(b.visor, 0.0, 1.0)) * kReach,
        glintVisible(a.glint) || glintVisible(b.glint) ? d(a.glint, b.glint) : 0.0,
        d(std::clamp(a.glassAmount, 0.0, 1.0), std::clamp(b.glassAmount, 0.0, 1.0)) * kReach,
        a.glassAmount > 0.01 || b.glassAmount > 0.01 ? std::max(d(a.glassX, b.glassX), d(a.glassY, b.glassY)) : 0.0,
    };
    return *std::max_element(std::begin(moves), std::end(moves));
}

} // namespace pellum::ui
