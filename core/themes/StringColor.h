#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

namespace pellum::themes {

//! \brief The stable pastel colour of a name, with a readable text colour for it.
//!
//! The same text always gives the same colour, so a person or room keeps its colour
//! everywhere it is drawn. Different texts may share a colour.
class StringColor
{
public:
    explicit StringColor(QString text);

    const QString& text() const { return m_text; }
    QColor color() const { return m_color; }
    //! Near-black on light colours (relative luminance above 0.5), else white.
    QColor fg() const;

    //! WCAG 2 relative luminance of an sRGB colour.
    static double relativeLuminance(const QColor& color);

private:
    QString m_text;
    QColor m_color;
};

} // namespace pellum::themes
