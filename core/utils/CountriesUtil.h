#pragma once

#include "core/async/Future.h"
#include "core/utils/CountryInfoModel.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace pellum::utils {

//! \brief The process-wide country list, read once from the countries asset.
//!
//! The synchronous lookups see only what has been loaded so far (an empty list before the
//! first load completes). A failed load is forgotten: the next caller tries again.
class CountriesUtil
{
public:
    CountriesUtil() = delete;

    //! The bundled asset.
    static constexpr const char* kAssetPath = ":/assets/data/countries.json";

    //! Reads and parses the asset once; concurrent callers share the pending load.
    static async::Future<void> load();
    //! The countries of a JSON array of objects (keys "code", "name", "dial_code", "flag").
    //! Throws FormatError for anything else or for an entry without a text "code".
    static QList<CountryInfoModel> parse(const QByteArray& json);
    static async::Future<QList<CountryInfoModel>> getCountries();

    //! The first loaded country with the trimmed, upper-cased \a code.
    static std::optional<CountryInfoModel> findByCode(const std::optional<QString>& code);
    //! findByCode(), or a bare country carrying only the normalised code.
    static CountryInfoModel getCountryByCodeSync(const QString& code);
    static async::Future<CountryInfoModel> getCountryByCode(QString code);
    //! The country of CountryDetector::getCurrentCountryCode().
    static async::Future<CountryInfoModel> getCurrentCountry();

    //! \a text without every character other than 0 to 9.
    static QString digitsOf(QStringView text);
    //! The loaded country with the longest dial code (in digits) that starts the number's
    //! digits; the first in list order among equals.
    static std::optional<CountryInfoModel> countryForPhoneSync(QStringView phone);

    //! Reads the list from \a path from now on and forgets what was loaded. For tests.
    static void setAssetPathForTesting(const QString& path);

private:
    static async::Future<void> loadFrom(QString path, int generation);
};

} // namespace pellum::utils
