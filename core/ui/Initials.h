#pragma once

#include <QtCore/QString>

namespace pellum::ui {

//! \brief The letters an avatar shows when it has no picture.
class Initials
{
public:
    Initials() = delete;

    //! "AO" for "Ann-Marie O'Neil", "MA" for "madonna", the first user-perceived character
    //! for a name without ASCII letters or digits, "?" for a blank name.
    static QString of(const QString& name);

    //! The first \a count user-perceived characters (grapheme clusters) of \a text.
    static QString leadingGraphemes(const QString& text, int count);
};

} // namespace pellum::ui
