#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QFont>

namespace pellum::themes {

//! \brief A text style: the font plus the fixed line height Text items must use
//! (lineHeightMode FixedHeight), because a proportional line height would multiply the
//! font's own leading.
struct TextStyle
{
    Q_GADGET
    Q_PROPERTY(QFont font MEMBER font)
    Q_PROPERTY(qreal lineHeight MEMBER lineHeight)
    Q_PROPERTY(qreal pixelSize READ pixelSize)
    Q_PROPERTY(int weight READ weight)
    Q_PROPERTY(qreal letterSpacing READ letterSpacing)
    Q_PROPERTY(QString family READ family)

public:
    QFont font;
    qreal lineHeight = 0;
    //! The designed spacing; QFont keeps it only to 1/64 px.
    qreal spacing = 0;

    qreal pixelSize() const { return font.pixelSize(); }
    int weight() const { return int(font.weight()); }
    qreal letterSpacing() const { return spacing; }
    QString family() const { return font.family(); }

    //! \a letterSpacing < 0 keeps the inherited spacing; \a lineHeightFactor 0 keeps the
    //! font's natural line height.
    static TextStyle make(const QString& family, int pixelSize, int weight, qreal letterSpacing, qreal lineHeightFactor);
    TextStyle withWeight(int weight) const;
};

//! \brief The named styles: the product's own Inter styles, and the standard type scale in
//! the system font with its emphasized variants.
class Typography
{
public:
    static inline const QString kFamily = QStringLiteral("Inter");
    static constexpr qreal kLineHeight = 1.5;

    static TextStyle headlineLarge();
    static TextStyle headlineSmall();
    static TextStyle titleLarge();
    static TextStyle titleLargeEmphasized();
    static TextStyle titleMedium();
    static TextStyle titleMediumEmphasized();
    static TextStyle bodyLarge();
    static TextStyle bodyMedium();
    static TextStyle bodyMediumEmphasized();
    static TextStyle bodySmall();
    static TextStyle labelMedium();
    static TextStyle labelSmall();
    static TextStyle labelXSmall();

    //! The standard scale in the system font, as (size, line height, weight, spacing).
    static TextStyle standard(const QString& name);
    //! The standard style \a name with the emphasized weight of its variant.
    static TextStyle emphasized(const QString& name);
};

} // namespace pellum::themes
