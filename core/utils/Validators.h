#pragma once

#include "core/async/Future.h"

#include <QtCore/QString>

#include <optional>

namespace pellum::utils {

//! \brief Checks of values typed into form fields; each gives an error text or nullopt.
class Validators
{
public:
    Validators() = delete;

    //! Judges a typed phone number against its country's dial code and length limit (15
    //! digits when the country has none); by the digit count alone (7 to 15) when the
    //! country cannot be found.
    static async::Future<std::optional<QString>> validatePhoneNumber(QString value, QString label, bool required);

    static constexpr int kDefaultMaxPhoneDigits = 15;
    static constexpr int kMinPhoneDigits = 7;
};

} // namespace pellum::utils
