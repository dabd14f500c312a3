/*
 * Pure functions of their arguments, with no state kept between calls.
 */
#include "core/ui/BrandMotion.h"

#include <algorithm>
#include <cmath>

namespace pellum::ui {

double BrandMotion::reveal(double t, bool forward)
{
    // At t = 0.5 this gives 0.875 going forward and 0.125 going back.
    t = std::clamp(t, 0.0, 1.0);
    if (forward)
        return 1 - std::pow(1 - t, 3);
    return t * t * t;
}

double BrandMotion::shimmerSlide(double t)
{
    return 3 * t - 1.5;
}

double BrandMotion::slideOffset(double slide, double boxWidth)
{
    return slide * boxWidth;
}

// Runs from -1 at t = 0 to 2 at t = 1, so the band's middle starts and ends a full box width
// outside the box.
double BrandMotion::highlightCentre(double t)
{
    // The band's middle sits at stop 0.5 of a gradient slid by 3 t - 1.5.
    return 0.5 + shimmerSlide(t);
}

QRectF BrandMotion::fitCentred(QSizeF content, QRectF box)
{
    if (content.isEmpty() || box.isEmpty())
        return {box.center(), QSizeF(0, 0)};
    // The tighter side decides: 200 x 100 in a 100 x 100 box scales by 0.5 and sits 25 from the
    // top.
    const double scale = std::min(box.width() / content.width(), box.height() / content.height());
    const QSizeF size = content * scale;
    return {box.center() - QPointF(size.width() / 2, size.height() / 2), size};
}

QRectF BrandMotion::lerpRect(QRectF from, QRectF to, double t)
{
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return {mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()), mix(from.height(), to.height())};
}

} // namespace pellum::ui
