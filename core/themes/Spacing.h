#pragma once

//! \file
//! The spacing scale and the radii derived from it, in logical pixels.

namespace pellum::themes::spacing {

inline constexpr int kXS = 4;
inline constexpr int kS = 8;
inline constexpr int kM = 12;
inline constexpr int kL = 16;
inline constexpr int kXL = 24;
inline constexpr int kXXL = 32;

inline constexpr int kRadiusS = kS;
inline constexpr int kRadiusM = kM;
inline constexpr int kRadiusL = kL;
inline constexpr int kRadiusXXL = kXXL;

//! \brief Insets with start and end rather than left and right.
struct DirectionalInsets
{
    double start = 0;
    double top = 0;
    double end = 0;
    double bottom = 0;

    double left(bool rightToLeft) const { return rightToLeft ? end : start; }
    double right(bool rightToLeft) const { return rightToLeft ? start : end; }
    bool operator==(const DirectionalInsets&) const = default;
};

inline constexpr DirectionalInsets all(double v) { return {v, v, v, v}; }
inline constexpr DirectionalInsets symmetric(double horizontal, double vertical)
{
    return {horizontal, vertical, horizontal, vertical};
}

} // namespace pellum::themes::spacing
