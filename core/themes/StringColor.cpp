/*
 * Turns a text into a pastel colour by hashing its UTF-16 units and taking hue, saturation and
 * lightness as remainders of that one hash. The constructor does this once and stores the colour;
 * fg() then weighs the stored colour's luminance to choose the text colour.
 */
#include "core/themes/StringColor.h"

#include <cmath>
#include <cstdint>

namespace pellum::themes {
namespace {

// The hash wraps like a 64-bit signed integer; unsigned arithmetic gives the same bits
// without undefined overflow.
std::int64_t nameHash(const QString& text)
{
    // Order counts: "A" gives 65 and "AB" gives 65 * 31 + 66 = 2081. An empty text stays at 0.
    std::uint64_t h = 0;
    for (const QChar unit : text)
        h = h * 31u + unit.unicode();
    auto value = static_cast<std::int64_t>(h);
    if (value < 0)
        value = static_cast<std::int64_t>(0 - h); // INT64_MIN stays negative, as in the hash's definition
    return value;
}

// Remainders of a value that may still be INT64_MIN must stay non-negative.
std::int64_t positiveMod(std::int64_t value, std::int64_t m)
{
    const std::int64_t r = value % m;
    return r < 0 ? r + m : r;
}

int channel(double value)
{
    return static_cast<int>(std::round(value * 255.0));
}

QColor fromHsl(double hue, double saturation, double lightness)
{
    const double chroma = (1.0 - std::abs(2.0 * lightness - 1.0)) * saturation;
    const double secondary = chroma * (1.0 - std::abs(std::fmod(hue / 60.0, 2.0) - 1.0));
    const double match = lightness - chroma / 2.0;
    double r = 0, g = 0, b = 0;
    if (hue < 60) {
        r = chroma; g = secondary;
    } else if (hue < 120) {
        r = secondary; g = chroma;
    } else if (hue < 180) {
        g = chroma; b = secondary;
    } else if (hue < 240) {
        g = secondary; b = chroma;
    } else if (hue < 300) {
        r = secondary; b = chroma;
    } else {
        r = chroma; b = secondary;
    }
    return QColor(channel(r + match), channel(g + match), channel(b + match));
}

double linearChannel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

StringColor::StringColor(QString text) : m_text(std::move(text))
{
    // Hashes the member, because the parameter has already been moved from.
    const std::int64_t h = nameHash(m_text);
    // 20 and 15 both divide 360, so the hue fixes the other two values and at most 360 colours
    // exist. "A" hashes to 65: hue 65, saturation 0.65, lightness 0.80, which comes out as RGB
    // 232, 237, 171.
    const auto hue = static_cast<double>(positiveMod(h, 360));
    const double saturation = 0.60 + static_cast<double>(positiveMod(h, 20)) / 100.0;
    const double lightness = 0.75 + static_cast<double>(positiveMod(h, 15)) / 100.0;
    m_color = fromHsl(hue, saturation, lightness);
}

QColor StringColor::fg() const
{
    return relativeLuminance(m_color) > 0.5 ? QColor::fromRgba(0xFF1E1E1E) : QColor::fromRgba(0xFFFFFFFF);
}

double StringColor::relativeLuminance(const QColor& color)
{
    return 0.2126 * linearChannel(color.redF()) + 0.7152 * linearChannel(color.greenF())
        + 0.0722 * linearChannel(color.blueF());
}

} // namespace pellum::themes
