#pragma once

#include "core/themes/AccentColors.h"
#include "core/themes/ColorScheme.h"

namespace pellum::themes {

//! \brief One of the two application themes: the generated scheme (with the product's
//! overrides), the page background and the accent set. Built once, on first use.
struct ThemeData
{
    static constexpr QRgb kSeed = 0xFF256CFF;
    static constexpr int kPageBackgroundAlpha = 200;

    ColorScheme scheme;
    QRgb pageBackground = 0;
    const AccentColors* accents = nullptr;

    static const ThemeData& light();
    static const ThemeData& dark();
    static ThemeData build(bool dark);
};

} // namespace pellum::themes
