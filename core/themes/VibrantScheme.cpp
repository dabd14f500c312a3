// Generation of a colour scheme from a seed: the vibrant variant's palettes and the
// standard roles with their tones, contrast requirements and paired roles, at standard
// contrast.
#include "core/themes/ColorScheme.h"

#include "core/themes/Hct.h"
#include "core/themes/TonalPalette.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

namespace pellum::themes {

namespace {

// The order is the index into Generator's palette array, so a new or moved value needs the same
// change in the constructor.
enum class Pal { Primary, Secondary, Tertiary, Neutral, NeutralVariant, Error };
// Nearer makes roleA the one closer to the background in both brightnesses. Lighter makes roleA
// the lighter one, which is closer to the background in the light scheme and farther from it in
// the dark one.
enum class Polarity { Nearer, Lighter };

// Two roles whose tones must stay at least delta apart. Both names must be keys of the role table,
// and both roles must name the same background, because pairedTone() reads it from whichever role
// was asked for.
struct Pair
{
    const char* roleA;
    const char* roleB;
    double delta;
    Polarity polarity;
    // Whether the nearer tone moves too when the farther one has to leave the 50 to 59 band.
    bool stayTogether;
};

// Rows are filled by position, so the field order matters. A role with no background keeps its
// initial tone unchanged.
struct Role
{
    Pal palette;
    double lightTone;
    double darkTone;
    bool isBackground = false;
    std::string background = {}; // "highest": surfaceBright when dark, surfaceDim when light
    // Set for text that must be readable on two backgrounds at once, such as a Fixed role and its
    // Dim partner.
    std::string secondBackground = {};
    double contrast = 0;         // required ratio against the background
    const Pair* pair = nullptr;
};

// The table stores pointers to these pairs, so they must live as long as it does.
const Pair kPrimaryPair{"primaryContainer", "primary", 10, Polarity::Nearer, false};
const Pair kSecondaryPair{"secondaryContainer", "secondary", 10, Polarity::Nearer, false};
const Pair kTertiaryPair{"tertiaryContainer", "tertiary", 10, Polarity::Nearer, false};
const Pair kErrorPair{"errorContainer", "error", 10, Polarity::Nearer, false};
const Pair kPrimaryFixedPair{"primaryFixed", "primaryFixedDim", 10, Polarity::Lighter, true};
const Pair kSecondaryFixedPair{"secondaryFixed", "secondaryFixedDim", 10, Polarity::Lighter, true};
const Pair kTertiaryFixedPair{"tertiaryFixed", "tertiaryFixedDim", 10, Polarity::Lighter, true};

using RoleTable = std::unordered_map<std::string, Role>;

// Adds the four roles of an accent and, when a fixed pair is given, the four Fixed ones.
void addAccent(RoleTable& r, const std::string& base, Pal p, const Pair* pair, const Pair* fixed)
{
    std::string cap = base;
    // Works only for a non-empty name that starts with a lower-case ASCII letter: "primary"
    // becomes "Primary", which gives "onPrimary".
    cap[0] = char(cap[0] - 'a' + 'A');
    r[base] = {p, 40, 80, true, "highest", {}, 4.5, pair};
    r["on" + cap] = {p, 100, 20, false, base, {}, 7, nullptr};
    // A contrast ratio cannot fall below 1, so a container keeps its initial tone unless the pair
    // spacing or the middle band moves it.
    r[base + "Container"] = {p, 90, 30, true, "highest", {}, 1, pair};
    r["on" + cap + "Container"] = {p, 30, 90, false, base + "Container", {}, 4.5, nullptr};
    if (!fixed)
        return;
    r[base + "Fixed"] = {p, 90, 90, true, "highest", {}, 1, fixed};
    r[base + "FixedDim"] = {p, 80, 80, true, "highest", {}, 1, fixed};
    r["on" + cap + "Fixed"] = {p, 10, 10, false, base + "FixedDim", base + "Fixed", 7, nullptr};
    r["on" + cap + "FixedVariant"] = {p, 30, 30, false, base + "FixedDim", base + "Fixed", 4.5, nullptr};
}

const RoleTable& roleTable()
{
    using P = Pal;
    // Built once on first use and constant afterwards, so references to its rows stay valid during
    // the recursive tone lookups.
    static const RoleTable kRoles = [] {
        RoleTable r;
        addAccent(r, "primary", P::Primary, &kPrimaryPair, &kPrimaryFixedPair);
        addAccent(r, "secondary", P::Secondary, &kSecondaryPair, &kSecondaryFixedPair);
        addAccent(r, "tertiary", P::Tertiary, &kTertiaryPair, &kTertiaryFixedPair);
        addAccent(r, "error", P::Error, &kErrorPair, nullptr);
        r["inversePrimary"] = {P::Primary, 80, 40, false, "inverseSurface", {}, 4.5, nullptr};
        r["surfaceTint"] = {P::Primary, 40, 80, true};
        r["background"] = {P::Neutral, 98, 6, true};
        r["onBackground"] = {P::Neutral, 10, 90, false, "background", {}, 3, nullptr};
        r["surface"] = {P::Neutral, 98, 6, true};
        // In the light scheme this is what "highest" resolves to, so it must have no background of
        // its own or tone() would recurse without end; the same holds for surfaceBright in the
        // dark scheme.
        r["surfaceDim"] = {P::Neutral, 87, 6, true};
        r["surfaceBright"] = {P::Neutral, 98, 24, true};
        r["surfaceContainerLowest"] = {P::Neutral, 100, 4, true};
        r["surfaceContainerLow"] = {P::Neutral, 96, 10, true};
        r["surfaceContainer"] = {P::Neutral, 94, 12, true};
        r["surfaceContainerHigh"] = {P::Neutral, 92, 17, true};
        r["surfaceContainerHighest"] = {P::Neutral, 90, 22, true};
        r["onSurface"] = {P::Neutral, 10, 90, false, "highest", {}, 7, nullptr};
        r["surfaceVariant"] = {P::NeutralVariant, 90, 30, true};
        r["onSurfaceVariant"] = {P::NeutralVariant, 30, 80, false, "highest", {}, 4.5, nullptr};
        r["inverseSurface"] = {P::Neutral, 20, 90};
        r["onInverseSurface"] = {P::Neutral, 95, 20, false, "inverseSurface", {}, 7, nullptr};
        r["outline"] = {P::NeutralVariant, 50, 60, false, "highest", {}, 3, nullptr};
        r["outlineVariant"] = {P::NeutralVariant, 80, 30, false, "highest", {}, 1, nullptr};
        r["shadow"] = {P::Neutral, 0, 0};
        r["scrim"] = {P::Neutral, 0, 0};
        return r;
    }();
    return kRoles;
}

//! The tone reaching \a ratio against \a bgTone, preferring the direction the background
//! favours.
double foregroundTone(double bgTone, double ratio)
{
    const double lighterRaw = color::lighterTone(bgTone, ratio);
    const double darkerRaw = color::darkerTone(bgTone, ratio);
    // A negative result means no tone reaches the ratio in that direction; the extreme, white or
    // black, stands in as the best on offer.
    const double lighter = lighterRaw < 0 ? 100.0 : lighterRaw;
    const double darker = darkerRaw < 0 ? 0.0 : darkerRaw;
    const double lighterRatio = color::ratioOfTones(lighter, bgTone);
    const double darkerRatio = color::ratioOfTones(darker, bgTone);
    // Rounding sets the switch at 59.5: a background of 59.4 favours lighter text, one of 59.5
    // darker text.
    if (std::round(bgTone) < 60) {
        // When both directions miss the ratio by nearly the same amount, the lighter tone still
        // wins on a dark background.
        const bool negligible = std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return (lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible) ? lighter : darker;
    }
    return (darkerRatio >= ratio || darkerRatio >= lighterRatio) ? darker : lighter;
}

class Generator
{
public:
    Generator(QRgb seed, bool dark)
        : m_dark(dark)
    {
        // Only the hue of the seed is used; each palette sets its own chroma. The error palette
        // ignores the seed altogether.
        const Hct source = Hct::fromArgb(seed);
        m_palettes[0] = TonalPalette(source.hue(), 200.0);
        m_palettes[1] = TonalPalette(rotated(source.hue(), {18, 15, 10, 12, 15, 18, 15, 12, 12}), 24.0);
        m_palettes[2] = TonalPalette(rotated(source.hue(), {35, 30, 20, 25, 30, 35, 30, 25, 25}), 32.0);
        m_palettes[3] = TonalPalette(source.hue(), 10.0);
        m_palettes[4] = TonalPalette(source.hue(), 12.0);
        m_palettes[5] = TonalPalette(25.0, 84.0);
    }

    QRgb argb(const std::string& name)
    {
        const Role& role = roleTable().at(name);
        return m_palettes[std::size_t(role.palette)].tone(tone(name));
    }

private:
    // Picks the rotation of the interval that holds the hue. For example, 270 lies between 251 and
    // 301, so the secondary hue turns by 15 to 285 and the tertiary by 30 to 300.
    static double rotated(double hue, const std::array<double, 9>& rotations)
    {
        static constexpr std::array<double, 9> kHues{0, 41, 61, 101, 131, 181, 251, 301, 360};
        for (std::size_t i = 0; i + 1 < kHues.size(); ++i)
            if (kHues[i] < hue && hue < kHues[i + 1])
                return color::sanitizeDegrees(hue + rotations[i]);
        // Reached when the hue equals one of the bounds, since both comparisons are strict.
        return hue;
    }

    // "highest" stands for the hardest case among the neutral surfaces. In the light scheme
    // surfaceDim, at 87, is the darkest of them, and in the dark scheme surfaceBright, at 24, is
    // the lightest, so text that is readable there is readable on the others.
    std::string backgroundOf(const std::string& name) const
    {
        if (name == "highest")
            return m_dark ? "surfaceBright" : "surfaceDim";
        return name;
    }

    double initialTone(const Role& role) const { return m_dark ? role.darkTone : role.lightTone; }

    // Resolves a role by first resolving its background, as in onPrimary, primary, surfaceDim.
    // Results are stored only once finished, so background references must not form a cycle. An
    // unknown name makes at() throw.
    double tone(const std::string& name)
    {
        if (auto it = m_tones.find(name); it != m_tones.end())
            return it->second;
        const Role& role = roleTable().at(name);
        const double result = role.pair ? pairedTone(name, role) : singleTone(role);
        m_tones[name] = result;
        return result;
    }

    // Works out both tones of the pair and returns the one asked for. The partner's later lookup
    // repeats the same calculation and takes the other half, so the two always agree.
    double pairedTone(const std::string& name, const Role& role)
    {
        const Pair& pair = *role.pair;
        const double bgTone = tone(backgroundOf(role.background));
        const bool aIsNearer = pair.polarity == Polarity::Nearer || (pair.polarity == Polarity::Lighter && !m_dark);
        const std::string nearerName = aIsNearer ? pair.roleA : pair.roleB;
        const std::string fartherName = aIsNearer ? pair.roleB : pair.roleA;
        const Role& nearer = roleTable().at(nearerName);
        const Role& farther = roleTable().at(fartherName);
        // The sign that leads away from the background: up in the dark scheme, down in the light
        // one.
        const double direction = m_dark ? 1.0 : -1.0;
        const double delta = pair.delta;
        double nTone = initialTone(nearer);
        if (color::ratioOfTones(bgTone, nTone) < nearer.contrast)
            nTone = foregroundTone(bgTone, nearer.contrast);
        double fTone = initialTone(farther);
        if (color::ratioOfTones(bgTone, fTone) < farther.contrast)
            fTone = foregroundTone(bgTone, farther.contrast);
        // Pushes the farther tone out first and moves the nearer one back only if the range runs
        // out. In the dark scheme with a delta of 10, a nearer tone of 95 puts the farther at 100,
        // then the nearer drops to 90.
        if ((fTone - nTone) * direction < delta) {
            fTone = std::clamp(nTone + delta * direction, 0.0, 100.0);
            if ((fTone - nTone) * direction < delta)
                nTone = std::clamp(fTone - delta * direction, 0.0, 100.0);
        }
        // Tones 50 to 59 read neither light nor dark; move out of that band.
        if (50 <= nTone && nTone < 60) {
            // In the light scheme a nearer tone of 55 becomes 49 and the farther one at most 39;
            // in the dark scheme they become 60 and at least 70.
            nTone = direction > 0 ? 60 : 49;
            fTone = direction > 0 ? std::max(fTone, nTone + delta * direction) : std::min(fTone, nTone + delta * direction);
        } else if (50 <= fTone && fTone < 60) {
            if (pair.stayTogether) {
                nTone = direction > 0 ? 60 : 49;
                fTone = direction > 0 ? std::max(fTone, nTone + delta * direction) : std::min(fTone, nTone + delta * direction);
            } else {
                // This moves away from the nearer tone, so the gap can only grow and the nearer
                // tone can stay.
                fTone = direction > 0 ? 60 : 49;
            }
        }
        return name == nearerName ? nTone : fTone;
    }

    // For roles without a partner: the initial tone stands if its contrast is sufficient,
    // otherwise foregroundTone() replaces it.
    double singleTone(const Role& role)
    {
        double answer = initialTone(role);
        if (role.background.empty())
            return answer;
        const double bgTone = tone(backgroundOf(role.background));
        const double ratio = role.contrast;
        if (color::ratioOfTones(bgTone, answer) < ratio)
            answer = foregroundTone(bgTone, ratio);
        if (role.isBackground && 50 <= answer && answer < 60)
            answer = color::ratioOfTones(49, bgTone) >= ratio ? 49 : 60;
        if (role.secondBackground.empty())
            return answer;
        const double bg2 = tone(backgroundOf(role.secondBackground));
        // Light text is hardest to read on the lighter background and dark text on the darker one,
        // so each option below is computed against its own worst case. For onPrimaryFixed the two
        // are 90 and 80.
        const double upper = std::max(bgTone, bg2);
        const double lower = std::min(bgTone, bg2);
        if (color::ratioOfTones(upper, answer) >= ratio && color::ratioOfTones(lower, answer) >= ratio)
            return answer;
        const double lightOption = color::lighterTone(upper, ratio);
        const double darkOption = color::darkerTone(lower, ratio);
        // One background below 60 is enough to choose light text, with white as the fallback.
        if (std::round(bgTone) < 60 || std::round(bg2) < 60)
            return lightOption < 0 ? 100 : lightOption;
        const int available = (lightOption >= 0 ? 1 : 0) + (darkOption >= 0 ? 1 : 0);
        if (available == 1)
            return lightOption >= 0 ? lightOption : darkOption;
        // Reached when both options exist or neither does: dark is preferred, and black is used if
        // nothing reaches the ratio.
        return darkOption < 0 ? 0 : darkOption;
    }

    bool m_dark;
    std::array<TonalPalette, 6> m_palettes;
    std::unordered_map<std::string, double> m_tones;
};

} // namespace

// The macro makes each string from the field's own name, so every listed field needs a role table
// row spelled the same way. The list must hold 49 names: more do not compile, and fewer leave
// blank entries at the end that the loops below would still visit.
const std::array<ColorScheme::Entry, 49>& ColorScheme::roles()
{
#define PELLUM_SCHEME_ENTRY(name) Entry{#name, &ColorScheme::name},
    static const std::array<Entry, 49> kRoles{{PELLUM_SCHEME_ROLES(PELLUM_SCHEME_ENTRY)}};
#undef PELLUM_SCHEME_ENTRY
    return kRoles;
}

// The match is case-sensitive and an unknown name gives null. The pointer refers into this scheme
// and is valid only while the scheme exists.
const QRgb* ColorScheme::find(const QString& name) const
{
    for (const Entry& entry : roles())
        if (name == QLatin1String(entry.name))
            return &(this->*entry.field);
    return nullptr;
}

ColorScheme ColorScheme::vibrant(QRgb seed, bool dark)
{
    // One generator serves the whole scheme, so a tone resolved as a background for one role is
    // reused by the next; the stored tones hold for a single brightness only.
    Generator generator(seed, dark);
    ColorScheme scheme;
    scheme.dark = dark;
    for (const Entry& entry : roles())
        scheme.*entry.field = generator.argb(entry.name);
    return scheme;
}

} // namespace pellum::themes
