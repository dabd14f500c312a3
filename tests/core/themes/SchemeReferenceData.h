/*
 * Supplies expected colours as two constant tables, each behind an accessor that returns a const
 * reference to a function-local static vector. The vector is built on the first call and then
 * shared, so callers can keep the reference but cannot alter the data. One table sets the light
 * and dark values of a single seed side by side for a long list of roles. The other takes further
 * seeds and gives a nine-role sample for one brightness per entry.
 */
#pragma once

// Reference role values for seed 0xFF256CFF in the vibrant variant at standard contrast,
// produced once by the published reference implementation of the colour algorithm and
// pinned here as data.

#include <QtGui/QRgb>

#include <utility>
#include <vector>

namespace pellum::test {

// One row of the single-seed table. A role's two brightnesses sit in the same row, so a comparison
// can walk the table once and check both schemes.
struct RoleValue
{
    // Points at a string literal, so it is valid for the whole run and nobody frees it. Compare it
    // as text, not by address.
    const char* role;
    // QRgb is laid out as 0xAARRGGBB: 0xFF0053D9 is opaque, with red 0x00, green 0x53 and blue
    // 0xD9.
    QRgb light;
    QRgb dark;
};

inline const std::vector<RoleValue>& referenceScheme()
{
    // The Fixed roles hold the same colour in both columns, as primaryFixed does with 0xFFDBE1FF.
    // Other roles trade places: primary is 0xFF0053D9 in light and 0xFFB3C5FF in dark, and
    // inversePrimary is the reverse. Keep the column order light, then dark, because aggregate
    // initialisation goes by position and swapped values would still compile.
    static const std::vector<RoleValue> kValues{
        {"primary", 0xFF0053D9, 0xFFB3C5FF},
        {"onPrimary", 0xFFFFFFFF, 0xFF002A76},
        {"primaryContainer", 0xFFDBE1FF, 0xFF003EA6},
        {"onPrimaryContainer", 0xFF003EA6, 0xFFDBE1FF},
        {"inversePrimary", 0xFFB3C5FF, 0xFF0053D9},
        {"secondary", 0xFF5C5B7D, 0xFFC5C3EA},
        {"onSecondary", 0xFFFFFFFF, 0xFF2E2D4D},
        {"secondaryContainer", 0xFFE2DFFF, 0xFF444364},
        {"onSecondaryContainer", 0xFF444364, 0xFFE2DFFF},
        {"tertiary", 0xFF665687, 0xFFD1BDF6},
        {"onTertiary", 0xFFFFFFFF, 0xFF372856},
        {"tertiaryContainer", 0xFFEADDFF, 0xFF4E3E6E},
        {"onTertiaryContainer", 0xFF4E3E6E, 0xFFEADDFF},
        {"error", 0xFFBA1A1A, 0xFFFFB4AB},
        {"onError", 0xFFFFFFFF, 0xFF690005},
        {"errorContainer", 0xFFFFDAD6, 0xFF93000A},
        {"onErrorContainer", 0xFF93000A, 0xFFFFDAD6},
        {"background", 0xFFFAF8FF, 0xFF10131C},
        {"onBackground", 0xFF191B25, 0xFFE0E2EF},
        {"surface", 0xFFFAF8FF, 0xFF10131C},
        {"onSurface", 0xFF191B25, 0xFFE0E2EF},
        {"surfaceVariant", 0xFFDFE2F2, 0xFF434654},
        {"onSurfaceVariant", 0xFF434654, 0xFFC3C6D6},
        {"surfaceDim", 0xFFD8D9E7, 0xFF10131C},
        {"surfaceBright", 0xFFFAF8FF, 0xFF363943},
        {"surfaceContainerLowest", 0xFFFFFFFF, 0xFF0B0E17},
        {"surfaceContainerLow", 0xFFF2F3FF, 0xFF191B25},
        {"surfaceContainer", 0xFFECEDFB, 0xFF1D1F29},
        {"surfaceContainerHigh", 0xFFE6E7F5, 0xFF272A34},
        {"surfaceContainerHighest", 0xFFE0E2EF, 0xFF32343F},
        {"inverseSurface", 0xFF2D303A, 0xFFE0E2EF},
        {"onInverseSurface", 0xFFEFF0FE, 0xFF2D303A},
        {"outline", 0xFF737685, 0xFF8D909F},
        {"outlineVariant", 0xFFC3C6D6, 0xFF434654},
        {"shadow", 0xFF000000, 0xFF000000},
        {"scrim", 0xFF000000, 0xFF000000},
        {"surfaceTint", 0xFF0053D9, 0xFFB3C5FF},
        {"primaryFixed", 0xFFDBE1FF, 0xFFDBE1FF},
        {"primaryFixedDim", 0xFFB3C5FF, 0xFFB3C5FF},
        {"onPrimaryFixed", 0xFF00174A, 0xFF00174A},
        {"onPrimaryFixedVariant", 0xFF003EA6, 0xFF003EA6},
        {"secondaryFixed", 0xFFE2DFFF, 0xFFE2DFFF},
        {"secondaryFixedDim", 0xFFC5C3EA, 0xFFC5C3EA},
        {"onSecondaryFixed", 0xFF191837, 0xFF191837},
        {"onSecondaryFixedVariant", 0xFF444364, 0xFF444364},
        {"tertiaryFixed", 0xFFEADDFF, 0xFFEADDFF},
        {"tertiaryFixedDim", 0xFFD1BDF6, 0xFFD1BDF6},
        {"onTertiaryFixed", 0xFF221240, 0xFF221240},
        {"onTertiaryFixedVariant", 0xFF4E3E6E, 0xFF4E3E6E},
    };
    return kValues;
}

// One seed in one brightness. A seed that is checked in both therefore takes two entries, here
// placed next to each other with light first.
struct SeedCase
{
    QRgb seed;
    bool dark;
    // Only a sample of the roles, with one colour each, since the brightness is already fixed by
    // the flag above.
    std::vector<std::pair<const char*, QRgb>> roles;
};

inline const std::vector<SeedCase>& referenceSeeds()
{
    // The onPrimaryFixed value is equal in both entries of a seed, for example 0xFF410004 for
    // 0xFFE03E3E, so it also catches a scheme that lets brightness leak into the fixed roles. The
    // seed 0xFF4A4A47 is almost grey, its channels differing by 3 at most, yet its light primary
    // is the clearly green 0xFF3D6A00.
    static const std::vector<SeedCase> kCases{
        {0xFFE03E3E, false, {{"primary", 0xFFC0001C}, {"secondary", 0xFF815341}, {"tertiary", 0xFF855327}, {"primaryContainer", 0xFFFFDAD7}, {"surface", 0xFFFFF8F7}, {"onSurface", 0xFF271817}, {"outline", 0xFF8C716E}, {"surfaceContainerHighest", 0xFFF9DCD9}, {"onPrimaryFixed", 0xFF410004}}},
        {0xFFE03E3E, true, {{"primary", 0xFFFFB3AD}, {"secondary", 0xFFF5B9A2}, {"tertiary", 0xFFFBB884}, {"primaryContainer", 0xFF930013}, {"surface", 0xFF1E100F}, {"onSurface", 0xFFF9DCD9}, {"outline", 0xFFA78A87}, {"surfaceContainerHighest", 0xFF42302F}, {"onPrimaryFixed", 0xFF410004}}},
        {0xFF00A74C, false, {{"primary", 0xFF006D2F}, {"secondary", 0xFF3F6654}, {"tertiary", 0xFF21695C}, {"primaryContainer", 0xFF66FF8E}, {"surface", 0xFFF2FCEE}, {"onSurface", 0xFF151E15}, {"outline", 0xFF6D7B6C}, {"surfaceContainerHighest", 0xFFDBE6D8}, {"onPrimaryFixed", 0xFF002109}}},
        {0xFF00A74C, true, {{"primary", 0xFF00E46B}, {"secondary", 0xFFA6D0B9}, {"tertiary", 0xFF8FD4C4}, {"primaryContainer", 0xFF005322}, {"surface", 0xFF0D150D}, {"onSurface", 0xFFDBE6D8}, {"outline", 0xFF879486}, {"surfaceContainerHighest", 0xFF2E372E}, {"onPrimaryFixed", 0xFF002109}}},
        {0xFF4A4A47, false, {{"primary", 0xFF3D6A00}, {"secondary", 0xFF496548}, {"tertiary", 0xFF30694D}, {"primaryContainer", 0xFF97FC00}, {"surface", 0xFFF6FCE8}, {"onSurface", 0xFF181D12}, {"outline", 0xFF727A67}, {"surfaceContainerHighest", 0xFFDFE5D2}, {"onPrimaryFixed", 0xFF0F2000}}},
        {0xFF4A4A47, true, {{"primary", 0xFF84DD00}, {"secondary", 0xFFAFCFAB}, {"tertiary", 0xFF98D3B1}, {"primaryContainer", 0xFF2C5000}, {"surface", 0xFF10150A}, {"onSurface", 0xFFDFE5D2}, {"outline", 0xFF8C9380}, {"surfaceContainerHighest", 0xFF31372A}, {"onPrimaryFixed", 0xFF0F2000}}},
    };
    return kCases;
}

} // namespace pellum::test
