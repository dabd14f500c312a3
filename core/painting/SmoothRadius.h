#pragma once

#include <QtCore/QString>

#include <functional>

namespace pellum::painting {

QString formatNumber(double value);

//! \brief A circular corner radius with corner smoothing (0 = circular, 1 = longest blend).
struct SmoothRadius
{
    double cornerRadius = 0;
    double cornerSmoothing = 0;

    double x() const { return cornerRadius; }
    double y() const { return cornerRadius; }

    bool operator==(const SmoothRadius&) const = default;
    SmoothRadius operator*(double k) const { return {cornerRadius * k, cornerSmoothing * k}; }
    SmoothRadius operator+(const SmoothRadius& o) const
    {
        return {cornerRadius + o.cornerRadius, (cornerSmoothing + o.cornerSmoothing) / 2};
    }
    SmoothRadius operator-(const SmoothRadius& o) const
    {
        return {cornerRadius - o.cornerRadius, (cornerSmoothing + o.cornerSmoothing) / 2};
    }
    //! With an ordinary radius the smoothing of the left operand stays.
    SmoothRadius plus(double ordinary) const { return {cornerRadius + ordinary, cornerSmoothing}; }
    SmoothRadius minus(double ordinary) const { return {cornerRadius - ordinary, cornerSmoothing}; }

    static SmoothRadius lerp(const SmoothRadius& a, const SmoothRadius& b, double t)
    {
        return {a.cornerRadius + (b.cornerRadius - a.cornerRadius) * t,
                a.cornerSmoothing + (b.cornerSmoothing - a.cornerSmoothing) * t};
    }
    QString toString() const;
};

//! \brief An ordinary border radius: four circular corners without smoothing.
struct BorderRadius
{
    double topLeft = 0, topRight = 0, bottomLeft = 0, bottomRight = 0;
    bool operator==(const BorderRadius&) const = default;
};

//! \brief Four smooth corners, absolute (no text direction), and whether their geometry may
//! be memoised.
struct SmoothBorderRadius
{
    SmoothRadius topLeft, topRight, bottomLeft, bottomRight;
    bool useCache = true;

    static SmoothBorderRadius uniform(double cornerRadius, double cornerSmoothing = 0.6)
    {
        const SmoothRadius r{cornerRadius, cornerSmoothing};
        return {r, r, r, r, true};
    }
    static SmoothBorderRadius only(SmoothRadius topLeft, SmoothRadius topRight, SmoothRadius bottomLeft,
                                   SmoothRadius bottomRight)
    {
        return {topLeft, topRight, bottomLeft, bottomRight, true};
    }

    //! Equality and hashing look at the corners only, as for an ordinary border radius.
    bool operator==(const SmoothBorderRadius& o) const
    {
        return topLeft == o.topLeft && topRight == o.topRight && bottomLeft == o.bottomLeft && bottomRight == o.bottomRight;
    }
    SmoothBorderRadius operator+(const SmoothBorderRadius& o) const;
    SmoothBorderRadius operator-(const SmoothBorderRadius& o) const;
    //! Combining with an ordinary border radius keeps this value unchanged.
    SmoothBorderRadius operator+(const BorderRadius&) const { return *this; }
    SmoothBorderRadius operator-(const BorderRadius&) const { return *this; }
    //! The ordinary sum, for callers that mix kinds on purpose.
    BorderRadius add(const BorderRadius& o) const;
    BorderRadius subtract(const BorderRadius& o) const;
    SmoothBorderRadius operator*(double k) const;
    //! Intermediate animation frames never enter the geometry cache.
    static SmoothBorderRadius lerp(const SmoothBorderRadius& a, const SmoothBorderRadius& b, double t);
    BorderRadius resolve() const;
    bool allSmoothingZero() const;
    QString toString() const;
};

} // namespace pellum::painting

template<>
struct std::hash<pellum::painting::SmoothBorderRadius>
{
    std::size_t operator()(const pellum::painting::SmoothBorderRadius& r) const noexcept;
};
