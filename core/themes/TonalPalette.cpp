#include "core/themes/TonalPalette.h"

#include "core/themes/Hct.h"

namespace pellum::themes {

color::Argb TonalPalette::tone(double tone) const { return Hct::solve(m_hue, m_chroma, tone); }

} // namespace pellum::themes
