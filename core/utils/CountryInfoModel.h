#pragma once

#include <QtCore/QString>

#include <optional>

namespace pellum::utils {

//! \brief One country of the country list: code, name, dial code, flag and phone limit.
//!
//! Plain immutable data. `id` is never set by this program's producers and takes no part
//! in equality.
struct CountryInfoModel
{
    std::optional<int> id;
    std::optional<QString> name;
    //! ISO 3166-1 alpha-2, trimmed and upper-cased by the producers.
    QString code;
    //! The dial code as the country list writes it, such as "+44".
    std::optional<QString> phoneCode;
    std::optional<QString> currencyCode;
    std::optional<QString> currencySymbol;
    std::optional<QString> currencyName;
    //! The flag emoji, shown as is.
    std::optional<QString> flag;
    std::optional<QString> phoneExample;
    //! The largest number of digits after the dial code.
    std::optional<int> maxPhoneLength;
    bool draft = false;

    bool operator==(const CountryInfoModel& other) const
    {
        return name == other.name && code == other.code && phoneCode == other.phoneCode
            && currencyCode == other.currencyCode && currencySymbol == other.currencySymbol
            && currencyName == other.currencyName && flag == other.flag && phoneExample == other.phoneExample
            && maxPhoneLength == other.maxPhoneLength && draft == other.draft;
    }
};

} // namespace pellum::utils
