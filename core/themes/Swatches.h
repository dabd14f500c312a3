#pragma once

#include <QtGui/QRgb>

#include <map>

namespace pellum::themes {

//! \brief A fixed tonal swatch: colours by tone 0..100; its main colour is tone 50.
class Swatch
{
public:
    explicit Swatch(std::map<int, QRgb> shades)
        : m_shades(std::move(shades))
    {
    }

    QRgb main() const { return m_shades.at(50); }
    //! The colour at \a tone, or the main colour when the swatch has no such tone.
    QRgb shade(int tone) const;

private:
    std::map<int, QRgb> m_shades;
};

//! \brief The five brightness-independent swatches of the error and not-found views.
class Swatches
{
public:
    enum class Name { Primary, Error, Success, Teal, Neutral };
    static const Swatch& get(Name name);
    static QRgb shade(Name name, int tone) { return get(name).shade(tone); }
};

} // namespace pellum::themes
