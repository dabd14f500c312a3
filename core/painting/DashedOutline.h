#pragma once

#include <QtGui/QPainterPath>
#include <QtGui/QPolygonF>

#include <utility>
#include <vector>

namespace pellum::painting {

//! \brief Dashes along an outline: a dash starts at every multiple of (dash + gap) below
//! the outline's length, and the last one is cut where the outline ends.
class DashedOutline
{
public:
    using Interval = std::pair<double, double>;

    static std::vector<Interval> intervals(double length, double dash, double gap);
    //! The outline flattened to one closed polyline (first point repeated at the end).
    static QPolygonF flatten(const QPainterPath& path);
    static double length(const QPolygonF& polyline);
    //! The piece of \a polyline between the distances \a from and \a to along it.
    static QPolygonF slice(const QPolygonF& polyline, double from, double to);
    //! The dashes of \a path as open polylines, ready to stroke.
    static std::vector<QPolygonF> dashes(const QPainterPath& path, double dash, double gap);
};

} // namespace pellum::painting
