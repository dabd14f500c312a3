/*
 * Publishes the blended colours to QML and C++ as read-only properties that share one change
 * signal. Values enter only through mix, which rewrites the fields and emits; the getters just
 * hand out what it stored, and the accent getters pick their role from the blended set by
 * position. A plain role therefore lives in four places that must agree: the property line, the
 * getter, the field and its line in mix. An accent needs no field of its own, only a property and
 * a getter with the right index.
 */
#pragma once

// The property list is long by nature: one notifying property per colour role, so that QML
// bindings re-evaluate during the light/dark cross-fade.

#include "core/themes/AccentColors.h"
#include "core/themes/ColorScheme.h"
#include "core/themes/ExtraColors.h"

#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtGui/QColor>

namespace pellum::themes {

//! \brief The colours currently in force: every scheme role, the extra roles, the page
//! background and the accents, mixed between the light and dark themes by the theme's
//! transition value.
class ThemeColors : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY changed)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY changed)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor onError READ onError NOTIFY changed)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY changed)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor onBackground READ onBackground NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor surfaceDim READ surfaceDim NOTIFY changed)
    Q_PROPERTY(QColor surfaceBright READ surfaceBright NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
    Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
    Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY changed)
    Q_PROPERTY(QColor primaryFixed READ primaryFixed NOTIFY changed)
    Q_PROPERTY(QColor primaryFixedDim READ primaryFixedDim NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryFixed READ onPrimaryFixed NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryFixedVariant READ onPrimaryFixedVariant NOTIFY changed)
    Q_PROPERTY(QColor secondaryFixed READ secondaryFixed NOTIFY changed)
    Q_PROPERTY(QColor secondaryFixedDim READ secondaryFixedDim NOTIFY changed)
    Q_PROPERTY(QColor onSecondaryFixed READ onSecondaryFixed NOTIFY changed)
    Q_PROPERTY(QColor onSecondaryFixedVariant READ onSecondaryFixedVariant NOTIFY changed)
    Q_PROPERTY(QColor tertiaryFixed READ tertiaryFixed NOTIFY changed)
    Q_PROPERTY(QColor tertiaryFixedDim READ tertiaryFixedDim NOTIFY changed)
    Q_PROPERTY(QColor onTertiaryFixed READ onTertiaryFixed NOTIFY changed)
    Q_PROPERTY(QColor onTertiaryFixedVariant READ onTertiaryFixedVariant NOTIFY changed)
    Q_PROPERTY(QColor success READ success NOTIFY changed)
    Q_PROPERTY(QColor successContainer READ successContainer NOTIFY changed)
    Q_PROPERTY(QColor onSuccessContainer READ onSuccessContainer NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    Q_PROPERTY(QColor onWarning READ onWarning NOTIFY changed)
    Q_PROPERTY(QColor warningContainer READ warningContainer NOTIFY changed)
    Q_PROPERTY(QColor onWarningContainer READ onWarningContainer NOTIFY changed)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY changed)
    Q_PROPERTY(pellum::themes::AccentColorRole red READ red NOTIFY changed)
    Q_PROPERTY(pellum::themes::AccentColorRole orange READ orange NOTIFY changed)
    Q_PROPERTY(pellum::themes::AccentColorRole amber READ amber NOTIFY changed)
    Q_PROPERTY(pellum::themes::AccentColorRole yellow READ yellow NOTIFY changed)
    Q_PROPERTY(pellum::themes::AccentColorRole lime READ lime NOTIFY changed)
    Q_PROPERTY(pellum::themes::AccentColorRole emerald READ emerald NOTIFY changed)
    Q_PROPERTY(pellum::themes::AccentColorRole teal READ teal NOTIFY changed)
    Q_PROPERTY(pellum::themes::AccentColorRole cyan READ cyan NOTIFY changed)
    Q_PROPERTY(pellum::themes::AccentColorRole blue READ blue NOTIFY changed)
    Q_PROPERTY(pellum::themes::AccentColorRole magenta READ magenta NOTIFY changed)
    Q_PROPERTY(pellum::themes::AccentColorRole pink READ pink NOTIFY changed)
    Q_PROPERTY(pellum::themes::AccentColorRole charcoal READ charcoal NOTIFY changed)
    Q_PROPERTY(pellum::themes::AccentColorRole chatPrimary READ chatPrimary NOTIFY changed)

public:
    // Leaves the object ready to read, with the light colours in place, so a caller need not run
    // mix first. Theme passes itself as the parent and thereby has Qt delete this object along
    // with it; an object created without a parent belongs to whoever created it.
    explicit ThemeColors(QObject* parent = nullptr);

    // The getters return copies, so a colour kept by C++ code does not follow the fade and has to
    // be read again after changed. A value read half-way belongs to neither theme: Theme::dark,
    // which flips at the start of the fade, tells which brightness is wanted, and comparing
    // colours does not.
    QColor primary() const { return m_primary; }
    // QML takes a name made of "on" and a capital letter for a signal handler when it stands on
    // the left of a binding. Reading such a property in an expression works as usual, and that is
    // the use these have, as none of the properties has a WRITE function.
    QColor onPrimary() const { return m_onPrimary; }
    QColor primaryContainer() const { return m_primaryContainer; }
    QColor onPrimaryContainer() const { return m_onPrimaryContainer; }
    QColor inversePrimary() const { return m_inversePrimary; }
    QColor secondary() const { return m_secondary; }
    QColor onSecondary() const { return m_onSecondary; }
    QColor secondaryContainer() const { return m_secondaryContainer; }
    QColor onSecondaryContainer() const { return m_onSecondaryContainer; }
    QColor tertiary() const { return m_tertiary; }
    QColor onTertiary() const { return m_onTertiary; }
    QColor tertiaryContainer() const { return m_tertiaryContainer; }
    QColor onTertiaryContainer() const { return m_onTertiaryContainer; }
    QColor error() const { return m_error; }
    QColor onError() const { return m_onError; }
    QColor errorContainer() const { return m_errorContainer; }
    QColor onErrorContainer() const { return m_onErrorContainer; }
    // Comes from the colour scheme and is distinct from pageBackground further down, which the
    // theme data holds separately. The two may differ, so one cannot stand in for the other.
    QColor background() const { return m_background; }
    QColor onBackground() const { return m_onBackground; }
    QColor surface() const { return m_surface; }
    QColor onSurface() const { return m_onSurface; }
    QColor surfaceVariant() const { return m_surfaceVariant; }
    QColor onSurfaceVariant() const { return m_onSurfaceVariant; }
    QColor surfaceDim() const { return m_surfaceDim; }
    QColor surfaceBright() const { return m_surfaceBright; }
    QColor surfaceContainerLowest() const { return m_surfaceContainerLowest; }
    QColor surfaceContainerLow() const { return m_surfaceContainerLow; }
    QColor surfaceContainer() const { return m_surfaceContainer; }
    QColor surfaceContainerHigh() const { return m_surfaceContainerHigh; }
    QColor surfaceContainerHighest() const { return m_surfaceContainerHighest; }
    QColor inverseSurface() const { return m_inverseSurface; }
    QColor onInverseSurface() const { return m_onInverseSurface; }
    QColor outline() const { return m_outline; }
    QColor outlineVariant() const { return m_outlineVariant; }
    QColor shadow() const { return m_shadow; }
    QColor scrim() const { return m_scrim; }
    QColor surfaceTint() const { return m_surfaceTint; }
    QColor primaryFixed() const { return m_primaryFixed; }
    QColor primaryFixedDim() const { return m_primaryFixedDim; }
    QColor onPrimaryFixed() const { return m_onPrimaryFixed; }
    QColor onPrimaryFixedVariant() const { return m_onPrimaryFixedVariant; }
    QColor secondaryFixed() const { return m_secondaryFixed; }
    QColor secondaryFixedDim() const { return m_secondaryFixedDim; }
    QColor onSecondaryFixed() const { return m_onSecondaryFixed; }
    QColor onSecondaryFixedVariant() const { return m_onSecondaryFixedVariant; }
    QColor tertiaryFixed() const { return m_tertiaryFixed; }
    QColor tertiaryFixedDim() const { return m_tertiaryFixedDim; }
    QColor onTertiaryFixed() const { return m_onTertiaryFixed; }
    QColor onTertiaryFixedVariant() const { return m_onTertiaryFixedVariant; }
    // From here to onWarningContainer the values come from ExtraColors rather than the scheme. A
    // new role of this kind has to be added to ExtraColors for both brightnesses, since mix reads
    // a light and a dark value for it.
    QColor success() const { return m_success; }
    QColor successContainer() const { return m_successContainer; }
    QColor onSuccessContainer() const { return m_onSuccessContainer; }
    QColor warning() const { return m_warning; }
    QColor onWarning() const { return m_onWarning; }
    QColor warningContainer() const { return m_warningContainer; }
    QColor onWarningContainer() const { return m_onWarningContainer; }
    QColor pageBackground() const { return m_pageBackground; }
    // The accent getters tie a name to a fixed position in AccentColors::roles(): red is 0, blue
    // is 8. That order is a contract between the two classes. Inserting a role in the middle of
    // the list would still compile, but every later getter would return its neighbour's colours;
    // adding one at the end leaves the existing indices as they are.
    AccentColorRole red() const { return m_accents.roles()[0]; }
    AccentColorRole orange() const { return m_accents.roles()[1]; }
    AccentColorRole amber() const { return m_accents.roles()[2]; }
    AccentColorRole yellow() const { return m_accents.roles()[3]; }
    AccentColorRole lime() const { return m_accents.roles()[4]; }
    AccentColorRole emerald() const { return m_accents.roles()[5]; }
    AccentColorRole teal() const { return m_accents.roles()[6]; }
    AccentColorRole cyan() const { return m_accents.roles()[7]; }
    AccentColorRole blue() const { return m_accents.roles()[8]; }
    AccentColorRole magenta() const { return m_accents.roles()[9]; }
    AccentColorRole pink() const { return m_accents.roles()[10]; }
    AccentColorRole charcoal() const { return m_accents.roles()[11]; }
    // The highest index used here, so roles() must hold at least 13 entries.
    AccentColorRole chatPrimary() const { return m_accents.roles()[12]; }

    // For C++ callers, as it is neither a property nor invokable. The reference points into this
    // object: it must not outlive it, and its contents change with each mix. Copy the set to keep
    // the colours of one moment, for instance across an event loop turn during a fade.
    const AccentColors& accents() const { return m_accents; }

    //! The accent role of an option name, or undefined when the name is not one.
    Q_INVOKABLE QVariant roleByName(const QString& name) const;
    // Hands the index on as it is, without a range check of its own. Like the other invokable
    // lookups it has no notify signal, so a QML binding that does nothing but call it is not
    // evaluated again as the colours fade; the binding must also read one of the properties here
    // to follow along. The return type carries its namespace so that the name moc records is the
    // full one.
    Q_INVOKABLE pellum::themes::AccentColorRole roleAt(int index) const;
    //! The option name of an accent colour, or an empty text when none matches.
    Q_INVOKABLE QString nameOf(const QColor& color) const;

    //! Mixes the two themes: 0 is light, 1 is dark.
    void mix(double t);

signals:
    // One signal serves all the properties, sent once per mix and not once per colour. Each fade
    // step thus re-evaluates the QML bindings that read any property here, even where that colour
    // is the same in both themes. It carries no value, so listeners read the getters again. A slot
    // that calls mix directly would emit it again from within.
    void changed();

private:
    // The plain colours have no initial value here and start as invalid QColors; the constructor's
    // call to mix fills them before anyone outside can read them. A field added without a line in
    // mix would stay invalid for good, since no other method writes these.
    QColor m_primary;
    QColor m_onPrimary;
    QColor m_primaryContainer;
    QColor m_onPrimaryContainer;
    QColor m_inversePrimary;
    QColor m_secondary;
    QColor m_onSecondary;
    QColor m_secondaryContainer;
    QColor m_onSecondaryContainer;
    QColor m_tertiary;
    QColor m_onTertiary;
    QColor m_tertiaryContainer;
    QColor m_onTertiaryContainer;
    QColor m_error;
    QColor m_onError;
    QColor m_errorContainer;
    QColor m_onErrorContainer;
    QColor m_background;
    QColor m_onBackground;
    QColor m_surface;
    QColor m_onSurface;
    QColor m_surfaceVariant;
    QColor m_onSurfaceVariant;
    QColor m_surfaceDim;
    QColor m_surfaceBright;
    QColor m_surfaceContainerLowest;
    QColor m_surfaceContainerLow;
    QColor m_surfaceContainer;
    QColor m_surfaceContainerHigh;
    QColor m_surfaceContainerHighest;
    QColor m_inverseSurface;
    QColor m_onInverseSurface;
    QColor m_outline;
    QColor m_outlineVariant;
    QColor m_shadow;
    QColor m_scrim;
    QColor m_surfaceTint;
    QColor m_primaryFixed;
    QColor m_primaryFixedDim;
    QColor m_onPrimaryFixed;
    QColor m_onPrimaryFixedVariant;
    QColor m_secondaryFixed;
    QColor m_secondaryFixedDim;
    QColor m_onSecondaryFixed;
    QColor m_onSecondaryFixedVariant;
    QColor m_tertiaryFixed;
    QColor m_tertiaryFixedDim;
    QColor m_onTertiaryFixed;
    QColor m_onTertiaryFixedVariant;
    QColor m_success;
    QColor m_successContainer;
    QColor m_onSuccessContainer;
    QColor m_warning;
    QColor m_onWarning;
    QColor m_warningContainer;
    QColor m_onWarningContainer;
    // Kept apart from m_background because mix fills it from a different member of the theme data.
    QColor m_pageBackground;
    // Starts as the light set, but the constructor's mix replaces it at once with the blend at 0.
    // From then on it always holds the accents for the same transition value as the colours above,
    // which is why roleByName, roleAt and nameOf consult it and not the light or dark set.
    AccentColors m_accents = AccentColors::light();
};

} // namespace pellum::themes
