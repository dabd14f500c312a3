#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <array>
#include <optional>

namespace pellum::utils {

//! \brief The five window-width classes screens adapt to. A width belongs to the largest
//! class whose minimum it reaches.
class ScreenSize
{
    Q_GADGET

public:
    enum Value { Xs, Sm, Md, Lg, Xl };
    Q_ENUM(Value)

    static constexpr std::array<double, 5> kMinWidths{0, 600, 840, 1200, 1600};

    static Value fromWidth(double width);
    static double minWidth(Value size) { return kMinWidths[std::size_t(size)]; }
    //! "ScreenSize." followed by the lower-case name.
    static QString toString(Value size);
    //! The only threshold callers ask for: lg or wider.
    static bool isAtLeast(Value size) { return size >= Lg; }

    //! The value given for \a size, else that of the nearest smaller class given, down to xs.
    template<typename T>
    static T responsiveValue(Value size, T xs, std::optional<T> sm = {}, std::optional<T> md = {},
                             std::optional<T> lg = {}, std::optional<T> xl = {})
    {
        const std::array<std::optional<T>, 5> values{xs, sm, md, lg, xl};
        for (int i = int(size); i > 0; --i)
            if (values[std::size_t(i)])
                return *values[std::size_t(i)];
        return xs;
    }
};

} // namespace pellum::utils
