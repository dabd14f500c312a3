/*
 * Runs the light/dark switch: setDark starts a linear fade, and each step goes through
 * applyTransition into ThemeColors::mix. The stored transition value records where the fade
 * stands, so a reversal can start from it. The changing flag brackets the whole move.
 */
#include "core/themes/Theme.h"

#include "core/themes/FontLoader.h"
#include "core/themes/Swatches.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace pellum::themes {

Theme::Theme(QObject* parent)
    : QObject(parent)
    , m_colors(new ThemeColors(this))
    , m_typography(new ThemeTypography(this))
    , m_metrics(new ThemeMetrics(this))
{
    m_fade.setDuration(kFadeMs);
    m_fade.setEasingCurve(QEasingCurve::Linear);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { applyTransition(v.toReal()); });
    connect(&m_fade, &QVariantAnimation::finished, this, [this] { setChanging(false); });
}

void Theme::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    // Before any colour moves (some follow `dark` itself), so that the colours' own
    // Behaviors are off by then.
    setChanging(true);
    m_dark = dark;
    emit darkChanged();
    m_fade.stop();
    const qreal target = dark ? 1.0 : 0.0;
    if (!m_animated) {
        applyTransition(target);
        setChanging(false);
        return;
    }
    // A reversal half-way runs back from where the fade stands, over the remaining share.
    m_fade.setStartValue(m_transition);
    m_fade.setEndValue(target);
    // A fade reversed at 0.25 takes 50 ms to return to 0; the floor of 1 covers a target that is
    // already reached.
    m_fade.setDuration(std::max(1, int(kFadeMs * std::abs(target - m_transition))));
    m_fade.start();
}

void Theme::setAnimated(bool animated)
{
    if (animated == m_animated)
        return;
    m_animated = animated;
    if (!animated && m_fade.state() == QAbstractAnimation::Running) {
        // stop() does not emit finished, so the end colours and the changing flag are set here.
        m_fade.stop();
        applyTransition(m_dark ? 1.0 : 0.0);
        setChanging(false);
    }
    emit animatedChanged();
}

void Theme::setChanging(bool changing)
{
    if (changing == m_changing)
        return;
    m_changing = changing;
    emit changingChanged();
}

void Theme::applyTransition(qreal t)
{
    if (t == m_transition)
        return;
    // Stored before mix, whose changed signal may lead listeners to read transition().
    m_transition = t;
    m_colors->mix(t);
    emit transitionChanged();
}

QString Theme::iconFamily() const { return FontLoader::iconFamily(); }

QColor Theme::swatch(Swatch name, int tone) const
{
    // The cast goes by position, so Theme::Swatch and Swatches::Name must list the swatches in the
    // same order.
    return QColor::fromRgba(Swatches::shade(Swatches::Name(name), tone));
}

bool Theme::systemPrefersDark() const
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QColor Theme::withAlpha(const QColor& color, int alpha) const
{
    QColor copy = color;
    copy.setAlpha(std::clamp(alpha, 0, 255));
    return copy;
}

} // namespace pellum::themes
