/*
 * Builds closed outlines for rectangles with smoothed or ordinary round corners. The smooth path
 * processes its four corners for the rectangle's size, then appends them clockwise from the middle
 * of the top side, each one continuing from the point where the previous one stopped. It is built
 * at the origin and moved into place at the end. The ordinary path needs no corner processing and
 * uses lines and quarter arcs.
 */
#include "core/painting/SmoothPath.h"

#include "core/painting/ProcessedSmoothRadius.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pellum::painting {

namespace {

//! A clockwise (on screen) circular arc of radius \a r from the current point by (dx, dy),
//! the smaller of the two candidates.
void arcBy(QPainterPath& path, double r, double dx, double dy)
{
    const QPointF from = path.currentPosition();
    const QPointF to = from + QPointF(dx, dy);
    const double chord = std::hypot(dx, dy);
    // A zero chord would be divided by below, and without a radius there is no arc, so both cases
    // become a straight line.
    if (r <= 0 || chord == 0) {
        path.lineTo(to);
        return;
    }
    // A circle narrower than the chord cannot reach both ends, so the radius grows to half the
    // chord when needed. Radius 10 over (20, 20) has a chord of 28.28 and is drawn with radius
    // 14.14.
    const double radius = std::max(r, chord / 2);
    const double h = std::sqrt(std::max(0.0, radius * radius - chord * chord / 4));
    // With y pointing down, the right-hand normal of the chord points to the centre of a
    // clockwise arc.
    const QPointF centre = (from + to) / 2 + QPointF(-dy / chord, dx / chord) * h;
    // Qt measures arc angles counter-clockwise with y pointing up, so the y difference is negated
    // and a clockwise sweep is negative. From (0, 0) by (20, 20) with radius 20 the centre is (0,
    // 20), the start 90 and the sweep -90.
    const double start = std::atan2(-(from.y() - centre.y()), from.x() - centre.x()) * 180 / std::numbers::pi;
    const double sweep = -2 * std::asin(std::min(1.0, chord / (2 * radius))) * 180 / std::numbers::pi;
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), start, sweep);
}

struct Corners
{
    ProcessedSmoothRadius tl, bl, br, tr;
};

Corners process(const SmoothBorderRadius& r, double w, double h)
{
    Corners c;
    c.tl = ProcessedSmoothRadius::process(r.topLeft, w, h, r.useCache);
    // A corner equal to its neighbour reuses that result, so four equal corners cost one
    // calculation or cache lookup.
    c.bl = r.bottomLeft == r.topLeft ? c.tl : ProcessedSmoothRadius::process(r.bottomLeft, w, h, r.useCache);
    c.br = r.bottomRight == r.bottomLeft ? c.bl : ProcessedSmoothRadius::process(r.bottomRight, w, h, r.useCache);
    c.tr = r.topRight == r.bottomRight ? c.br : ProcessedSmoothRadius::process(r.topRight, w, h, r.useCache);
    return c;
}

void topRight(QPainterPath& path, const ProcessedSmoothRadius& c, double w, double h)
{
    // The clamped radius decides: zero or less gives a square corner. Both branches end on the
    // right side, where the next corner takes over.
    if (c.radius.cornerRadius > 0) {
        const double a = c.a, b = c.b, cc = c.c, p = c.p, l = c.circularSectionLength;
        // This moveTo opens the subpath, so this corner has to come first. For 100 x 100, radius
        // 20 and smoothing 0.6 the path starts at x = 68, enters the arc at (89.08, 2.18), leaves
        // it at (97.82, 10.92) and reaches the right side at y = 32.
        path.moveTo(std::max(w / 2, w - p), 0);
        path.cubicTo(w - (p - a), 0, w - (p - a - b), 0, w - (p - a - b - cc), c.d);
        arcBy(path, c.radius.cornerRadius, l, l);
        path.cubicTo(w, p - a - b, w, p - a, w, std::min(h / 2, p));
    } else {
        path.moveTo(w / 2, 0);
        path.lineTo(w, 0);
        path.lineTo(w, h / 2);
    }
}

void bottomRight(QPainterPath& path, const ProcessedSmoothRadius& c, double w, double h)
{
    if (c.radius.cornerRadius > 0) {
        const double a = c.a, b = c.b, cc = c.c, p = c.p, l = c.circularSectionLength;
        // Draws the straight part of the right side from wherever the previous corner ended; the
        // max keeps the end from passing the middle.
        path.lineTo(w, std::max(h / 2, h - p));
        path.cubicTo(w, h - (p - a), w, h - (p - a - b), w - c.d, h - (p - a - b - cc));
        arcBy(path, c.radius.cornerRadius, -l, l);
        path.cubicTo(w - (p - a - b), h, w - (p - a), h, std::max(w / 2, w - p), h);
    } else {
        path.lineTo(w, h);
        path.lineTo(w / 2, h);
    }
}

void bottomLeft(QPainterPath& path, const ProcessedSmoothRadius& c, double w, double h)
{
    if (c.radius.cornerRadius > 0) {
        const double a = c.a, b = c.b, cc = c.c, p = c.p, l = c.circularSectionLength;
        path.lineTo(std::min(w / 2, p), h);
        path.cubicTo(p - a, h, p - a - b, h, p - a - b - cc, h - c.d);
        arcBy(path, c.radius.cornerRadius, -l, -l);
        path.cubicTo(0, h - (p - a - b), 0, h - (p - a), 0, std::max(h / 2, h - p));
    } else {
        path.lineTo(0, h);
        path.lineTo(0, h / 2);
    }
}

void topLeft(QPainterPath& path, const ProcessedSmoothRadius& c, double w, double h)
{
    if (c.radius.cornerRadius > 0) {
        const double a = c.a, b = c.b, cc = c.c, p = c.p, l = c.circularSectionLength;
        path.lineTo(0, std::min(h / 2, p));
        path.cubicTo(0, p - a, 0, p - a - b, c.d, p - a - b - cc);
        arcBy(path, c.radius.cornerRadius, l, -l);
        path.cubicTo(p - a - b, 0, p - a, 0, std::min(w / 2, p), 0);
    } else {
        // The square case stops in the corner itself; closing the subpath then draws the whole
        // left half of the top side.
        path.lineTo(0, 0);
    }
}

} // namespace

QPainterPath SmoothPath::toPath(const QRectF& rect, const SmoothBorderRadius& radius)
{
    const double w = rect.width();
    const double h = rect.height();
    const Corners c = process(radius, w, h);
    QPainterPath path;
    // The order is fixed, since the later corners draw from the current position and do not set a
    // start of their own.
    topRight(path, c.tr, w, h);
    bottomRight(path, c.br, w, h);
    bottomLeft(path, c.bl, w, h);
    topLeft(path, c.tl, w, h);
    path.closeSubpath();
    path.translate(rect.topLeft());
    return path;
}

QPainterPath SmoothPath::roundedRect(const QRectF& rect, const BorderRadius& r)
{
    const double w = rect.width(), h = rect.height();
    double scale = 1.0;
    // One factor serves all corners, taken from the side that is most overfull. Radii 80 and 120
    // along a side of 100 give 0.5, so they become 40 and 60 and the other two corners are halved
    // as well.
    auto fit = [&scale](double side, double sum) {
        if (sum > side && sum > 0)
            scale = std::min(scale, side / sum);
    };
    fit(w, r.topLeft + r.topRight);
    fit(w, r.bottomLeft + r.bottomRight);
    fit(h, r.topLeft + r.bottomLeft);
    fit(h, r.topRight + r.bottomRight);
    const double tl = std::max(0.0, r.topLeft * scale), tr = std::max(0.0, r.topRight * scale);
    const double bl = std::max(0.0, r.bottomLeft * scale), br = std::max(0.0, r.bottomRight * scale);
    const double x = rect.x(), y = rect.y();
    QPainterPath path;
    path.moveTo(x + tl, y);
    path.lineTo(x + w - tr, y);
    // The box is the full circle of the corner; the arc runs from its top (90) clockwise to its
    // right (0).
    path.arcTo(QRectF(x + w - 2 * tr, y, 2 * tr, 2 * tr), 90, -90);
    path.lineTo(x + w, y + h - br);
    path.arcTo(QRectF(x + w - 2 * br, y + h - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(x + bl, y + h);
    path.arcTo(QRectF(x, y + h - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(x, y + tl);
    path.arcTo(QRectF(x, y, 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

QPainterPath SmoothPath::borderPath(const QRectF& rect, const SmoothBorderRadius& radius)
{
    // The two paths limit radii differently: in a 100 x 100 rectangle with one corner of 80 and
    // the rest 0, the ordinary path keeps 80 while the smooth one cuts it to 50. One smoothed
    // corner is enough to send all four through the smooth path.
    return radius.allSmoothingZero() ? roundedRect(rect, radius.resolve()) : toPath(rect, radius);
}

} // namespace pellum::painting
