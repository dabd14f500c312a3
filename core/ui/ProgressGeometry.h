#pragma once

#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace pellum::ui {

//! \brief The drawing of the progress indicators that is more than a rectangle: the
//! stripes of the striped bar and the dashes of the dashed ring.
class ProgressGeometry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    static constexpr double kStripePeriod = 20;
    static constexpr double kStripeWidth = 10;
    static constexpr int kDashes = 12;
    static constexpr double kDashSweep = 18;
    static constexpr double kRingStroke = 4;

    struct Line
    {
        double x1, y1, x2, y2;
    };
    struct Arc
    {
        //! Degrees clockwise from three o'clock, as canvas arcs take them.
        double startDegrees;
        double sweepDegrees;
        double centerX, centerY, radius;
    };

    Q_INVOKABLE static double clampValue(double value);
    //! The stripe lines of a \a w × \a h bar at offset \a t (0 to 1): one period left per t.
    static std::vector<Line> stripes(double w, double h, double t);
    //! Twelve dashes, the first starting straight up, on the circle through the middle of
    //! the stroke.
    static std::vector<Arc> dashes(double w, double h);

    //! QML: [x1, y1, x2, y2] per line and [start, sweep, cx, cy, r] per dash.
    Q_INVOKABLE static QVariantList stripeList(double w, double h, double t);
    Q_INVOKABLE static QVariantList dashList(double w, double h);
};

} // namespace pellum::ui
