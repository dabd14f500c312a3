/*
 * Computes the coordinates for a striped bar and a dashed ring, which the list variants flatten
 * into nested number lists for QML.
 */
#include "core/ui/ProgressGeometry.h"

#include <algorithm>

namespace pellum::ui {

double ProgressGeometry::clampValue(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

std::vector<ProgressGeometry::Line> ProgressGeometry::stripes(double w, double h, double t)
{
    // The lines start a full width before the bar and run past its end, since the shift moves them
    // left. At t = 1 each has moved 20, onto its left neighbour's place at t = 0, so a repeated
    // run shows no jump.
    std::vector<Line> lines;
    const double shift = kStripePeriod * t;
    for (double x = -w; x < 2 * w; x += kStripePeriod)
        lines.push_back({x - shift, h, x + h + kStripeWidth - shift, 0});
    return lines;
}

std::vector<ProgressGeometry::Arc> ProgressGeometry::dashes(double w, double h)
{
    // A 40 by 40 ring gives 36, hence radius 18.
    const double side = std::min(w, h) - kRingStroke;
    std::vector<Arc> arcs;
    for (int i = 0; i < kDashes; ++i)
        arcs.push_back({i * 30.0 - 90.0, kDashSweep, w / 2, h / 2, side / 2});
    return arcs;
}

QVariantList ProgressGeometry::stripeList(double w, double h, double t)
{
    QVariantList list;
    for (const Line& l : stripes(w, h, t))
        list.append(QVariant(QVariantList{l.x1, l.y1, l.x2, l.y2}));
    return list;
}

QVariantList ProgressGeometry::dashList(double w, double h)
{
    QVariantList list;
    for (const Arc& a : dashes(w, h))
        list.append(QVariant(QVariantList{a.startDegrees, a.sweepDegrees, a.centerX, a.centerY, a.radius}));
    return list;
}

} // namespace pellum::ui
