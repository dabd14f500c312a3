#include "services/location/utils/MapHosts.h"

#include <QtCore/QSet>

#ifndef PELLUM_MAP_SHORT_LINK_HOST
#define PELLUM_MAP_SHORT_LINK_HOST "maps.app.goo.gl"
#endif
#ifndef PELLUM_MAP_SHORT_LINK_DOMAIN
#define PELLUM_MAP_SHORT_LINK_DOMAIN "goo.gl"
#endif
#ifndef PELLUM_MAPS_DOMAIN
#define PELLUM_MAPS_DOMAIN "google"
#endif
#ifndef PELLUM_MAPS_CONSENT_LABEL
#define PELLUM_MAPS_CONSENT_LABEL "consent"
#endif
#ifndef PELLUM_APPLE_MAPS_HOST
#define PELLUM_APPLE_MAPS_HOST "maps.apple.com"
#endif

namespace pellum::location {

namespace map_hosts {

// The country domains the maps domain serves its pages under.
constexpr const char* kCountryDomains[] = {
    "com", "ad", "ae", "com.af", "com.ag", "al", "am", "co.ao", "com.ar", "as", "at", "com.au", "az", "ba",
    "com.bd", "be", "bf", "bg", "com.bh", "bi", "bj", "com.bn", "com.bo", "com.br", "bs", "bt", "co.bw", "by",
    "com.bz", "ca", "cat", "cd", "cf", "cg", "ch", "ci", "co.ck", "cl", "cm", "cn", "com.co", "co.cr", "com.cu",
    "cv", "com.cy", "cz", "de", "dj", "dk", "dm", "com.do", "dz", "com.ec", "ee", "com.eg", "es", "com.et", "fi",
    "com.fj", "fm", "fr", "ga", "ge", "gg", "com.gh", "com.gi", "gl", "gm", "gr", "com.gt", "gy", "com.hk", "hn",
    "hr", "ht", "hu", "co.id", "ie", "co.il", "im", "co.in", "iq", "is", "it", "je", "com.jm", "jo", "co.jp",
    "co.ke", "com.kh", "ki", "kg", "co.kr", "com.kw", "kz", "la", "com.lb", "li", "lk", "co.ls", "lt", "lu",
    "lv", "com.ly", "co.ma", "md", "me", "mg", "mk", "ml", "com.mm", "mn", "com.mt", "mu", "mv", "mw", "com.mx",
    "com.my", "co.mz", "com.na", "com.ng", "com.ni", "ne", "nl", "no", "com.np", "nr", "nu", "co.nz", "com.om",
    "com.pa", "com.pe", "com.pg", "com.ph", "com.pk", "pl", "pn", "com.pr", "ps", "pt", "com.py", "com.qa",
    "ro", "rs", "ru", "rw", "com.sa", "com.sb", "sc", "se", "com.sg", "sh", "si", "sk", "com.sl", "sn", "so",
    "sm", "sr", "st", "com.sv", "td", "tg", "co.th", "com.tj", "tl", "tm", "tn", "to", "com.tr", "tt",
    "com.tw", "co.tz", "com.ua", "co.ug", "co.uk", "com.uy", "co.uz", "com.vc", "co.ve", "co.vi", "com.vn",
    "vu", "ws", "co.za", "co.zm", "co.zw",
};

const QSet<QString>& countryDomains()
{
    static const QSet<QString> domains = [] {
        QSet<QString> out;
        for (const char* domain : kCountryDomains)
            out.insert(QString::fromLatin1(domain));
        return out;
    }();
    return domains;
}

} // namespace map_hosts

QString MapHosts::shortLinkHost()
{
    return QStringLiteral(PELLUM_MAP_SHORT_LINK_HOST);
}

QString MapHosts::shortLinkDomain()
{
    return QStringLiteral(PELLUM_MAP_SHORT_LINK_DOMAIN);
}

QString MapHosts::mapsDomain()
{
    return QStringLiteral(PELLUM_MAPS_DOMAIN);
}

QString MapHosts::consentLabel()
{
    return QStringLiteral(PELLUM_MAPS_CONSENT_LABEL);
}

QString MapHosts::appleMapsHost()
{
    return QStringLiteral(PELLUM_APPLE_MAPS_HOST);
}

bool MapHosts::isCountryDomain(QStringView suffix)
{
    return map_hosts::countryDomains().contains(suffix.toString());
}

std::optional<QString> MapHosts::labelOnMapsDomain(const QString& host)
{
    const QString domain = mapsDomain() + u'.';
    // The maps domain is either the whole start of the host or follows a point.
    for (qsizetype at = host.indexOf(domain); at >= 0; at = host.indexOf(domain, at + 1)) {
        if (at > 0 && host.at(at - 1) != u'.')
            continue;
        if (!isCountryDomain(QStringView(host).mid(at + domain.size())))
            continue;
        return at == 0 ? QString() : host.left(at - 1);
    }
    return std::nullopt;
}

} // namespace pellum::location
