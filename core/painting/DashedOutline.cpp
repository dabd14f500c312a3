/*
 * Cuts a path into dashes by distance along its outline. dashes() flattens the path to one
 * polyline, measures it, lets intervals() choose the stretches as distances from the start, and
 * has slice() turn each stretch back into points.
 */
#include "core/painting/DashedOutline.h"

#include <QtCore/QLineF>

#include <algorithm>

namespace pellum::painting {

std::vector<DashedOutline::Interval> DashedOutline::intervals(double length, double dash, double gap)
{
    std::vector<Interval> out;
    const double step = dash + gap;
    // The step must be positive, or the loop below would never reach the length.
    if (length <= 0 || dash <= 0 || step <= 0)
        return out;
    // Counting steps rather than adding them keeps rounding from adding or losing a dash.
    for (long i = 0;; ++i) {
        const double s = double(i) * step;
        if (s >= length)
            break;
        // With length 20, dash 5 and gap 3 the step is 8, giving 0 to 5, 8 to 13 and 16 to 20, the
        // last cut short.
        out.emplace_back(s, std::min(s + dash, length));
    }
    return out;
}

QPolygonF DashedOutline::flatten(const QPainterPath& path)
{
    const QList<QPolygonF> polygons = path.toSubpathPolygons();
    if (polygons.isEmpty())
        return {};
    // Only the first subpath is used. It is closed if need be, so that the final edge is measured
    // and dashed as well.
    QPolygonF polyline = polygons.first();
    if (!polyline.isEmpty() && polyline.first() != polyline.last())
        polyline << polyline.first();
    return polyline;
}

double DashedOutline::length(const QPolygonF& polyline)
{
    double total = 0;
    for (qsizetype i = 1; i < polyline.size(); ++i)
        total += QLineF(polyline[i - 1], polyline[i]).length();
    return total;
}

QPolygonF DashedOutline::slice(const QPolygonF& polyline, double from, double to)
{
    QPolygonF out;
    double walked = 0;
    for (qsizetype i = 1; i < polyline.size() && walked < to; ++i) {
        const QLineF segment(polyline[i - 1], polyline[i]);
        const double len = segment.length();
        const double segStart = walked;
        const double segEnd = walked + len;
        walked = segEnd;
        // A repeated point makes a segment of zero length, which would lead to a division by zero
        // below.
        if (len == 0 || segEnd < from)
            continue;
        const double a = std::max(from, segStart);
        const double b = std::min(to, segEnd);
        // Only the first segment touched adds its start point; later ones add just their end, so a
        // dash bends around corners. From 8 to 13 along (0,0), (10,0), (10,10) gives (8,0),
        // (10,0), (10,3).
        if (out.isEmpty())
            out << segment.pointAt((a - segStart) / len);
        out << segment.pointAt((b - segStart) / len);
    }
    return out;
}

std::vector<QPolygonF> DashedOutline::dashes(const QPainterPath& path, double dash, double gap)
{
    const QPolygonF polyline = flatten(path);
    std::vector<QPolygonF> out;
    for (const Interval& piece : intervals(length(polyline), dash, gap))
        out.push_back(slice(polyline, piece.first, piece.second));
    return out;
}

} // namespace pellum::painting
