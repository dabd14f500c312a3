#pragma once

//! \file
//! sRGB, CIE XYZ and L* conversions and WCAG contrast between tones, shared by the
//! perceptual colour model and the scheme generator.

#include <array>
#include <cstdint>

namespace pellum::themes::color {

using Argb = std::uint32_t;
using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

//! Linear sRGB (0..100) to CIE XYZ (0..100), D65.
const Mat3& xyzFromLinearRgb();

Argb argbFromRgb(int red, int green, int blue);
int redOf(Argb argb);
int greenOf(Argb argb);
int blueOf(Argb argb);

//! An 8-bit sRGB channel to linear light on the 0..100 scale.
double linearized(int component);
//! Linear light (0..100) to an 8-bit channel, rounded and clamped.
int delinearized(double component);
//! Linear light (0..100) to an unrounded 8-bit channel value.
double trueDelinearized(double component);

Argb argbFromLinearRgb(const Vec3& linear);
Vec3 xyzFromArgb(Argb argb);

double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(Argb argb);
Argb argbFromLstar(double lstar);

Vec3 multiply(const Mat3& m, const Vec3& v);
Mat3 product(const Mat3& a, const Mat3& b);
Mat3 inverse(const Mat3& m);

double sanitizeDegrees(double degrees);
double signum(double x);

//! WCAG contrast ratio between two tones (L*), each clamped to 0..100.
double ratioOfTones(double toneA, double toneB);
//! The tone that reaches \a ratio above \a tone, or -1 when none does.
double lighterTone(double tone, double ratio);
//! The tone that reaches \a ratio below \a tone, or -1 when none does.
double darkerTone(double tone, double ratio);

} // namespace pellum::themes::color
