#pragma once

#include <QtGui/QRgb>

namespace pellum::themes {

//! \brief The success and warning roles that the generated scheme lacks; one fixed set per
//! brightness.
struct ExtraColors
{
    QRgb success;
    QRgb successContainer;
    QRgb onSuccessContainer;
    QRgb warning;
    QRgb onWarning;
    QRgb warningContainer;
    QRgb onWarningContainer;

    static const ExtraColors& forBrightness(bool dark)
    {
        static constexpr ExtraColors kLight{0xFF09B945, 0xFFE2FBE7, 0xFF005322, 0xFFA97220,
                                            0xFFFFFFFF, 0xFFFFED9F, 0xFF3C3101};
        static constexpr ExtraColors kDark{0xFF00E46B, 0xFF005322, 0xFF66FF8E, 0xFFE7C400,
                                           0xFF3A3000, 0xFF544600, 0xFFFFE165};
        return dark ? kDark : kLight;
    }
};

} // namespace pellum::themes
