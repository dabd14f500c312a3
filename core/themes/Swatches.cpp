/*
 * Holds the fixed swatch tables and looks colours up in them by tone. Each swatch joins a column
 * of sixteen colours, matched by position to the shared tone list, with a few tones of its own. A
 * tone that a swatch lacks falls back to its tone 50.
 */
#include "core/themes/Swatches.h"

#include <array>

namespace pellum::themes {

QRgb Swatch::shade(int tone) const
{
    const auto it = m_shades.find(tone);
    return it == m_shades.end() ? main() : it->second;
}

namespace {
// Tone 50 must stay in this list: main() reads it with at(), which throws when the key is absent.
constexpr std::array<int, 16> kTones{0, 5, 10, 15, 20, 25, 30, 35, 40, 50, 60, 70, 80, 90, 95, 98};
using Column = std::array<QRgb, 16>;

// The column is written after the extras, so it wins if both name the same tone.
std::map<int, QRgb> build(const Column& column, std::initializer_list<std::pair<const int, QRgb>> extra)
{
    std::map<int, QRgb> shades(extra);
    for (std::size_t i = 0; i < kTones.size(); ++i)
        shades[kTones[i]] = column[i];
    return shades;
}
} // namespace

const Swatch& Swatches::get(Name name)
{
    // Built once, on first use, in the order of the Name enum, which serves as the index. Only
    // Teal has tone 93; asking Primary for it gives 0xFF0865FE, its tone 50.
    static const std::array<Swatch, 5> kSwatches{
        Swatch(build({0xFF000511, 0xFF000F30, 0xFF001945, 0xFF002359, 0xFF002D6F, 0xFF003785, 0xFF00429B, 0xFF004DB3,
                      0xFF0058CB, 0xFF0865FE, 0xFF337BF2, 0xFF4C8AF0, 0xFF729FE9, 0xFF8BAEE9, 0xFFB9CDF0, 0xFFE0F2FF},
                     {{99, 0xFFF4F5FA}, {100, 0xFFF8FAFD}})),
        Swatch(build({0xFF000000, 0xFF2D0001, 0xFF410002, 0xFF540003, 0xFF690005, 0xFF7E0007, 0xFF93000A, 0xFFA80710,
                      0xFFBA1A1A, 0xFFDE3730, 0xFFFF5449, 0xFFFF897D, 0xFFFFB4AB, 0xFFFFDAD6, 0xFFFFEDEA, 0xFFFFF8F7},
                     {{99, 0xFFFFFBFF}, {100, 0xFFFFFFFF}})),
        Swatch(build({0xFF000000, 0xFF001505, 0xFF002109, 0xFF002D0F, 0xFF003915, 0xFF00461B, 0xFF005322, 0xFF006028,
                      0xFF006D2F, 0xFF008A3D, 0xFF00A74C, 0xFF00C55B, 0xFF3DE273, 0xFFB0F2B6, 0xFFC5FFC9, 0xFFEBFFE8},
                     {{99, 0xFFF6FFF2}, {100, 0xFFFFFFFF}})),
        Swatch(build({0xFF000000, 0xFF041B19, 0xFF0A302D, 0xFF134E4A, 0xFF115E59, 0xFF0F766E, 0xFF2E9A91, 0xFF37A89F,
                      0xFF13B2A0, 0xFF14B8A6, 0xFF2DD4BF, 0xFF5EEAD4, 0xFF99F6E4, 0xFFCCFBF1, 0xFFE8FDF8, 0xFFF0FDFA},
                     {{93, 0xFFD8FDD2}, {99, 0xFFF5FFFD}, {100, 0xFFF9FBFB}})),
        Swatch(build({0xFF000000, 0xFF0D0D0D, 0xFF151515, 0xFF272727, 0xFF313131, 0xFF3C3C3C, 0xFF484848, 0xFF535353,
                      0xFF5F5F5F, 0xFF787878, 0xFF979797, 0xFFB9B9B9, 0xFFD3D4D8, 0xFFD6D8DE, 0xFFE5E7ED, 0xFFF4F5FA},
                     {{97, 0xFFEDEFF2}, {99, 0xFFF8FAFD}, {100, 0xFFFFFFFF}})),
    };
    return kSwatches[std::size_t(name)];
}

} // namespace pellum::themes
