#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace pellum::location {

//! \brief The host names of the map services whose links the program reads, and the
//! explicit list of the country domains their map pages are served under.
//!
//! The names are build settings; a host is on a map service only when it is one of these
//! names or the maps domain under a listed country domain, so "google.example.net" or
//! "consent.google.evil.com" is no map host.
class MapHosts
{
public:
    MapHosts() = delete;

    //! The short-link host of map links ("maps.app.goo.gl").
    static QString shortLinkHost();
    //! The general short-link domain, whose links are map links only under "/maps".
    static QString shortLinkDomain();
    //! The maps domain's own label ("google").
    static QString mapsDomain();
    //! The label in front of the maps domain on its consent pages ("consent").
    static QString consentLabel();
    //! The host of the second map service ("maps.apple.com").
    static QString appleMapsHost();

    //! Whether \a suffix ("com", "de", "co.uk") is a country domain of the maps domain.
    static bool isCountryDomain(QStringView suffix);
    //! For a lower-cased \a host on the maps domain under a listed country domain, the
    //! labels in front of it ("" for the bare domain, "www", "maps", "consent"); none for
    //! any other host.
    static std::optional<QString> labelOnMapsDomain(const QString& host);
};

} // namespace pellum::location
