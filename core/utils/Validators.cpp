/*
 * Judges a typed phone number in two ways: with a detected country, the digits left after the dial
 * code are held to that country's limit; when detection throws, control leaves the try block for a
 * plain count of all digits.
 */
#include "core/utils/Validators.h"

#include "core/utils/CountriesUtil.h"
#include "core/utils/CountryDetector.h"

namespace pellum::utils {

// The text arguments are taken by value, so they live in the coroutine frame and outlast the
// suspension at co_await.
async::Future<std::optional<QString>> Validators::validatePhoneNumber(QString value, QString label, bool required)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        co_return required ? std::optional<QString>(label + QStringLiteral(" is required")) : std::nullopt;
    const QString digits = CountriesUtil::digitsOf(trimmed);
    if (digits.isEmpty())
        co_return label + QStringLiteral(" must contain at least one digit");
    try {
        // A named local: g++ 12 may destroy temporaries of a co_await inside a try twice.
        auto detecting = CountryDetector::detectCountryFromPhoneNumber(trimmed);
        const CountryInfoModel country = co_await detecting;
        QString local = digits;
        // The plus sign would keep the code from matching the digits. With code 49, 4930123456
        // becomes 30123456 and counts as 8.
        const QString code = country.phoneCode.value_or(QString()).remove(u'+').trimmed();
        if (!code.isEmpty() && local.startsWith(code))
            local.remove(0, code.size());
        const int limit = country.maxPhoneLength.value_or(kDefaultMaxPhoneDigits);
        if (local.size() <= limit)
            co_return std::nullopt;
        co_return label + QStringLiteral(" must not exceed ") + QString::number(limit) + QStringLiteral(" digits for ")
            + country.name.value_or(QStringLiteral("this country"));
    } catch (...) {
        // Without a country list, only the length rule of international numbers applies.
    }
    // Reached only after an exception. The dial code still counts here: +1 23456 has 6 digits and
    // fails.
    if (digits.size() < kMinPhoneDigits)
        co_return label + QStringLiteral(" must be at least 7 digits");
    if (digits.size() > kDefaultMaxPhoneDigits)
        co_return label + QStringLiteral(" must not exceed 15 digits");
    co_return std::nullopt;
}

} // namespace pellum::utils
