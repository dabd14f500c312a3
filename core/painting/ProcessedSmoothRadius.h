#pragma once

#include "core/painting/SmoothRadius.h"

#include <cstddef>

namespace pellum::painting {

//! \brief The geometry of one smooth corner for one rectangle size: the clamped radius and
//! the distances that place its Bezier control points.
struct ProcessedSmoothRadius
{
    SmoothRadius radius; //!< after clamping to half the shorter side
    double a = 0, b = 0, c = 0, d = 0;
    double p = 0;                     //!< length along each side taken by the whole corner
    double circularSectionLength = 0; //!< chord component of the middle circular arc
    double width = 0, height = 0;

    //! Equality is that of the clamped radius alone.
    bool operator==(const ProcessedSmoothRadius& o) const { return radius == o.radius; }
    QString toString() const;

    //! Processes \a radius for a \a width x \a height rectangle; with \a useCache the result
    //! is memoised process-wide (the cache is bounded; results are identical either way).
    static ProcessedSmoothRadius process(const SmoothRadius& radius, double width, double height, bool useCache = true);

    static constexpr std::size_t kCacheCapacity = 1024;
    static std::size_t cacheSize();
    static std::size_t cacheHits();
    static void clearCache();
};

} // namespace pellum::painting
