/*
 * Implements text output, arithmetic, interpolation and hashing for corner radii. The four-corner
 * operations work corner by corner through the single-corner operators, and the results that stay
 * smooth also decide whether their geometry may be cached.
 */
#include "core/painting/SmoothRadius.h"

namespace pellum::painting {

// Rounds to two decimals, so values that differ by less can print alike.
QString formatNumber(double value) { return QString::number(value, 'f', 2); }

QString SmoothRadius::toString() const
{
    return QStringLiteral("SmoothRadius(cornerRadius: ") + formatNumber(cornerRadius) + QStringLiteral(",cornerSmoothing: ")
           + formatNumber(cornerSmoothing) + QStringLiteral(",)");
}

SmoothBorderRadius SmoothBorderRadius::operator+(const SmoothBorderRadius& o) const
{
    // Radii add up while smoothings are averaged: 10 at 0.6 plus 15 at 0.2 gives 25 at 0.4. The
    // cache choice comes from the left operand.
    return {topLeft + o.topLeft, topRight + o.topRight, bottomLeft + o.bottomLeft, bottomRight + o.bottomRight, useCache};
}

SmoothBorderRadius SmoothBorderRadius::operator-(const SmoothBorderRadius& o) const
{
    // Smoothings are averaged here too, not subtracted, and a radius may go below zero.
    return {topLeft - o.topLeft, topRight - o.topRight, bottomLeft - o.bottomLeft, bottomRight - o.bottomRight, useCache};
}

BorderRadius SmoothBorderRadius::add(const BorderRadius& o) const
{
    return {topLeft.cornerRadius + o.topLeft, topRight.cornerRadius + o.topRight,
            bottomLeft.cornerRadius + o.bottomLeft, bottomRight.cornerRadius + o.bottomRight};
}

BorderRadius SmoothBorderRadius::subtract(const BorderRadius& o) const
{
    return {topLeft.cornerRadius - o.topLeft, topRight.cornerRadius - o.topRight,
            bottomLeft.cornerRadius - o.bottomLeft, bottomRight.cornerRadius - o.bottomRight};
}

SmoothBorderRadius SmoothBorderRadius::operator*(double k) const
{
    // Scales the smoothing along with the radius: 10 at 0.6 times 0.5 gives 5 at 0.3.
    return {topLeft * k, topRight * k, bottomLeft * k, bottomRight * k, useCache};
}

SmoothBorderRadius SmoothBorderRadius::lerp(const SmoothBorderRadius& a, const SmoothBorderRadius& b, double t)
{
    return {SmoothRadius::lerp(a.topLeft, b.topLeft, t), SmoothRadius::lerp(a.topRight, b.topRight, t),
            SmoothRadius::lerp(a.bottomLeft, b.bottomLeft, t), SmoothRadius::lerp(a.bottomRight, b.bottomRight, t),
            false};
}

BorderRadius SmoothBorderRadius::resolve() const
{
    return {topLeft.cornerRadius, topRight.cornerRadius, bottomLeft.cornerRadius, bottomRight.cornerRadius};
}

bool SmoothBorderRadius::allSmoothingZero() const
{
    // The comparison is exact, so even a tiny smoothing counts as smoothed.
    return topLeft.cornerSmoothing == 0 && topRight.cornerSmoothing == 0 && bottomLeft.cornerSmoothing == 0
           && bottomRight.cornerSmoothing == 0;
}

QString SmoothBorderRadius::toString() const
{
    // Cuts the 12 characters of the type name off the corner's text, leaving the parenthesised
    // part to go behind the longer name.
    auto tail = [](const SmoothRadius& r) { return r.toString().mid(int(qstrlen("SmoothRadius"))); };
    // The short form needs exactly equal corners; corners that merely print alike are still listed
    // one by one.
    if (topLeft == topRight && topLeft == bottomLeft && topLeft == bottomRight)
        return QStringLiteral("SmoothBorderRadius") + tail(topLeft);
    return QStringLiteral("SmoothBorderRadius(topLeft: ") + topLeft.toString() + QStringLiteral(",topRight: ")
           + topRight.toString() + QStringLiteral(",bottomLeft: ") + bottomLeft.toString()
           + QStringLiteral(",bottomRight: ") + bottomRight.toString() + QStringLiteral(",)");
}

} // namespace pellum::painting

std::size_t std::hash<pellum::painting::SmoothBorderRadius>::operator()(
    const pellum::painting::SmoothBorderRadius& r) const noexcept
{
    // The cache flag stays out because equality ignores it, and equal values must hash alike. Each
    // step mixes in the previous seed, so the order of the corners matters.
    std::size_t seed = 0;
    for (const auto* c : {&r.topLeft, &r.topRight, &r.bottomLeft, &r.bottomRight}) {
        seed ^= std::hash<double>{}(c->cornerRadius) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        seed ^= std::hash<double>{}(c->cornerSmoothing) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}
