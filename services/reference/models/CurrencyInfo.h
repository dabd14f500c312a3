#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pellum::reference {

//! \brief One country's currency in the reference catalogue: the country code (the
//! catalogue's natural key), the currency's code, symbol and name, and an optional rate
//! to US dollars (data only).
struct CurrencyInfo
{
    //! The backend row's id, kept as the local row's key.
    std::int64_t id = 0;
    //! The country's code, two letters as a workspace's country is written.
    QString code;
    QString currencyCode;
    QString currencySymbol;
    QString currencyName;
    std::optional<double> usdConversionRate;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;

    //! A backend row: "id" (integer), "code", "currency_code", "currency_symbol" and
    //! "currency_name" (texts) and "created_at" (ISO 8601) are required;
    //! "usd_conversion_rate" is any number or null and "updated_at" a time or null. Times
    //! are held in local time. FormatError for a missing or mistyped required key.
    static CurrencyInfo fromJson(const QJsonObject& json);

    //! All eight fields.
    bool operator==(const CurrencyInfo& other) const;
    //! "CurrencyInfo(id: 7, code: DE, currencyCode: EUR)".
    QString toString() const;
};

std::size_t qHash(const CurrencyInfo& currency, std::size_t seed = 0) noexcept;

} // namespace pellum::reference
