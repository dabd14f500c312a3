/*
 * Converts colours between packed ARGB, linear RGB, XYZ and L*, and searches for tones that meet a
 * contrast ratio. Linear light and luminance use a 0..100 scale throughout, so the constants in
 * the formulas are scaled to match. Conversions into ARGB pass through delinearized, which rounds
 * and clamps, and then argbFromRgb, which sets full alpha. The contrast functions turn tones into
 * luminance, work there and turn the result back.
 */
#include "core/themes/ColorMath.h"

#include <algorithm>
#include <cmath>

namespace pellum::themes::color {

namespace {
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

// The two branches meet at kEpsilon: the cube root gives 6/29, and the straight line gives (8 +
// 16) / 116, the same value. Changing one constant alone would open a jump.
double labF(double t)
{
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

double labInvF(double ft)
{
    const double ft3 = ft * ft * ft;
    return ft3 > kEpsilon ? ft3 : (116.0 * ft - 16.0) / kKappa;
}

double ratioOfYs(double y1, double y2)
{
    const double lighter = std::max(y1, y2);
    const double darker = std::min(y1, y2);
    // The 5.0 is the WCAG offset of 0.05 on the 0..100 scale. White on black gives 105 / 5 = 21.
    return (lighter + 5.0) / (darker + 5.0);
}
} // namespace

const Mat3& xyzFromLinearRgb()
{
    static const Mat3 kMatrix{{{0.41233895, 0.35762064, 0.18051042},
                               {0.2126, 0.7152, 0.0722},
                               {0.01932141, 0.11916382, 0.95034478}}};
    return kMatrix;
}

Argb argbFromRgb(int red, int green, int blue)
{
    // Channels are masked, not clamped, so 256 would become 0; callers pass values in 0..255.
    return 0xFF000000u | (Argb(red & 255) << 16) | (Argb(green & 255) << 8) | Argb(blue & 255);
}

int redOf(Argb argb) { return int((argb >> 16) & 255); }
int greenOf(Argb argb) { return int((argb >> 8) & 255); }
int blueOf(Argb argb) { return int(argb & 255); }

double linearized(int component)
{
    const double normalized = component / 255.0;
    if (normalized <= 0.040449936)
        return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

double trueDelinearized(double component)
{
    const double normalized = component / 100.0;
    // Negative input takes the linear branch, so pow does not receive a negative base.
    const double value = normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return value * 255.0;
}

int delinearized(double component)
{
    // Half-way values round up, towards positive infinity.
    return std::clamp(int(std::floor(trueDelinearized(component) + 0.5)), 0, 255);
}

Vec3 multiply(const Mat3& m, const Vec3& v)
{
    Vec3 out{};
    for (std::size_t row = 0; row < 3; ++row)
        out[row] = m[row][0] * v[0] + m[row][1] * v[1] + m[row][2] * v[2];
    return out;
}

// Multiplying a vector by the result applies b first and then a.
Mat3 product(const Mat3& a, const Mat3& b)
{
    Mat3 out{};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    return out;
}

// Divides the transposed cofactors by the determinant, so the matrix must not be singular.
Mat3 inverse(const Mat3& m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
                       - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                       + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat3 out{};
    out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return out;
}

Argb argbFromLinearRgb(const Vec3& linear)
{
    return argbFromRgb(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

Vec3 xyzFromArgb(Argb argb)
{
    return multiply(xyzFromLinearRgb(), {linearized(redOf(argb)), linearized(greenOf(argb)), linearized(blueOf(argb))});
}

double yFromLstar(double lstar) { return 100.0 * labInvF((lstar + 16.0) / 116.0); }
double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }
double lstarFromArgb(Argb argb) { return lstarFromY(xyzFromArgb(argb)[1]); }

Argb argbFromLstar(double lstar)
{
    // The luminance weights add up to 1, so a grey whose linear channels all equal Y has luminance
    // Y. Tones outside 0..100 end up black or white through the clamp.
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

double sanitizeDegrees(double degrees)
{
    // fmod keeps the sign of its input: -390 becomes -30 and then 330.
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

double signum(double x) { return x < 0 ? -1.0 : (x == 0 ? 0.0 : 1.0); }

double ratioOfTones(double toneA, double toneB)
{
    return ratioOfYs(yFromLstar(std::clamp(toneA, 0.0, 100.0)), yFromLstar(std::clamp(toneB, 0.0, 100.0)));
}

double lighterTone(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double darkY = yFromLstar(tone);
    // Solves (lightY + 5) / (darkY + 5) = ratio. For tone 0 and ratio 4.5, lightY is 17.5, about
    // L* 48.9, and the margin below lifts the result to about 49.3.
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > 0.04)
        return -1.0;
    const double result = lstarFromY(lightY) + 0.4;
    // A ratio may demand more light than white has: tone 100 with ratio 2 needs a luminance of
    // 205, which maps above 100 and yields -1.
    return (result < 0.0 || result > 100.0) ? -1.0 : result;
}

double darkerTone(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double lightY = yFromLstar(tone);
    // The same equation solved for the darker side: tone 100 with ratio 4.5 gives darkY of about
    // 18.3 and a result near 49.5.
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > 0.04)
        return -1.0;
    const double result = lstarFromY(darkY) - 0.4;
    return (result < 0.0 || result > 100.0) ? -1.0 : result;
}

} // namespace pellum::themes::color
