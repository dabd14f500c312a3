/*
 * Recomputes the whole set of current colours for one transition value and announces it with a
 * single signal. Theme calls mix at each step of its fade; mix reads the data of both
 * brightnesses, blends it role by role into the fields and emits changed last. The name and index
 * lookups go to the accents that the latest mix left behind, so they belong to the same transition
 * value as the plain colour getters.
 */
#include "core/themes/ThemeColors.h"

#include "core/themes/ThemeData.h"

namespace pellum::themes {

ThemeColors::ThemeColors(QObject* parent)
    : QObject(parent)
{
    // Fills the fields with the light end, matching Theme's initial transition of 0.
    // Theme::applyTransition skips a value equal to the stored one, so it would not send this
    // first 0.0 itself, and the plain colours would stay invalid until a switch to dark. The
    // signal emitted here has no listener yet.
    mix(0.0);
}

// Blends afresh from the light and dark data rather than from the fields, so the result depends on
// t alone and rounding does not build up over a fade. In a full fade from light, t is 0.25 after
// 50 of the 200 ms. A repeated t is not filtered here: the call recomputes and emits again.
void ThemeColors::mix(double t)
{
    const ColorScheme& light = ThemeData::light().scheme;
    const ColorScheme& dark = ThemeData::dark().scheme;
    const ExtraColors& lightExtra = ExtraColors::forBrightness(false);
    const ExtraColors& darkExtra = ExtraColors::forBrightness(true);
    // fromRgba keeps the alpha byte, which the QColor(QRgb) constructor would ignore. Both
    // arguments must name the same role: a crossed pair would look right in one theme and turn
    // into another role's colour in the other.
    m_primary = lerpColor(QColor::fromRgba(light.primary), QColor::fromRgba(dark.primary), t);
    m_onPrimary = lerpColor(QColor::fromRgba(light.onPrimary), QColor::fromRgba(dark.onPrimary), t);
    m_primaryContainer = lerpColor(QColor::fromRgba(light.primaryContainer), QColor::fromRgba(dark.primaryContainer), t);
    m_onPrimaryContainer = lerpColor(QColor::fromRgba(light.onPrimaryContainer), QColor::fromRgba(dark.onPrimaryContainer), t);
    m_inversePrimary = lerpColor(QColor::fromRgba(light.inversePrimary), QColor::fromRgba(dark.inversePrimary), t);
    m_secondary = lerpColor(QColor::fromRgba(light.secondary), QColor::fromRgba(dark.secondary), t);
    m_onSecondary = lerpColor(QColor::fromRgba(light.onSecondary), QColor::fromRgba(dark.onSecondary), t);
    m_secondaryContainer = lerpColor(QColor::fromRgba(light.secondaryContainer), QColor::fromRgba(dark.secondaryContainer), t);
    m_onSecondaryContainer = lerpColor(QColor::fromRgba(light.onSecondaryContainer), QColor::fromRgba(dark.onSecondaryContainer), t);
    m_tertiary = lerpColor(QColor::fromRgba(light.tertiary), QColor::fromRgba(dark.tertiary), t);
    m_onTertiary = lerpColor(QColor::fromRgba(light.onTertiary), QColor::fromRgba(dark.onTertiary), t);
    m_tertiaryContainer = lerpColor(QColor::fromRgba(light.tertiaryContainer), QColor::fromRgba(dark.tertiaryContainer), t);
    m_onTertiaryContainer = lerpColor(QColor::fromRgba(light.onTertiaryContainer), QColor::fromRgba(dark.onTertiaryContainer), t);
    m_error = lerpColor(QColor::fromRgba(light.error), QColor::fromRgba(dark.error), t);
    m_onError = lerpColor(QColor::fromRgba(light.onError), QColor::fromRgba(dark.onError), t);
    m_errorContainer = lerpColor(QColor::fromRgba(light.errorContainer), QColor::fromRgba(dark.errorContainer), t);
    m_onErrorContainer = lerpColor(QColor::fromRgba(light.onErrorContainer), QColor::fromRgba(dark.onErrorContainer), t);
    m_background = lerpColor(QColor::fromRgba(light.background), QColor::fromRgba(dark.background), t);
    m_onBackground = lerpColor(QColor::fromRgba(light.onBackground), QColor::fromRgba(dark.onBackground), t);
    m_surface = lerpColor(QColor::fromRgba(light.surface), QColor::fromRgba(dark.surface), t);
    m_onSurface = lerpColor(QColor::fromRgba(light.onSurface), QColor::fromRgba(dark.onSurface), t);
    m_surfaceVariant = lerpColor(QColor::fromRgba(light.surfaceVariant), QColor::fromRgba(dark.surfaceVariant), t);
    m_onSurfaceVariant = lerpColor(QColor::fromRgba(light.onSurfaceVariant), QColor::fromRgba(dark.onSurfaceVariant), t);
    m_surfaceDim = lerpColor(QColor::fromRgba(light.surfaceDim), QColor::fromRgba(dark.surfaceDim), t);
    m_surfaceBright = lerpColor(QColor::fromRgba(light.surfaceBright), QColor::fromRgba(dark.surfaceBright), t);
    m_surfaceContainerLowest = lerpColor(QColor::fromRgba(light.surfaceContainerLowest), QColor::fromRgba(dark.surfaceContainerLowest), t);
    m_surfaceContainerLow = lerpColor(QColor::fromRgba(light.surfaceContainerLow), QColor::fromRgba(dark.surfaceContainerLow), t);
    m_surfaceContainer = lerpColor(QColor::fromRgba(light.surfaceContainer), QColor::fromRgba(dark.surfaceContainer), t);
    m_surfaceContainerHigh = lerpColor(QColor::fromRgba(light.surfaceContainerHigh), QColor::fromRgba(dark.surfaceContainerHigh), t);
    m_surfaceContainerHighest = lerpColor(QColor::fromRgba(light.surfaceContainerHighest), QColor::fromRgba(dark.surfaceContainerHighest), t);
    m_inverseSurface = lerpColor(QColor::fromRgba(light.inverseSurface), QColor::fromRgba(dark.inverseSurface), t);
    m_onInverseSurface = lerpColor(QColor::fromRgba(light.onInverseSurface), QColor::fromRgba(dark.onInverseSurface), t);
    m_outline = lerpColor(QColor::fromRgba(light.outline), QColor::fromRgba(dark.outline), t);
    m_outlineVariant = lerpColor(QColor::fromRgba(light.outlineVariant), QColor::fromRgba(dark.outlineVariant), t);
    m_shadow = lerpColor(QColor::fromRgba(light.shadow), QColor::fromRgba(dark.shadow), t);
    m_scrim = lerpColor(QColor::fromRgba(light.scrim), QColor::fromRgba(dark.scrim), t);
    m_surfaceTint = lerpColor(QColor::fromRgba(light.surfaceTint), QColor::fromRgba(dark.surfaceTint), t);
    m_primaryFixed = lerpColor(QColor::fromRgba(light.primaryFixed), QColor::fromRgba(dark.primaryFixed), t);
    m_primaryFixedDim = lerpColor(QColor::fromRgba(light.primaryFixedDim), QColor::fromRgba(dark.primaryFixedDim), t);
    m_onPrimaryFixed = lerpColor(QColor::fromRgba(light.onPrimaryFixed), QColor::fromRgba(dark.onPrimaryFixed), t);
    m_onPrimaryFixedVariant = lerpColor(QColor::fromRgba(light.onPrimaryFixedVariant), QColor::fromRgba(dark.onPrimaryFixedVariant), t);
    m_secondaryFixed = lerpColor(QColor::fromRgba(light.secondaryFixed), QColor::fromRgba(dark.secondaryFixed), t);
    m_secondaryFixedDim = lerpColor(QColor::fromRgba(light.secondaryFixedDim), QColor::fromRgba(dark.secondaryFixedDim), t);
    m_onSecondaryFixed = lerpColor(QColor::fromRgba(light.onSecondaryFixed), QColor::fromRgba(dark.onSecondaryFixed), t);
    m_onSecondaryFixedVariant = lerpColor(QColor::fromRgba(light.onSecondaryFixedVariant), QColor::fromRgba(dark.onSecondaryFixedVariant), t);
    m_tertiaryFixed = lerpColor(QColor::fromRgba(light.tertiaryFixed), QColor::fromRgba(dark.tertiaryFixed), t);
    m_tertiaryFixedDim = lerpColor(QColor::fromRgba(light.tertiaryFixedDim), QColor::fromRgba(dark.tertiaryFixedDim), t);
    m_onTertiaryFixed = lerpColor(QColor::fromRgba(light.onTertiaryFixed), QColor::fromRgba(dark.onTertiaryFixed), t);
    m_onTertiaryFixedVariant = lerpColor(QColor::fromRgba(light.onTertiaryFixedVariant), QColor::fromRgba(dark.onTertiaryFixedVariant), t);
    // The extra roles are chosen by a brightness flag instead of coming from the scheme, but they
    // use the same t and so move in step with it.
    m_success = lerpColor(QColor::fromRgba(lightExtra.success), QColor::fromRgba(darkExtra.success), t);
    m_successContainer = lerpColor(QColor::fromRgba(lightExtra.successContainer), QColor::fromRgba(darkExtra.successContainer), t);
    m_onSuccessContainer = lerpColor(QColor::fromRgba(lightExtra.onSuccessContainer), QColor::fromRgba(darkExtra.onSuccessContainer), t);
    m_warning = lerpColor(QColor::fromRgba(lightExtra.warning), QColor::fromRgba(darkExtra.warning), t);
    m_onWarning = lerpColor(QColor::fromRgba(lightExtra.onWarning), QColor::fromRgba(darkExtra.onWarning), t);
    m_warningContainer = lerpColor(QColor::fromRgba(lightExtra.warningContainer), QColor::fromRgba(darkExtra.warningContainer), t);
    m_onWarningContainer = lerpColor(QColor::fromRgba(lightExtra.onWarningContainer), QColor::fromRgba(darkExtra.onWarningContainer), t);
    // The page background sits beside the scheme in the theme data, so it is a separate colour
    // from the background role above.
    m_pageBackground = lerpColor(QColor::fromRgba(ThemeData::light().pageBackground),
                                 QColor::fromRgba(ThemeData::dark().pageBackground), t);
    // Assigned in place, so a reference obtained earlier from accents() shows the new blend.
    m_accents = AccentColors::light().lerp(AccentColors::dark(), t);
    // Emitted after the last assignment, so a binding that reads several colours in response gets
    // them all from the same t.
    emit changed();
}

// The role is copied into the variant, so a result kept during a fade holds the colours of that
// moment. An empty QVariant is what QML sees as undefined.
QVariant ThemeColors::roleByName(const QString& name) const
{
    const auto role = m_accents.roleByName(name);
    return role ? QVariant::fromValue(*role) : QVariant();
}

AccentColorRole ThemeColors::roleAt(int index) const { return m_accents.roleAt(index); }

QString ThemeColors::nameOf(const QColor& color) const
{
    // A default-constructed QColor is invalid and is passed on as no colour at all, while a fully
    // transparent one is still valid and is looked up as a colour.
    return m_accents.nameOf(color.isValid() ? std::optional<QColor>(color) : std::nullopt).value_or(QString());
}

} // namespace pellum::themes
