/*
 * Gives QML read-only access to the text styles by forwarding each read to Typography, which
 * builds a fresh TextStyle for the caller. The object holds no state of its own. The fixed styles
 * are CONSTANT properties, so bindings get no change signal and the values must stay the same
 * while the program runs. The scale in the system font is reached through two invokable methods
 * that take the style name as a string.
 */
#pragma once

#include "core/themes/Typography.h"

#include <QtCore/QObject>

namespace pellum::themes {

//! \brief The text styles as QML reads them: the product's Inter styles as properties, the
//! standard scale and its emphasized variants by name.
class ThemeTypography : public QObject
{
    Q_OBJECT
    Q_PROPERTY(pellum::themes::TextStyle headlineLarge READ headlineLarge CONSTANT)
    Q_PROPERTY(pellum::themes::TextStyle headlineSmall READ headlineSmall CONSTANT)
    Q_PROPERTY(pellum::themes::TextStyle titleLarge READ titleLarge CONSTANT)
    Q_PROPERTY(pellum::themes::TextStyle titleLargeEmphasized READ titleLargeEmphasized CONSTANT)
    Q_PROPERTY(pellum::themes::TextStyle titleMedium READ titleMedium CONSTANT)
    Q_PROPERTY(pellum::themes::TextStyle titleMediumEmphasized READ titleMediumEmphasized CONSTANT)
    Q_PROPERTY(pellum::themes::TextStyle bodyLarge READ bodyLarge CONSTANT)
    Q_PROPERTY(pellum::themes::TextStyle bodyMedium READ bodyMedium CONSTANT)
    Q_PROPERTY(pellum::themes::TextStyle bodyMediumEmphasized READ bodyMediumEmphasized CONSTANT)
    Q_PROPERTY(pellum::themes::TextStyle bodySmall READ bodySmall CONSTANT)
    Q_PROPERTY(pellum::themes::TextStyle labelMedium READ labelMedium CONSTANT)
    Q_PROPERTY(pellum::themes::TextStyle labelSmall READ labelSmall CONSTANT)
    Q_PROPERTY(pellum::themes::TextStyle labelXSmall READ labelXSmall CONSTANT)

public:
    using QObject::QObject;

    // A property and a scale entry of the same name are different styles: titleLarge here is Inter
    // 22 px at weight 500 with a 33 px line, while standard("titleLarge") is the system font at
    // weight 400 with a 28 px line.
    TextStyle headlineLarge() const { return Typography::headlineLarge(); }
    TextStyle headlineSmall() const { return Typography::headlineSmall(); }
    TextStyle titleLarge() const { return Typography::titleLarge(); }
    TextStyle titleLargeEmphasized() const { return Typography::titleLargeEmphasized(); }
    TextStyle titleMedium() const { return Typography::titleMedium(); }
    TextStyle titleMediumEmphasized() const { return Typography::titleMediumEmphasized(); }
    TextStyle bodyLarge() const { return Typography::bodyLarge(); }
    TextStyle bodyMedium() const { return Typography::bodyMedium(); }
    TextStyle bodyMediumEmphasized() const { return Typography::bodyMediumEmphasized(); }
    TextStyle bodySmall() const { return Typography::bodySmall(); }
    TextStyle labelMedium() const { return Typography::labelMedium(); }
    TextStyle labelSmall() const { return Typography::labelSmall(); }
    TextStyle labelXSmall() const { return Typography::labelXSmall(); }

    //! A style of the standard scale ("labelMedium", "titleLarge", ...) in the system font.
    Q_INVOKABLE pellum::themes::TextStyle standard(const QString& name) const { return Typography::standard(name); }
    // Same names as standard(). An unknown name does not fail: it yields the bodyMedium row at
    // weight 500.
    Q_INVOKABLE pellum::themes::TextStyle emphasized(const QString& name) const { return Typography::emphasized(name); }
};

} // namespace pellum::themes
