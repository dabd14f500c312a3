#include "core/utils/CountryDetector.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/utils/CountriesUtil.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <clocale>
#include <mutex>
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

//! The installed sources and what the device's locale was found to say. The locale part is
//! detected once and kept: a screen of formatted numbers asks for the country thousands of
//! times, and the locale does not change under a running program.
struct Detection
{
    std::mutex lock;
    CountryDetector::Sources sources;
    std::optional<QString> device;
    //! The preferred country last printed, so a kept preference is printed once.
    std::optional<QString> printedPreferred;
};

Detection& detection()
{
    static Detection d;
    return d;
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
    Detection& d = detection();
    const std::lock_guard guard(d.lock);
    d.sources = std::move(s);
    d.device.reset();
    d.printedPreferred.reset();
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

namespace {

//! The country the device's locale names, detected on the first call and kept.
QString deviceCountry(Detection& d)
{
    const std::lock_guard guard(d.lock);
    if (d.device)
        return *d.device;
    const CountryDetector::Sources& s = d.sources;
    const auto region = s.systemRegion ? guarded(s.systemRegion, "CountryDetector: Error reading system locale: ")
                                       : std::optional<QString>(platformRegion());
    if (region && !region->isEmpty()) {
        const QString code = CountryDetector::mapLegacyRegion(*region);
        print(QStringLiteral("CountryDetector: Found country from system locale: ") + code);
        return *(d.device = code);
    }
    const auto name = guarded(s.processLocaleName ? s.processLocaleName : platformLocaleName,
                              "CountryDetector: Error getting locale from Intl: ");
    if (name && name->contains(u'_')) {
        // POSIX names carry a code set and a modifier ("en_US.UTF-8@euro"); neither is a region.
        QString part = name->section(u'_', 1, 1);
        part = part.section(u'.', 0, 0).section(u'@', 0, 0);
        print(QStringLiteral("CountryDetector: Found country from Intl locale: ") + part);
        return *(d.device = part);
    }
    print(QStringLiteral("CountryDetector: Using platform-specific fallback"));
    print(QStringLiteral("CountryDetector: Defaulting to US for iOS/macOS"));
    return *(d.device = QStringLiteral("US"));
}

} // namespace

QString CountryDetector::getCurrentCountryCode()
{
    Detection& d = detection();
    std::function<std::optional<QString>()> preferredCountry;
    {
        const std::lock_guard guard(d.lock);
        preferredCountry = d.sources.preferredCountry;
    }
    // The preference is a setting the user may change at any time, so it is read on every
    // call, outside the lock (its store may be slow or ask for the country itself).
    if (preferredCountry) {
        const auto preferred = guarded(preferredCountry, "CountryDetector: Error reading preferred country: ");
        if (preferred && *preferred && !(*preferred)->trimmed().isEmpty()) {
            const QString country = (*preferred)->trimmed();
            const std::lock_guard guard(d.lock);
            if (d.printedPreferred != country) {
                print(QStringLiteral("CountryDetector: Using preferred country from local repo: ") + country);
                d.printedPreferred = country;
            }
            return country;
        }
    }
    return deviceCountry(d);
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
