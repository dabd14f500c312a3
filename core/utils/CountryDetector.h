#pragma once

#include "core/async/Future.h"
#include "core/utils/CountryInfoModel.h"

#include <QtCore/QString>

#include <functional>
#include <optional>

namespace pellum::utils {

//! \brief Decides the user's current country and the country a phone number belongs to.
//!
//! The current country comes from the installed preferred-country source, then the system
//! locale's region, then the process locale's name, and finally "US".
class CountryDetector
{
public:
    CountryDetector() = delete;

    //! Where the current country is read from. Any source may throw; an unset one is
    //! skipped (preferred country) or uses the platform (the two locale sources).
    struct Sources
    {
        //! The app settings' preferred country; nullopt or empty when none is stored.
        std::function<std::optional<QString>()> preferredCountry;
        //! The region code of the system locale; empty when the locale has none.
        std::function<QString()> systemRegion;
        //! The process locale's name, such as "en_US.UTF-8".
        std::function<QString()> processLocaleName;
    };

    //! Installs \a sources. The program installs none, so its current country is the
    //! platform's; tests pin one here and put the default back with `setSources({})`.
    static void setSources(Sources sources);

    //! The current country's code. Never fails; prints which source decided. The preference
    //! is read on each call; what the locale says is detected on the first call that needs it
    //! and kept (printed once) until `setSources`. Safe from any thread.
    static QString getCurrentCountryCode();
    static CountryInfoModel getCurrentCountryInfoSync();
    //! The country whose dial code (longest first) starts the number's digits, else the
    //! current country. Fails only when the country list cannot be loaded.
    static async::Future<CountryInfoModel> detectCountryFromPhoneNumber(QString phone);

    //! The current code for a locale region, legacy codes ("DD", "ZR", ...) mapped.
    static QString mapLegacyRegion(const QString& region);
};

} // namespace pellum::utils
