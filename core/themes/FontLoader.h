#pragma once

#include <QtCore/QStringList>

namespace pellum::themes {

//! \brief Registers the product's typefaces (Inter, Comfortaa and the Material Icons glyph
//! font) with the application from the system font folders.
//!
//! A missing file is logged once as a warning and skipped: text then falls back to the
//! platform's default font, and icon glyphs show as their ligature names, so the program
//! stays usable without the font packages.
class FontLoader
{
public:
    struct Result
    {
        QStringList loaded;  //!< families registered
        QStringList missing; //!< files not found or not loadable
    };

    //! Safe to call more than once; later calls do nothing and return the first result.
    static Result loadApplicationFonts();
    static QStringList fontFiles();
    static QString iconFamily() { return QStringLiteral("Material Icons"); }
};

} // namespace pellum::themes
