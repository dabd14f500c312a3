/*
 * Builds text styles from two sources that meet in TextStyle::make(). The Inter styles pass
 * through inter(), which derives the line height from the pixel size, while the scale in the
 * system font looks up a row by name and takes its line height from there. The emphasized variants
 * are the same rows with another weight. Nothing but the row table is kept between calls.
 */
#include "core/themes/Typography.h"

#include <QtGui/QFontDatabase>

#include <map>

namespace pellum::themes {

TextStyle TextStyle::make(const QString& family, int pixelSize, int weight, qreal letterSpacing, qreal lineHeightFactor)
{
    TextStyle style;
    style.font.setFamily(family);
    style.font.setPixelSize(pixelSize);
    style.font.setWeight(QFont::Weight(weight));
    // Zero is a real value here and sets absolute spacing of 0; a negative value leaves the font
    // untouched and the spacing field at 0.
    if (letterSpacing >= 0) {
        style.font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
        style.spacing = letterSpacing;
    }
    // For example, 14 px with factor 1.5 gives a 21 px line, and 9 px gives 13.5.
    style.lineHeight = lineHeightFactor > 0 ? pixelSize * lineHeightFactor : 0;
    return style;
}

// Size, spacing and line height carry over, so a heavier variant keeps the line grid of its base
// style.
TextStyle TextStyle::withWeight(int weight) const
{
    TextStyle copy = *this;
    copy.font.setWeight(QFont::Weight(weight));
    return copy;
}

namespace {
// Sizes are in pixels; leaving out the spacing passes -1, which make() reads as "do not set".
TextStyle inter(int size, int weight, qreal spacing = -1)
{
    return TextStyle::make(Typography::kFamily, size, weight, spacing, Typography::kLineHeight);
}

struct Standard
{
    int size;
    int lineHeight;
    int weight;
    qreal spacing;
    int emphasizedWeight;
};

// Built on the first call and shared afterwards. The bodyMedium row must stay, because standard()
// falls back to it through at(), which throws if the key is gone.
const std::map<QString, Standard>& standardScale()
{
    static const std::map<QString, Standard> kScale{
        {QStringLiteral("displayLarge"), {57, 64, 400, 0, 500}},
        {QStringLiteral("displayMedium"), {45, 52, 400, 0, 500}},
        {QStringLiteral("displaySmall"), {36, 44, 400, 0, 500}},
        {QStringLiteral("headlineLarge"), {32, 40, 400, 0, 500}},
        {QStringLiteral("headlineMedium"), {28, 36, 400, 0, 500}},
        {QStringLiteral("headlineSmall"), {24, 32, 400, 0, 500}},
        {QStringLiteral("titleLarge"), {22, 28, 400, 0, 500}},
        {QStringLiteral("titleMedium"), {16, 24, 500, 0.15, 600}},
        {QStringLiteral("titleSmall"), {14, 20, 500, 0.1, 600}},
        {QStringLiteral("bodyLarge"), {16, 24, 400, 0.5, 500}},
        {QStringLiteral("bodyMedium"), {14, 20, 400, 0.25, 500}},
        {QStringLiteral("bodySmall"), {12, 16, 400, 0.4, 500}},
        {QStringLiteral("labelLarge"), {14, 20, 500, 0.1, 600}},
        {QStringLiteral("labelMedium"), {12, 16, 500, 0.5, 600}},
        {QStringLiteral("labelSmall"), {11, 16, 500, 0.5, 600}},
    };
    return kScale;
}
} // namespace

TextStyle Typography::headlineLarge() { return inter(32, 600); }
TextStyle Typography::headlineSmall() { return inter(24, 600); }
TextStyle Typography::titleLarge() { return inter(22, 500); }
TextStyle Typography::titleLargeEmphasized() { return inter(22, 600); }
TextStyle Typography::titleMedium() { return inter(16, 500, 0.15); }
TextStyle Typography::titleMediumEmphasized() { return inter(16, 600, 0.15); }
TextStyle Typography::bodyLarge() { return inter(16, 400, 0.5); }
TextStyle Typography::bodyMedium() { return inter(14, 400, 0.25); }
TextStyle Typography::bodyMediumEmphasized() { return inter(14, 600, 0.25); }
TextStyle Typography::bodySmall() { return inter(12, 400, 0.4); }
TextStyle Typography::labelMedium() { return inter(12, 500, 0.5); }
TextStyle Typography::labelSmall() { return inter(11, 500, 0.5); }
TextStyle Typography::labelXSmall() { return inter(9, 500, 0.5); }

TextStyle Typography::standard(const QString& name)
{
    const auto it = standardScale().find(name);
    const Standard s = it == standardScale().end() ? standardScale().at(QStringLiteral("bodyMedium")) : it->second;
    TextStyle style = TextStyle::make(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), s.size, s.weight,
                                      s.spacing, 0);
    // The factor of 0 above left the line height at 0; the row's fixed height in pixels replaces
    // it.
    style.lineHeight = s.lineHeight;
    return style;
}

TextStyle Typography::emphasized(const QString& name)
{
    const auto it = standardScale().find(name);
    // 500 is the emphasized weight of bodyMedium, the row standard() falls back to for an unknown
    // name.
    return standard(name).withWeight(it == standardScale().end() ? 500 : it->second.emphasizedWeight);
}

} // namespace pellum::themes
