/*
 * Fills a theme value from the seed colour once per brightness and hands out shared constant
 * references to the two results.
 */
#include "core/themes/ThemeData.h"

namespace pellum::themes {

ThemeData ThemeData::build(bool dark)
{
    ThemeData data;
    data.scheme = ColorScheme::vibrant(kSeed, dark);
    if (!dark)
        data.scheme.surfaceBright = 0xFFFEFBFF;
    // The page colour is the scheme's surface with its alpha replaced by 200, about 78 percent
    // opaque.
    data.pageBackground = qRgba(qRed(data.scheme.surface), qGreen(data.scheme.surface), qBlue(data.scheme.surface),
                                kPageBackgroundAlpha);
    data.accents = &AccentColors::forBrightness(dark);
    return data;
}

const ThemeData& ThemeData::light()
{
    static const ThemeData kLight = build(false);
    return kLight;
}

const ThemeData& ThemeData::dark()
{
    static const ThemeData kDark = build(true);
    return kDark;
}

} // namespace pellum::themes
