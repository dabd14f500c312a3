/*
 * Builds a CurrencyInfo from a backend JSON row and gives it equality, a hash and a short text
 * form. Parsing fails by exception, so a caller never receives a half-filled object. Equality and
 * hash cover the same fields and have to be changed together.
 */
#include "services/reference/models/CurrencyInfo.h"

#include "services/reference/models/RowReading.h"

#include "core/errors/Errors.h"
#include "services/user/models/RecordJson.h"

#include <QtCore/QHashFunctions>

namespace pellum::reference {

namespace recordjson = user::recordjson;

CurrencyInfo CurrencyInfo::fromJson(const QJsonObject& json)
{
    CurrencyInfo currency;
    const QJsonValue id = json.value(QLatin1String("id"));
    // Runs before the id is read, so a missing key, null or the text "7" is refused here, while
    // the number 7 passes. It checks only the JSON type; a fraction is also a JSON number and gets
    // past this test.
    if (!id.isDouble())
        throw FormatError("\"id\" must be an integer");
    currency.id = recordjson::id(json, "id");
    currency.code = recordjson::text(json, "code");
    currency.currencyCode = recordjson::text(json, "currency_code");
    currency.currencySymbol = recordjson::text(json, "currency_symbol");
    currency.currencyName = recordjson::text(json, "currency_name");
    currency.usdConversionRate = rowreading::optionalNumber(json, "usd_conversion_rate");
    currency.createdAt = recordjson::time(json, "created_at");
    currency.updatedAt = recordjson::optionalTime(json, "updated_at");
    return currency;
}

bool CurrencyInfo::operator==(const CurrencyInfo& other) const
{
    return id == other.id && code == other.code && currencyCode == other.currencyCode
        && currencySymbol == other.currencySymbol && currencyName == other.currencyName
        && usdConversionRate == other.usdConversionRate && createdAt == other.createdAt && updatedAt == other.updatedAt;
}

QString CurrencyInfo::toString() const
{
    return QStringLiteral("CurrencyInfo(id: %1, code: %2, currencyCode: %3)").arg(id).arg(code, currencyCode);
}

std::size_t qHash(const CurrencyInfo& currency, std::size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, currency.id);
    seed = combine(seed, currency.code);
    seed = combine(seed, currency.currencyCode);
    seed = combine(seed, currency.currencySymbol);
    seed = combine(seed, currency.currencyName);
    // An absent rate hashes like a rate of -1. That can only cause a collision, as operator==
    // still tells the two apart.
    seed = combine(seed, currency.usdConversionRate.value_or(-1.0));
    seed = combine(seed, currency.createdAt.toMSecsSinceEpoch());
    return rowreading::hashTime(seed, currency.updatedAt);
}

} // namespace pellum::reference
