#pragma once

#include <QtCore/QString>

#include <optional>

namespace pellum::collection {

//! \brief The currencies of the workspace's reference data.
class CurrencyLookup
{
public:
    virtual ~CurrencyLookup() = default;
    //! The currency code of the first currency whose country code, upper-cased, equals
    //! \a countryCode trimmed and upper-cased; none when there is none.
    virtual std::optional<QString> currencyCodeForCountry(const QString& countryCode) const = 0;
    //! The trimmed symbol, such as "€" for "EUR", of the first currency whose code,
    //! upper-cased, equals \a currencyCode trimmed and upper-cased and whose symbol is
    //! not blank; none when there is none.
    virtual std::optional<QString> currencySymbol(const QString& currencyCode) const = 0;
    //! Whether a currency's code is exactly \a currencyCode: a price may carry only such a
    //! code, as a record naming another is not read back from the server (the record
    //! resolver's check).
    virtual bool hasCurrency(const QString& currencyCode) const = 0;
};

} // namespace pellum::collection
