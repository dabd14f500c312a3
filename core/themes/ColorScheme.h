#pragma once

//! \file
//! The colour roles of a generated scheme.

#include <QtCore/QString>
#include <QtGui/QRgb>

#include <array>

namespace pellum::themes {

// One line per role: the field name, which is also the role's name in QML.
#define PELLUM_SCHEME_ROLES(X)                                                                            \
    X(primary) X(onPrimary) X(primaryContainer) X(onPrimaryContainer) X(inversePrimary) X(secondary)      \
    X(onSecondary) X(secondaryContainer) X(onSecondaryContainer) X(tertiary) X(onTertiary)                \
    X(tertiaryContainer) X(onTertiaryContainer) X(error) X(onError) X(errorContainer) X(onErrorContainer) \
    X(background) X(onBackground) X(surface) X(onSurface) X(surfaceVariant) X(onSurfaceVariant)          \
    X(surfaceDim) X(surfaceBright) X(surfaceContainerLowest) X(surfaceContainerLow) X(surfaceContainer)   \
    X(surfaceContainerHigh) X(surfaceContainerHighest) X(inverseSurface) X(onInverseSurface) X(outline)   \
    X(outlineVariant) X(shadow) X(scrim) X(surfaceTint) X(primaryFixed) X(primaryFixedDim)                \
    X(onPrimaryFixed) X(onPrimaryFixedVariant) X(secondaryFixed) X(secondaryFixedDim) X(onSecondaryFixed) \
    X(onSecondaryFixedVariant) X(tertiaryFixed) X(tertiaryFixedDim) X(onTertiaryFixed)                    \
    X(onTertiaryFixedVariant)

//! \brief Every role of one generated colour scheme, as 0xAARRGGBB values.
struct ColorScheme
{
#define PELLUM_SCHEME_FIELD(name) QRgb name = 0;
    PELLUM_SCHEME_ROLES(PELLUM_SCHEME_FIELD)
#undef PELLUM_SCHEME_FIELD
    bool dark = false;

    struct Entry
    {
        const char* name;
        QRgb ColorScheme::*field;
    };
    //! Every role with its name, in declaration order.
    static const std::array<Entry, 49>& roles();
    //! The role called \a name, or nullptr.
    const QRgb* find(const QString& name) const;

    //! The scheme of \a seed in the vibrant variant at standard contrast.
    static ColorScheme vibrant(QRgb seed, bool dark);
};

} // namespace pellum::themes
