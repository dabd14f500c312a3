#include "services/location/utils/GeoFinder.h"

#include "services/chat/models/ChatEvent.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>

#include <algorithm>

namespace pellum::location {

namespace geo_finder {

using Coordinates = std::pair<double, double>;

struct Found
{
    qsizetype at = 0;
    qsizetype end = 0;
    GeoMention place;
    bool hasPlace = true; //!< false for a link that names no place but still takes its span
};

bool inRange(double latitude, double longitude)
{
    return latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180;
}

std::optional<Coordinates> pair(const QString& latitude, const QString& longitude)
{
    bool okLat = false;
    bool okLng = false;
    const double lat = latitude.toDouble(&okLat);
    const double lng = longitude.toDouble(&okLng);
    if (!okLat || !okLng || !inRange(lat, lng))
        return std::nullopt;
    return Coordinates{lat, lng};
}

//! "52.52,13.405" as a query value or a path piece; both numbers must be written.
std::optional<Coordinates> commaPair(const QString& text)
{
    static const QRegularExpression shape(
        QStringLiteral("^\\s*(-?\\d{1,3}(?:\\.\\d+)?)\\s*,\\s*(-?\\d{1,3}(?:\\.\\d+)?)\\s*$"));
    const QRegularExpressionMatch m = shape.match(text);
    return m.hasMatch() ? pair(m.captured(1), m.captured(2)) : std::nullopt;
}

QString lowerHost(const QUrl& url)
{
    return url.host().toLower();
}

bool isGoogleMaps(const QUrl& url)
{
    static const QRegularExpression google(QStringLiteral("(^|\\.)google\\.[a-z]{2,3}(\\.[a-z]{2})?$"));
    const QString host = lowerHost(url);
    if (host.startsWith(QLatin1String("maps.google.")))
        return true;
    return google.match(host).hasMatch() && url.path().startsWith(QLatin1String("/maps"));
}

bool isMapHost(const QUrl& url)
{
    const QString host = lowerHost(url);
    return isGoogleMaps(url) || host == QLatin1String("openstreetmap.org")
           || host.endsWith(QLatin1String(".openstreetmap.org")) || host == QLatin1String("maps.apple.com");
}

bool isShortMapLink(const QUrl& url)
{
    const QString host = lowerHost(url);
    if (host == QLatin1String("maps.app.goo.gl"))
        return url.path().size() > 1;
    return host == QLatin1String("goo.gl") && url.path().startsWith(QLatin1String("/maps/"));
}

//! What any map link of the three services says, whatever its host.
std::optional<Coordinates> coordinatesIn(const QUrl& url)
{
    const QString whole = QUrl::fromPercentEncoding(url.toEncoded());
    // A place page's own pin comes before the camera's position in "/@…".
    static const QRegularExpression placePin(QStringLiteral("!3d(-?\\d+(?:\\.\\d+)?)!4d(-?\\d+(?:\\.\\d+)?)"));
    if (const QRegularExpressionMatch m = placePin.match(whole); m.hasMatch()) {
        if (auto found = pair(m.captured(1), m.captured(2)))
            return found;
    }
    const QUrlQuery query(url);
    for (const char* key : {"q", "query", "ll", "daddr", "destination", "center", "sll"}) {
        const QString value = query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
        if (auto found = commaPair(value))
            return found;
    }
    if (query.hasQueryItem(QStringLiteral("mlat")) && query.hasQueryItem(QStringLiteral("mlon"))) {
        if (auto found = pair(query.queryItemValue(QStringLiteral("mlat")), query.queryItemValue(QStringLiteral("mlon"))))
            return found;
    }
    static const QRegularExpression camera(QStringLiteral("/@(-?\\d+(?:\\.\\d+)?),(-?\\d+(?:\\.\\d+)?)"));
    if (const QRegularExpressionMatch m = camera.match(url.path()); m.hasMatch()) {
        if (auto found = pair(m.captured(1), m.captured(2)))
            return found;
    }
    static const QRegularExpression osmFragment(
        QStringLiteral("map=\\d+(?:\\.\\d+)?/(-?\\d+(?:\\.\\d+)?)/(-?\\d+(?:\\.\\d+)?)"));
    if (const QRegularExpressionMatch m = osmFragment.match(url.fragment()); m.hasMatch())
        return pair(m.captured(1), m.captured(2));
    return std::nullopt;
}

//! A link as written, without the punctuation that closes the sentence around it.
QString trimmedLink(QString link)
{
    while (!link.isEmpty()) {
        const QChar last = link.back();
        const bool unbalanced = last == u')' && link.count(u'(') < link.count(u')');
        if (QStringLiteral(".,;:!?'\"").contains(last) || unbalanced)
            link.chop(1);
        else
            break;
    }
    return link;
}

const QRegularExpression& linkPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\bhttps?://[^\\s<>\"]+"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

void findLinks(const QString& text, const GeoFinder::ShortLinkLookup& shortLinks, std::vector<Found>& out)
{
    for (auto it = linkPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString link = trimmedLink(m.captured());
        const QUrl url(link, QUrl::TolerantMode);
        std::optional<Coordinates> found;
        if (isShortMapLink(url)) {
            const std::optional<QString> target = shortLinks ? shortLinks(link) : std::nullopt;
            if (target)
                found = coordinatesIn(QUrl(*target, QUrl::TolerantMode));
        } else if (isMapHost(url)) {
            found = coordinatesIn(url);
        }
        // The whole link is taken, also when it names no place, so that numbers inside it
        // are not read again as coordinates written in the text.
        Found entry{m.capturedStart(), m.capturedStart() + link.size(), {}, found.has_value()};
        if (found)
            entry.place = {found->first, found->second, GeoSource::link, std::nullopt};
        out.push_back(entry);
    }
}

void findGeoUris(const QString& text, std::vector<Found>& out)
{
    static const QRegularExpression geo(QStringLiteral("\\bgeo:(-?\\d{1,3}(?:\\.\\d+)?),(-?\\d{1,3}(?:\\.\\d+)?)[^\\s<>\"]*"),
                                        QRegularExpression::CaseInsensitiveOption);
    for (auto it = geo.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (auto found = pair(m.captured(1), m.captured(2)))
            out.push_back({m.capturedStart(), m.capturedEnd(), {found->first, found->second, GeoSource::link, std::nullopt}});
    }
}

void findWrittenCoordinates(const QString& text, std::vector<Found>& out)
{
    static const QRegularExpression decimal(
        QStringLiteral("(?<![\\w.\\-+])(-?\\d{1,2}\\.\\d{3,})\\s*,\\s*(-?\\d{1,3}\\.\\d{3,})(?![\\w.])"));
    static const QRegularExpression hemispheres(QStringLiteral(
        "(?<![\\w.])(\\d{1,2}\\.\\d+)\\s*°?\\s*([NS])\\s*,?\\s*(\\d{1,3}\\.\\d+)\\s*°?\\s*([EW])(?!\\w)"));
    for (auto it = decimal.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (auto found = pair(m.captured(1), m.captured(2)))
            out.push_back({m.capturedStart(), m.capturedEnd(), {found->first, found->second, GeoSource::text, std::nullopt}});
    }
    for (auto it = hemispheres.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString lat = (m.captured(2) == QLatin1String("S") ? QStringLiteral("-") : QString()) + m.captured(1);
        const QString lng = (m.captured(4) == QLatin1String("W") ? QStringLiteral("-") : QString()) + m.captured(3);
        if (auto found = pair(lat, lng))
            out.push_back({m.capturedStart(), m.capturedEnd(), {found->first, found->second, GeoSource::text, std::nullopt}});
    }
}

QString placeKey(const GeoMention& place)
{
    return GeoMention::formatCoordinate(place.latitude) + u',' + GeoMention::formatCoordinate(place.longitude);
}

} // namespace geo_finder

std::vector<GeoMention> GeoFinder::find(const chat::ChatEvent& event, const ShortLinkLookup& shortLinks)
{
    switch (event.contentType()) {
    case chat::ChatContentType::audio: return {};
    case chat::ChatContentType::location: {
        const auto* info = dynamic_cast<const chat::ChatLocationInfo*>(event.mediaInfo().get());
        if (!info || !info->latitude() || !info->longitude() || !geo_finder::inRange(*info->latitude(), *info->longitude()))
            return {};
        const QString body = event.content().trimmed();
        std::optional<QString> address;
        if (!body.isEmpty() && !body.startsWith(QLatin1String("geo:"), Qt::CaseInsensitive))
            address = body;
        return {GeoMention{*info->latitude(), *info->longitude(), GeoSource::pin, address}};
    }
    default: return findInText(event.content(), shortLinks);
    }
}

std::vector<GeoMention> GeoFinder::findInText(const QString& text, const ShortLinkLookup& shortLinks)
{
    using geo_finder::Found;
    std::vector<Found> spans;
    geo_finder::findLinks(text, shortLinks, spans);
    std::vector<Found> others;
    geo_finder::findGeoUris(text, others);
    geo_finder::findWrittenCoordinates(text, others);
    // Links are read first; a "geo:" URI or coordinates inside a link's span are that link's.
    const auto insideLink = [&spans](const Found& f) {
        return std::any_of(spans.begin(), spans.end(), [&f](const Found& s) { return f.at < s.end && s.at < f.end; });
    };
    for (const Found& f : others) {
        if (!insideLink(f))
            spans.push_back(f);
    }
    std::stable_sort(spans.begin(), spans.end(), [](const Found& a, const Found& b) { return a.at < b.at; });
    std::vector<GeoMention> places;
    QSet<QString> seen;
    for (const Found& f : spans) {
        if (!f.hasPlace)
            continue;
        const QString key = geo_finder::placeKey(f.place);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        places.push_back(f.place);
    }
    return places;
}

QStringList GeoFinder::shortLinksIn(const QString& text)
{
    QStringList links;
    for (auto it = geo_finder::linkPattern().globalMatch(text); it.hasNext();) {
        const QString link = geo_finder::trimmedLink(it.next().captured());
        if (geo_finder::isShortMapLink(QUrl(link, QUrl::TolerantMode)) && !links.contains(link))
            links.append(link);
    }
    return links;
}

int GeoFinder::countTags(const chat::ChatEvent& event)
{
    switch (event.contentType()) {
    case chat::ChatContentType::location: return 1;
    case chat::ChatContentType::audio: return 0;
    default: break;
    }
    const QString& text = event.content();
    if (text.isEmpty())
        return 0;
    return static_cast<int>(findInText(text, {}).size() + shortLinksIn(text).size());
}

std::optional<std::pair<double, double>> GeoFinder::coordinatesOfLink(const QString& link)
{
    const QUrl url(link, QUrl::TolerantMode);
    return geo_finder::isMapHost(url) ? geo_finder::coordinatesIn(url) : std::nullopt;
}

} // namespace pellum::location
