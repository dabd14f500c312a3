#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstddef>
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

    //! The record as compact JSON text with its members in this order: "name" (when set),
    //! "code", "phone_code", "currency_code", "currency_symbol", "currency_name", "flag",
    //! "phone_example", "max_phone_length" (each when set) and "draft". `id` is not written.
    QByteArray toJson() const;
    //! "CountryInfoModel(id: null, code: KE, name: Kenya)"; an unset field shows as null.
    QString toString() const;
};

//! Consistent with equality: every field but `id`.
std::size_t qHash(const CountryInfoModel& country, std::size_t seed = 0) noexcept;

} // namespace pellum::utils
