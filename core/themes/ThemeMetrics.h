#pragma once

#include <QtCore/QObject>
#include <QtCore/QSize>

namespace pellum::themes {

//! \brief Sizes, durations and factors of the shared controls, so that QML carries no
//! literals.
class ThemeMetrics : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int controlMinWidth READ controlMinWidth CONSTANT)
    Q_PROPERTY(int buttonIconSize READ buttonIconSize CONSTANT)
    Q_PROPERTY(int textButtonIconSize READ textButtonIconSize CONSTANT)
    Q_PROPERTY(int spinnerSize READ spinnerSize CONSTANT)
    Q_PROPERTY(qreal spinnerStroke READ spinnerStroke CONSTANT)
    Q_PROPERTY(qreal smallSpinnerStroke READ smallSpinnerStroke CONSTANT)
    Q_PROPERTY(int iconButtonSize READ iconButtonSize CONSTANT)
    Q_PROPERTY(qreal iconButtonGlyphFactor READ iconButtonGlyphFactor CONSTANT)
    Q_PROPERTY(qreal iconButtonRadiusFactor READ iconButtonRadiusFactor CONSTANT)
    Q_PROPERTY(qreal cornerSmoothing READ cornerSmoothing CONSTANT)
    Q_PROPERTY(int tooltipOffset READ tooltipOffset CONSTANT)
    Q_PROPERTY(int pressGuardMs READ pressGuardMs CONSTANT)
    Q_PROPERTY(int pressScaleMs READ pressScaleMs CONSTANT)
    Q_PROPERTY(qreal pressedScale READ pressedScale CONSTANT)
    Q_PROPERTY(qreal hoverProgress READ hoverProgress CONSTANT)
    Q_PROPERTY(int hoverExitDelayMs READ hoverExitDelayMs CONSTANT)
    Q_PROPERTY(int surfaceAnimationMs READ surfaceAnimationMs CONSTANT)
    Q_PROPERTY(int disabledAlpha READ disabledAlpha CONSTANT)
    Q_PROPERTY(int pressedOverlayAlpha READ pressedOverlayAlpha CONSTANT)
    Q_PROPERTY(int hoverOverlayAlpha READ hoverOverlayAlpha CONSTANT)
    Q_PROPERTY(int errorIconSize READ errorIconSize CONSTANT)
    Q_PROPERTY(int errorEntranceMs READ errorEntranceMs CONSTANT)
    Q_PROPERTY(qreal errorEntranceScale READ errorEntranceScale CONSTANT)
    Q_PROPERTY(int errorCardSmall READ errorCardSmall CONSTANT)
    Q_PROPERTY(int errorCardMedium READ errorCardMedium CONSTANT)
    Q_PROPERTY(int errorCardLarge READ errorCardLarge CONSTANT)
    Q_PROPERTY(int notFoundCardWidth READ notFoundCardWidth CONSTANT)
    Q_PROPERTY(int notFoundIconSize READ notFoundIconSize CONSTANT)
    Q_PROPERTY(qreal notFoundDetailsOpacity READ notFoundDetailsOpacity CONSTANT)
    Q_PROPERTY(qreal dividerThickness READ dividerThickness CONSTANT)
    Q_PROPERTY(int dashedRadius READ dashedRadius CONSTANT)
    Q_PROPERTY(int dashLength READ dashLength CONSTANT)
    Q_PROPERTY(int dashGap READ dashGap CONSTANT)
    Q_PROPERTY(int pageBackgroundAlpha READ pageBackgroundAlpha CONSTANT)

public:
    using QObject::QObject;

    //! Horizontal (start and end) x vertical padding of a labelled button for a spacing
    //! step (0 compactXS, 1 compact, 2 normal, 3 spacious); text buttons are tighter.
    Q_INVOKABLE QSize buttonPadding(bool textButton, int spacing) const
    {
        static constexpr QSize kRaised[] = {{8, 4}, {12, 4}, {28, 16}, {36, 20}};
        static constexpr QSize kText[] = {{8, 4}, {8, 4}, {20, 12}, {28, 16}};
        const int i = spacing < 0 ? 0 : (spacing > 3 ? 3 : spacing);
        return textButton ? kText[i] : kRaised[i];
    }

    int controlMinWidth() const { return 32; } //!< narrowest a labelled button gets
    int buttonIconSize() const { return 20; } //!< glyph in raised and outlined buttons
    int textButtonIconSize() const { return 18; } //!< glyph in text buttons
    int spinnerSize() const { return 20; } //!< loading spinner of a labelled button
    qreal spinnerStroke() const { return 2; } //!< spinner ring width
    qreal smallSpinnerStroke() const { return 1.75; } //!< spinner ring width at glyph sizes up to 20
    int iconButtonSize() const { return 32; } //!< default side of an icon button
    qreal iconButtonGlyphFactor() const { return 0.5; } //!< glyph size relative to the icon button
    qreal iconButtonRadiusFactor() const { return 0.2; } //!< squircle radius relative to the icon button
    qreal cornerSmoothing() const { return 0.6; } //!< default smoothing of smooth corners
    int tooltipOffset() const { return 20; } //!< vertical offset of a tooltip from its control
    int pressGuardMs() const { return 500; } //!< presses closer than this to the last accepted one are ignored
    int pressScaleMs() const { return 100; } //!< press-in animation
    qreal pressedScale() const { return 0.97; } //!< scale of a pressed button
    qreal hoverProgress() const { return 0.3; } //!< press animation progress shown on hover
    int hoverExitDelayMs() const { return 120; } //!< hover wrapper exit delay
    int surfaceAnimationMs() const { return 200; } //!< colour and elevation changes of flat surfaces
    int disabledAlpha() const { return 153; } //!< alpha of disabled foregrounds and borders
    int pressedOverlayAlpha() const { return 26; } //!< overlay alpha while pressed
    int hoverOverlayAlpha() const { return 20; } //!< overlay alpha while hovered
    int errorIconSize() const { return 64; } //!< icon of the error view
    int errorEntranceMs() const { return 400; } //!< error view entrance
    qreal errorEntranceScale() const { return 0.9; } //!< error view starting scale
    int errorCardSmall() const { return 300; } //!< error card width, small
    int errorCardMedium() const { return 400; } //!< error card width, medium
    int errorCardLarge() const { return 600; } //!< error card width, large
    int notFoundCardWidth() const { return 420; } //!< page-not-found card width
    int notFoundIconSize() const { return 32; } //!< page-not-found icon
    qreal notFoundDetailsOpacity() const { return 0.7; } //!< details text opacity
    qreal dividerThickness() const { return 0.5; } //!< hairline thickness
    int dashedRadius() const { return 20; } //!< dashed outline corner radius
    int dashLength() const { return 5; } //!< dash length
    int dashGap() const { return 3; } //!< gap between dashes
    int pageBackgroundAlpha() const { return 200; } //!< alpha of the page background
};

} // namespace pellum::themes
