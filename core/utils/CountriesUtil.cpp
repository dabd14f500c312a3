/*
 * Reads the country list from a JSON asset on a worker, keeps it in process-wide statics and looks
 * countries up by code or phone number. Callers that arrive while a load is waiting share its
 * future, a finished load is reused, and a failed one is tried again at the next call. The
 * synchronous lookups do not load: until a load has succeeded they search an empty list, so await
 * load() first.
 */
#include "core/utils/CountriesUtil.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/utils/CountryDetector.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace pellum::utils {

namespace {

QString s_assetPath = QString::fromLatin1(CountriesUtil::kAssetPath);
QList<CountryInfoModel> s_countries;
bool s_loaded = false;
std::optional<async::Future<void>> s_pending;
// Bumped whenever the source changes, so a load that was started before cannot publish.
int s_generation = 0;

// Gives none for a missing key and for a value of another type, so a dial code written as a JSON
// number is dropped; an empty string is kept.
std::optional<QString> optionalText(const QJsonObject& entry, const char* key)
{
    const QJsonValue value = entry.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QByteArray readAsset(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FormatError("Cannot read the country list " + path.toStdString() + ": " + file.errorString().toStdString());
    return file.readAll();
}

} // namespace

QList<CountryInfoModel> CountriesUtil::parse(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatError("The country list is not valid JSON: " + error.errorString().toStdString());
    if (!doc.isArray())
        throw FormatError("The country list is not a JSON array");
    QList<CountryInfoModel> out;
    const QJsonArray entries = doc.array();
    out.reserve(entries.size());
    for (const QJsonValue& value : entries) {
        // One malformed entry fails the whole parse; no partial list is returned.
        if (!value.isObject())
            throw FormatError("A country list entry is not an object");
        const QJsonObject entry = value.toObject();
        if (!entry.value(QLatin1String("code")).isString())
            throw FormatError("A country list entry has no text \"code\"");
        CountryInfoModel country;
        // The same trimming and upper-casing as in findByCode(), whose comparison is exact.
        country.code = entry.value(QLatin1String("code")).toString().trimmed().toUpper();
        country.name = optionalText(entry, "name");
        country.phoneCode = optionalText(entry, "dial_code");
        country.flag = optionalText(entry, "flag");
        out.push_back(std::move(country));
    }
    return out;
}

async::Future<void> CountriesUtil::load()
{
    if (s_loaded)
        return async::Future<void>::ready();
    if (s_pending)
        return *s_pending;
    auto started = loadFrom(s_assetPath, s_generation);
    // A load that failed before it ever waited must not be kept as the pending one.
    if (!started.isReady())
        s_pending = started;
    return started;
}

async::Future<void> CountriesUtil::loadFrom(QString path, int generation)
{
    std::exception_ptr failure;
    QList<CountryInfoModel> countries;
    // Built outside the try block: g++ 12 destroyed the lambda of a co_await expression
    // inside it twice.
    auto parsed = async::runOnWorker([path]() { return parse(readAsset(path)); });
    try {
        countries = co_await parsed;
    } catch (...) {
        failure = std::current_exception();
    }
    // A load overtaken by a source change must leave s_pending alone too, since that may by now
    // hold the newer load. The failure is rethrown only after this step, so that s_pending is
    // cleared first and a later load() can retry.
    if (generation == s_generation) {
        s_pending.reset();
        if (!failure) {
            s_countries = countries;
            s_loaded = true;
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

async::Future<QList<CountryInfoModel>> CountriesUtil::getCountries()
{
    co_await load();
    co_return s_countries;
}

std::optional<CountryInfoModel> CountriesUtil::findByCode(const std::optional<QString>& code)
{
    if (!code)
        return std::nullopt;
    const QString wanted = code->trimmed().toUpper();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const auto& country : std::as_const(s_countries)) {
        if (country.code == wanted)
            return country;
    }
    return std::nullopt;
}

CountryInfoModel CountriesUtil::getCountryByCodeSync(const QString& code)
{
    if (auto found = findByCode(code))
        return *found;
    // An unknown code, or any code before the list is loaded, yields a record with just the
    // cleaned code filled in: " xx " gives XX.
    CountryInfoModel bare;
    bare.code = code.trimmed().toUpper();
    return bare;
}

// The code is taken by value because it is read after the wait, when a caller's string may be
// gone. A failed load reaches the awaiting caller as its exception, not as a bare record.
async::Future<CountryInfoModel> CountriesUtil::getCountryByCode(QString code)
{
    co_await load();
    co_return getCountryByCodeSync(code);
}

async::Future<CountryInfoModel> CountriesUtil::getCurrentCountry()
{
    return getCountryByCode(CountryDetector::getCurrentCountryCode());
}

QString CountriesUtil::digitsOf(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Only ASCII digits pass, where QChar::isDigit would also accept those of other scripts:
        // "+1-242" becomes 1242.
        if (c >= u'0' && c <= u'9')
            out += c;
    }
    return out;
}

std::optional<CountryInfoModel> CountriesUtil::countryForPhoneSync(QStringView phone)
{
    const QString digits = digitsOf(phone);
    if (digits.isEmpty())
        return std::nullopt;
    const CountryInfoModel* best = nullptr;
    qsizetype bestLength = 0;
    for (const auto& country : std::as_const(s_countries)) {
        if (!country.phoneCode)
            continue;
        const QString code = digitsOf(*country.phoneCode);
        if (code.isEmpty())
            continue;
        // The longest prefix wins: digits 1242555 match both 1 and 1242, and the latter is kept.
        // Between equal codes the strict > keeps the country listed first. The number has to start
        // with its calling code; a leading 00 is not stripped.
        if (code.size() > bestLength && digits.startsWith(code)) {
            best = &country;
            bestLength = code.size();
        }
    }
    return best ? std::optional<CountryInfoModel>(*best) : std::nullopt;
}

void CountriesUtil::setAssetPathForTesting(const QString& path)
{
    s_assetPath = path;
    s_countries.clear();
    s_loaded = false;
    // Without this the next load() would join the one still reading the old path.
    s_pending.reset();
    ++s_generation;
}

} // namespace pellum::utils
