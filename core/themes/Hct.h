#pragma once

#include "core/themes/ColorMath.h"

namespace pellum::themes {

//! \brief A colour as hue, chroma and tone: the perceptual model (CAM16 hue and chroma
//! under standard viewing conditions, CIE L* tone) that tonal palettes are built in.
class Hct
{
public:
    static Hct fromArgb(color::Argb argb);
    //! The sRGB colour nearest to the given hue, chroma and tone; chroma is reduced to what
    //! sRGB can show at that hue and tone.
    static Hct from(double hue, double chroma, double tone);
    static color::Argb solve(double hue, double chroma, double tone);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }
    color::Argb argb() const { return m_argb; }

private:
    explicit Hct(color::Argb argb);

    double m_hue = 0;
    double m_chroma = 0;
    double m_tone = 0;
    color::Argb m_argb = 0;
};

} // namespace pellum::themes
