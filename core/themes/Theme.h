#pragma once

#include "core/themes/Spacing.h"
#include "core/themes/ThemeColors.h"
#include "core/themes/ThemeMetrics.h"
#include "core/themes/ThemeTypography.h"

#include <QtCore/QObject>
#include <QtCore/QVariantAnimation>

namespace pellum::themes {

//! \brief The design vocabulary every screen draws with: the current colours (cross-faded
//! over 200 ms, linearly, when the brightness changes), the text styles, the spacing scale,
//! radii, durations and the fixed swatches.
//!
//! The application owns one instance and hands it to QML as the `Theme` singleton.
class Theme : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(bool animated READ animated WRITE setAnimated NOTIFY animatedChanged)
    Q_PROPERTY(qreal transition READ transition NOTIFY transitionChanged)
    Q_PROPERTY(bool changing READ changing NOTIFY changingChanged)
    Q_PROPERTY(pellum::themes::ThemeColors* colors READ colors CONSTANT)
    Q_PROPERTY(pellum::themes::ThemeTypography* typography READ typography CONSTANT)
    Q_PROPERTY(pellum::themes::ThemeMetrics* metrics READ metrics CONSTANT)
    Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT)
    Q_PROPERTY(int spaceXS READ spaceXS CONSTANT)
    Q_PROPERTY(int spaceS READ spaceS CONSTANT)
    Q_PROPERTY(int spaceM READ spaceM CONSTANT)
    Q_PROPERTY(int spaceL READ spaceL CONSTANT)
    Q_PROPERTY(int spaceXL READ spaceXL CONSTANT)
    Q_PROPERTY(int spaceXXL READ spaceXXL CONSTANT)
    Q_PROPERTY(int radiusS READ radiusS CONSTANT)
    Q_PROPERTY(int radiusM READ radiusM CONSTANT)
    Q_PROPERTY(int radiusL READ radiusL CONSTANT)
    Q_PROPERTY(int radiusXXL READ radiusXXL CONSTANT)
    Q_PROPERTY(int themeFadeDuration READ themeFadeDuration CONSTANT)

public:
    enum Swatch { SwatchPrimary, SwatchError, SwatchSuccess, SwatchTeal, SwatchNeutral };
    Q_ENUM(Swatch)

    static constexpr int kFadeMs = 200;

    explicit Theme(QObject* parent = nullptr);

    bool dark() const { return m_dark; }
    //! Starts the cross-fade towards the other theme (or jumps when not animated).
    void setDark(bool dark);
    bool animated() const { return m_animated; }
    void setAnimated(bool animated);
    //! 0 = light, 1 = dark; in between during the cross-fade.
    qreal transition() const { return m_transition; }
    //! True while the colours move to the other brightness, from the change of `dark` to the
    //! end of the fade. A colour's own Behavior stays off meanwhile: it would start again at
    //! each step of the fade (or animate a jump on its own), and that colour would arrive up
    //! to its duration after the rest of the screen.
    bool changing() const { return m_changing; }

    ThemeColors* colors() const { return m_colors; }
    ThemeTypography* typography() const { return m_typography; }
    ThemeMetrics* metrics() const { return m_metrics; }
    QString iconFamily() const;

    int spaceXS() const { return spacing::kXS; }
    int spaceS() const { return spacing::kS; }
    int spaceM() const { return spacing::kM; }
    int spaceL() const { return spacing::kL; }
    int spaceXL() const { return spacing::kXL; }
    int spaceXXL() const { return spacing::kXXL; }
    int radiusS() const { return spacing::kRadiusS; }
    int radiusM() const { return spacing::kRadiusM; }
    int radiusL() const { return spacing::kRadiusL; }
    int radiusXXL() const { return spacing::kRadiusXXL; }
    int themeFadeDuration() const { return kFadeMs; }

    //! The swatch colour at \a tone, or the swatch's tone 50 when it has none there.
    Q_INVOKABLE QColor swatch(pellum::themes::Theme::Swatch name, int tone) const;
    //! Whether the platform palette reads as dark (Qt 6.4 has no colour-scheme query).
    Q_INVOKABLE bool systemPrefersDark() const;
    //! The same colour with alpha \a alpha (0..255); for tints and disabled looks.
    Q_INVOKABLE QColor withAlpha(const QColor& color, int alpha) const;

signals:
    void darkChanged();
    void animatedChanged();
    void transitionChanged();
    void changingChanged();

private:
    void applyTransition(qreal t);
    void setChanging(bool changing);

    bool m_dark = false;
    bool m_animated = true;
    bool m_changing = false;
    qreal m_transition = 0;
    ThemeColors* m_colors;
    ThemeTypography* m_typography;
    ThemeMetrics* m_metrics;
    QVariantAnimation m_fade;
};

} // namespace pellum::themes
