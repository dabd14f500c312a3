#include "core/utils/CountryDetector.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/utils/CountriesUtil.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <clocale>
#include <vector>

namespace pellum::utils {

namespace {

QString platformRegion()
{
    const QLocale::Territory territory = QLocale::system().territory();
    if (territory == QLocale::AnyTerritory)
        return {};
    return QLocale::territoryToCode(territory);
}

QString platformLocaleName()
{
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return name ? QString::fromLocal8Bit(name) : QString();
}

CountryDetector::Sources& sources()
{
    static CountryDetector::Sources s;
    return s;
}

void print(const QString& line)
{
    qCDebug(lcUtils).noquote() << line;
}

//! Runs \a read and prints its failure behind \a prefix; nullopt when it failed.
template<typename F>
auto guarded(F read, const char* prefix) -> std::optional<decltype(read())>
{
    try {
        return read();
    } catch (...) {
        print(QLatin1String(prefix) + QString::fromStdString(errorText(std::current_exception())));
        return std::nullopt;
    }
}

} // namespace

void CountryDetector::setSources(Sources s)
{
    sources() = std::move(s);
}

QString CountryDetector::mapLegacyRegion(const QString& region)
{
    static const std::pair<const char*, const char*> kLegacy[] = {
        {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"},
    };
    for (const auto& [old, current] : kLegacy) {
        if (region == QLatin1String(old))
            return QString::fromLatin1(current);
    }
    return region;
}

QString CountryDetector::getCurrentCountryCode()
{
    const Sources& s = sources();
    if (s.preferredCountry) {
        const auto preferred = guarded(s.preferredCountry, "CountryDetector: Error reading preferred country: ");
        if (preferred && *preferred && !(*preferred)->trimmed().isEmpty()) {
            const QString country = (*preferred)->trimmed();
            print(QStringLiteral("CountryDetector: Using preferred country from local repo: ") + country);
            return country;
        }
    }
    const auto region = s.systemRegion ? guarded(s.systemRegion, "CountryDetector: Error reading system locale: ")
                                       : std::optional<QString>(platformRegion());
    if (region && !region->isEmpty()) {
        const QString code = mapLegacyRegion(*region);
        print(QStringLiteral("CountryDetector: Found country from system locale: ") + code);
        return code;
    }
    const auto name = guarded(s.processLocaleName ? s.processLocaleName : platformLocaleName,
                              "CountryDetector: Error getting locale from Intl: ");
    if (name && name->contains(u'_')) {
        // POSIX names carry a code set and a modifier ("en_US.UTF-8@euro"); neither is a region.
        QString part = name->section(u'_', 1, 1);
        part = part.section(u'.', 0, 0).section(u'@', 0, 0);
        print(QStringLiteral("CountryDetector: Found country from Intl locale: ") + part);
        return part;
    }
    print(QStringLiteral("CountryDetector: Using platform-specific fallback"));
    print(QStringLiteral("CountryDetector: Defaulting to US for iOS/macOS"));
    return QStringLiteral("US");
}

CountryInfoModel CountryDetector::getCurrentCountryInfoSync()
{
    return CountriesUtil::getCountryByCodeSync(getCurrentCountryCode());
}

async::Future<CountryInfoModel> CountryDetector::detectCountryFromPhoneNumber(QString phone)
{
    const QString digits = CountriesUtil::digitsOf(phone);
    if (digits.isEmpty())
        co_return co_await CountriesUtil::getCurrentCountry();
    std::optional<CountryInfoModel> found;
    try {
        // Awaited from a named local: g++ 12 may destroy temporaries of a co_await inside a
        // try block twice.
        auto loading = CountriesUtil::getCountries();
        const QList<CountryInfoModel> countries = co_await loading;
        std::vector<std::pair<QString, const CountryInfoModel*>> keyed;
        for (const auto& country : countries) {
            if (!country.phoneCode || country.phoneCode->isEmpty())
                continue;
            QString key = *country.phoneCode;
            if (key.startsWith(u'+'))
                key.remove(0, 1);
            key = key.trimmed();
            // An empty key would be a prefix of every number.
            if (!key.isEmpty())
                keyed.emplace_back(key, &country);
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        for (const auto& [key, country] : keyed) {
            if (digits.startsWith(key)) {
                found = *country;
                break;
            }
        }
    } catch (...) {
        // Falls back to the current country below, which loads the list once more.
    }
    if (found)
        co_return *found;
    co_return co_await CountriesUtil::getCurrentCountry();
}

} // namespace pellum::utils
