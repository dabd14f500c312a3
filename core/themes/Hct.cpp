/*
 * Measures the hue, chroma and tone of an sRGB colour and, in the other direction, finds an sRGB
 * colour for requested values. Both directions share one set of viewing constants, computed once
 * by makeDefault and read through conditions. Solving first tries findByJ, which aims for the
 * exact chroma; if that leaves sRGB, bisectToLimit looks on the surface of the RGB cube for the
 * point with the same luminance and hue. The colour found is then measured again, so an Hct
 * describes the colour it holds and not the request.
 */
#include "core/themes/Hct.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pellum::themes {

using color::Mat3;
using color::Vec3;

namespace {

constexpr double kPi = std::numbers::pi;

//! Average surround, an adapting luminance of a mid-grey in a 200 lux room, D65 white.
struct ViewingConditions
{
    double n, aw, nbb, ncb, c, nc, fl, z;
    Vec3 rgbD;
    Mat3 cat16;           //!< XYZ to CAT16 cone space
    Mat3 scaledDiscount;  //!< linear RGB to discounted cone responses scaled by fl / 100
    Mat3 linearFromScaled;
};

double lerp(double a, double b, double t) { return a + (b - a) * t; }

// The order matters: the discount factors need the adapted white, the white response aw needs fl
// and nbb, and the combined matrices need both rgbD and fl.
ViewingConditions makeDefault()
{
    ViewingConditions vc{};
    const Vec3 white{95.047, 100.0, 108.883};
    // L* 50 has a luminance of about 18.4, which makes this about 11.7.
    const double adaptingLuminance = 200.0 / kPi * color::yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;
    vc.cat16 = Mat3{{{0.401288, 0.650173, -0.051461}, {-0.250268, 1.204414, 0.045854}, {-0.002079, 0.048952, 0.953127}}};
    const Vec3 rgbW = color::multiply(vc.cat16, white);
    const double f = 0.8 + surround / 10.0;
    // A surround of 2 gives f = 1.0 and therefore c = 0.69.
    vc.c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    const double d = std::clamp(f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);
    vc.nc = f;
    for (std::size_t i = 0; i < 3; ++i)
        vc.rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    vc.n = color::yFromLstar(backgroundLstar) / white[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;
    Vec3 rgbA{};
    for (std::size_t i = 0; i < 3; ++i) {
        const double factor = std::pow(vc.fl * vc.rgbD[i] * rgbW[i] / 100.0, 0.42);
        rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
    Mat3 discount{};
    for (std::size_t i = 0; i < 3; ++i)
        discount[i][i] = vc.rgbD[i] * vc.fl / 100.0;
    // Folding the matrix chain into one product lets a linear RGB colour reach scaled cone
    // responses in a single multiplication, and its inverse takes findByJ back just as directly.
    vc.scaledDiscount = color::product(discount, color::product(vc.cat16, color::xyzFromLinearRgb()));
    vc.linearFromScaled = color::inverse(vc.scaledDiscount);
    return vc;
}

const ViewingConditions& conditions()
{
    static const ViewingConditions kConditions = makeDefault();
    return kConditions;
}

double adapt(double component)
{
    // The power is taken of the magnitude and the sign put back, because pow of a negative number
    // with a fractional exponent is NaN. The magnitude of the result stays below 400.
    const double af = std::pow(std::abs(component), 0.42);
    return color::signum(component) * 400.0 * af / (af + 27.13);
}

double inverseAdapt(double adapted)
{
    const double abs = std::abs(adapted);
    // Solves the adapt formula for its power term. Beyond 400 the quotient turns negative, and the
    // lower limit of 0 keeps pow from returning NaN.
    const double base = std::max(0.0, 27.13 * abs / (400.0 - abs));
    return color::signum(adapted) * std::pow(base, 1.0 / 0.42);
}

struct Cam
{
    double hue;
    double chroma;
};

Cam camFromArgb(color::Argb argb)
{
    const ViewingConditions& vc = conditions();
    const Vec3 linear{color::linearized(color::redOf(argb)), color::linearized(color::greenOf(argb)),
                      color::linearized(color::blueOf(argb))};
    const Vec3 scaled = color::multiply(vc.scaledDiscount, linear);
    const double rA = adapt(scaled[0]);
    const double gA = adapt(scaled[1]);
    const double bA = adapt(scaled[2]);
    // a and b are the red-green and yellow-blue axes: their angle is the hue and their length
    // feeds the chroma.
    const double a = (11.0 * rA - 12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
    const double hue = color::sanitizeDegrees(std::atan2(b, a) * 180.0 / kPi);
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // The 0.305 keeps the divisor above zero for black, where all responses are 0 and both hue and
    // chroma come out as 0.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
    return {hue, alpha * std::sqrt(j / 100.0)};
}

// --- Solving hue, chroma and tone back to sRGB ----------------------------------------

double sanitizeRadians(double angle) { return std::fmod(angle + kPi * 8.0, kPi * 2.0); }

// Same hue as in camFromArgb, but in radians from -pi to pi and taken from unrounded linear RGB,
// so the searches can compare points that lie between 8-bit colours.
double hueOf(const Vec3& linear)
{
    const Vec3 scaled = color::multiply(conditions().scaledDiscount, linear);
    const double rA = adapt(scaled[0]);
    const double gA = adapt(scaled[1]);
    const double bA = adapt(scaled[2]);
    return std::atan2((rA + gA - 2.0 * bA) / 9.0, (11.0 * rA - 12.0 * gA + bA) / 11.0);
}

// Tells whether b is met before c when turning upwards from a. With a = 350, b = 10 and c = 30
// degrees the distances are 20 and 40, so it holds across the zero point. sanitizeRadians adds 8
// pi first so that negative differences also land in 0..2 pi.
bool inCyclicOrder(double a, double b, double c)
{
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

// Finds the point on the line through source and target with the given value on one axis. The two
// must differ on that axis. Luminance is linear in RGB, so ends of equal luminance give a point
// with that luminance too.
Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, std::size_t axis)
{
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

bool bounded(double x) { return 0.0 <= x && x <= 100.0; }

//! The n-th of the twelve edges' crossings of the RGB cube with the plane of luminance y.
Vec3 nthVertex(double y, int n)
{
    const Vec3& kY = color::xyzFromLinearRgb()[1];
    // n / 4 picks the channel to solve for, and the remainder sets the other two to 0 or 100. For
    // y = 50 and n = 5, red is 100 and blue 0, so green is (50 - 21.26) / 0.7152, about 40.2.
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    Vec3 v{};
    if (n < 4)
        v = {(y - coordA * kY[1] - coordB * kY[2]) / kY[0], coordA, coordB};
    else if (n < 8)
        v = {coordB, (y - coordB * kY[0] - coordA * kY[2]) / kY[1], coordA};
    else
        v = {coordA, coordB, (y - coordA * kY[0] - coordB * kY[1]) / kY[2]};
    // A crossing outside the cube is marked with -1, which bisectToSegment recognises by the first
    // component alone.
    return bounded(v[0]) && bounded(v[1]) && bounded(v[2]) ? v : Vec3{-1.0, -1.0, -1.0};
}

// Narrows the cube's crossing points to the two whose hues enclose the target. The first valid
// vertex serves as both ends, and each further one inside the current arc replaces the end that
// keeps the target enclosed.
std::pair<Vec3, Vec3> bisectToSegment(double y, double targetHue)
{
    Vec3 left{-1, -1, -1};
    Vec3 right = left;
    double leftHue = 0, rightHue = 0;
    bool initialized = false, uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        if (mid[0] < 0)
            continue;
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        // While both ends are the same vertex the arc has no length and the order test would
        // reject everything, so uncut admits the second vertex unconditionally.
        if (uncut || inCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (inCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

//! The linear value of the boundary between 8-bit sRGB levels \a plane and \a plane + 1.
double criticalPlane(int plane)
{
    // Repeats the curve of color::linearized, which accepts whole levels only, while the boundary
    // lies half a level higher.
    const double normalized = (plane + 0.5) / 255.0;
    return normalized <= 0.040449936 ? normalized / 12.92 * 100.0 : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

Vec3 bisectToLimit(double y, double targetHue)
{
    auto [left, right] = bisectToSegment(y, targetHue);
    double leftHue = hueOf(left);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // An axis without extent has nothing to bisect, and setCoordinate would divide by zero on
        // it.
        if (left[axis] == right[axis])
            continue;
        int lPlane, rPlane;
        if (left[axis] < right[axis]) {
            // Rounding outwards makes the plane numbers enclose the segment. Levels 0 and 255
            // become planes -1 and 255.
            lPlane = int(std::floor(color::trueDelinearized(left[axis]) - 0.5));
            rPlane = int(std::ceil(color::trueDelinearized(right[axis]) - 0.5));
        } else {
            lPlane = int(std::ceil(color::trueDelinearized(left[axis]) - 0.5));
            rPlane = int(std::floor(color::trueDelinearized(right[axis]) - 0.5));
        }
        // At most 256 planes separate the ends, so eight halvings bring them next to each other.
        for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = setCoordinate(left, criticalPlane(mPlane), right, axis);
            const double midHue = hueOf(mid);
            // The target lies between left and mid, so right moves in; otherwise left does.
            // leftHue must move with left, or later tests would compare against an old end.
            if (inCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return {(left[0] + right[0]) / 2.0, (left[1] + right[1]) / 2.0, (left[2] + right[2]) / 2.0};
}

//! Newton iteration on lightness J; 0 when the colour falls outside sRGB.
color::Argb findByJ(double hueRadians, double chroma, double y)
{
    const ViewingConditions& vc = conditions();
    const Vec3& kY = color::xyzFromLinearRgb()[1];
    // Starting guess for J; a tone of 50 gives about 47.
    double j = std::sqrt(y) * 11.0;
    // This factor, eHue and p1 restate the formulas of camFromArgb in reverse, so a change to the
    // constants there has to be made here too.
    const double tInner = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int iteration = 0; iteration < 5; ++iteration) {
        const double jn = j / 100.0;
        // Guards the division for zero chroma or zero lightness.
        const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(jn);
        const double t = std::pow(alpha * tInner, 1.0 / 0.9);
        const double p2 = vc.aw * std::pow(jn, 1.0 / vc.c / vc.z) / vc.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        // Inverts the equations for p2, a and b in camFromArgb, recovering the three adapted
        // responses.
        const Vec3 adapted{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                           (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                           (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
        const Vec3 linear = color::multiply(
            vc.linearFromScaled, {inverseAdapt(adapted[0]), inverseAdapt(adapted[1]), inverseAdapt(adapted[2])});
        if (linear[0] < 0 || linear[1] < 0 || linear[2] < 0)
            return 0;
        const double fnj = kY[0] * linear[0] + kY[1] * linear[1] + kY[2] * linear[2];
        if (fnj <= 0)
            return 0;
        // The last pass accepts the luminance it has reached; earlier ones must come within 0.002
        // of the target.
        if (iteration == 4 || std::abs(fnj - y) < 0.002) {
            // Allows a tiny overshoot from rounding errors, which delinearized clamps away.
            if (linear[0] > 100.01 || linear[1] > 100.01 || linear[2] > 100.01)
                return 0;
            return color::argbFromLinearRgb(linear);
        }
        // Luminance grows roughly with the square of J, so its slope is taken as 2 * fnj / j
        // instead of being derived exactly.
        j = j - (fnj - y) * j / (2.0 * fnj);
    }
    return 0;
}

} // namespace

Hct::Hct(color::Argb argb)
    : m_argb(argb)
{
    // Hue and chroma come from the appearance model, while tone is the plain L* of the colour and
    // not the model's J.
    const Cam cam = camFromArgb(argb);
    m_hue = cam.hue;
    m_chroma = cam.chroma;
    m_tone = color::lstarFromArgb(argb);
}

Hct Hct::fromArgb(color::Argb argb) { return Hct(argb); }

Hct Hct::from(double hue, double chroma, double tone) { return Hct(solve(hue, chroma, tone)); }

color::Argb Hct::solve(double hue, double chroma, double tone)
{
    // Near-zero chroma has no usable hue, and tones at either end leave room only for black or
    // white, so a grey of the requested tone is returned.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return color::argbFromLstar(tone);
    const double hueRadians = color::sanitizeDegrees(hue) / 180.0 * kPi;
    const double y = color::yFromLstar(tone);
    // Zero can mean failure because solved colours carry full alpha; even black is 0xFF000000.
    if (const color::Argb exact = findByJ(hueRadians, chroma, y); exact != 0)
        return exact;
    // Reached when the requested chroma does not fit sRGB: tone and hue are kept as closely as
    // 8-bit channels allow, and chroma gives way.
    return color::argbFromLinearRgb(bisectToLimit(y, hueRadians));
}

} // namespace pellum::themes
