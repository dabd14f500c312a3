#include "services/location/utils/GeoFinder.h"

#include "services/chat/models/ChatEvent.h"
#include "services/location/utils/MapHosts.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QStringDecoder>
#include <QtCore/QStringList>

#include <cmath>

namespace pellum::location {

namespace geo_finder {

constexpr qsizetype kLabelLimit = 160;

const QRegularExpression& linkPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?:https?://|www\\.|%1/|%2/maps/|maps\\.%3\\.)[^\\s<>\"']+")
            .arg(QRegularExpression::escape(MapHosts::shortLinkHost()),
                 QRegularExpression::escape(MapHosts::shortLinkDomain()),
                 QRegularExpression::escape(MapHosts::mapsDomain())),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& trailingPunctuation()
{
    static const QRegularExpression pattern(QStringLiteral("[.,;:!?)\\]}*_~]+$"));
    return pattern;
}

const QRegularExpression& geoUriPattern()
{
    static const QRegularExpression pattern(QStringLiteral("geo:(-?\\d{1,2}(?:\\.\\d+)?),(-?\\d{1,3}(?:\\.\\d+)?)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& typedPattern()
{
    // A hemisphere letter is a letter of its own: the "w" of "13.4050 works" is none.
    static const QRegularExpression pattern(
        QStringLiteral("(?<![\\d.])(-?\\d{1,2}\\.\\d{4,})\\s*°?\\s*([NnSs](?![A-Za-z]))?(?:\\s*[,;]\\s*|\\s+)"
                       "(-?\\d{1,3}\\.\\d{4,})\\s*°?\\s*([EeWw](?![A-Za-z]))?(?![\\d.])"));
    return pattern;
}

const QRegularExpression& placeDataPattern()
{
    static const QRegularExpression pattern(QStringLiteral("!3d(-?\\d{1,2}\\.\\d+)!4d(-?\\d{1,3}\\.\\d+)"));
    return pattern;
}

const QRegularExpression& pairPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:loc:)?\\s*(-?\\d{1,2}(?:\\.\\d+)?)\\s*,\\s*(-?\\d{1,3}(?:\\.\\d+)?)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& viewportPattern()
{
    static const QRegularExpression pattern(QStringLiteral("@(-?\\d{1,2}\\.\\d+),(-?\\d{1,3}\\.\\d+)"));
    return pattern;
}

const QRegularExpression& locationPrefix()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(?:location|live location)\\s*:\\s*"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

//! Valid coordinates of two captured numbers.
std::optional<Coordinates> coordinatesOf(const QString& latitude, const QString& longitude)
{
    bool okLat = false;
    bool okLng = false;
    const double lat = latitude.toDouble(&okLat);
    const double lng = longitude.toDouble(&okLng);
    if (!okLat || !okLng || !Coordinates::valid(lat, lng))
        return std::nullopt;
    return Coordinates{lat, lng};
}

std::optional<Coordinates> pairIn(const QString& text)
{
    const QRegularExpressionMatch m = pairPattern().match(text);
    return m.hasMatch() ? coordinatesOf(m.captured(1), m.captured(2)) : std::nullopt;
}

//! A part of a query or path: "+" as a space, then percent-decoded as UTF-8; none when a
//! "%" is not followed by two hex digits or the bytes are no UTF-8.
std::optional<QString> decodedPart(QString part)
{
    part.replace(u'+', u' ');
    const auto hex = [&part](qsizetype at) {
        const QChar c = part.at(at);
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    for (qsizetype at = part.indexOf(u'%'); at >= 0; at = part.indexOf(u'%', at + 1)) {
        if (at + 2 >= part.size() || !hex(at + 1) || !hex(at + 2))
            return std::nullopt;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8(QByteArray::fromPercentEncoding(part.toUtf8()));
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}

//! The decoded query parameters; none when the query does not decode. A repeated key keeps
//! its last value.
std::optional<QHash<QString, QString>> queryOf(const QUrl& url)
{
    QHash<QString, QString> parameters;
    const QString query = url.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return parameters;
    for (const QString& item : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(u'=');
        const std::optional<QString> key = decodedPart(equals < 0 ? item : item.left(equals));
        const std::optional<QString> value = decodedPart(equals < 0 ? QString() : item.mid(equals + 1));
        if (!key || !value)
            return std::nullopt;
        parameters.insert(*key, *value);
    }
    return parameters;
}

QString blanked(QString text, const QRegularExpression& pattern)
{
    return text.replace(pattern, QStringLiteral(" "));
}

GeoMention mention(const Coordinates& c, GeoSource source)
{
    return GeoMention{c.lat, c.lng, source, std::nullopt};
}

//! A text cut to the label limit without splitting a character written as two units.
QString cutLabel(const QString& label)
{
    if (label.size() <= kLabelLimit)
        return label;
    qsizetype keep = kLabelLimit - 1;
    if (label.at(keep - 1).isHighSurrogate())
        --keep;
    return label.left(keep) + QStringLiteral("…");
}

//! What each pattern needs at the least, looked for in one pass before any pattern runs:
//! most messages hold no link, no geo URI and no number with four decimals, and then no
//! pattern runs. Each is a superset of what its pattern matches.
struct PatternHints
{
    //! A slash, or a point after a "w" or an "s" (of "www." or "maps.", any case).
    bool link = false;
    //! A colon after an "o" (of "geo:", any case).
    bool geoUri = false;
    //! A digit, a point and four digits: the typed pattern's first number.
    bool typedPair = false;
};

PatternHints hintsOf(const QString& text)
{
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    PatternHints hints;
    const char16_t* const chars = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size; ++at) {
        const char16_t c = chars[at];
        if (c == u'/') {
            hints.link = true;
        } else if (c == u'.' && at > 0) {
            const char16_t before = chars[at - 1];
            // The caseless "s" of the pattern also takes the long s.
            if (before == u'w' || before == u'W' || before == u's' || before == u'S' || before == u'\u017f')
                hints.link = true;
            else if (digit(before) && at + 4 < size && digit(chars[at + 1]) && digit(chars[at + 2])
                     && digit(chars[at + 3]) && digit(chars[at + 4]))
                hints.typedPair = true;
        } else if (c == u':' && at > 0 && (chars[at - 1] == u'o' || chars[at - 1] == u'O')) {
            hints.geoUri = true;
        }
    }
    return hints;
}

bool isTypedLine(const QString& line)
{
    const QRegularExpressionMatch m =
        typedPattern().match(line, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    return m.hasMatch() && m.capturedLength() == line.size();
}

} // namespace geo_finder

std::vector<GeoMention> GeoFinder::find(const chat::ChatEvent& event, const ShortLinkLookup& shortLinks)
{
    switch (event.contentType()) {
    case chat::ChatContentType::location: {
        const std::optional<QString> label = labelOf(event.content());
        const auto* info = dynamic_cast<const chat::ChatLocationInfo*>(event.mediaInfo().get());
        if (info && info->latitude() && info->longitude() && Coordinates::valid(*info->latitude(), *info->longitude()))
            return {GeoMention{*info->latitude(), *info->longitude(), GeoSource::pin, label}};
        const std::vector<GeoMention> inBody = inText(event.content());
        if (inBody.empty())
            return {};
        return {GeoMention{inBody.front().latitude, inBody.front().longitude, GeoSource::pin, label}};
    }
    case chat::ChatContentType::audio: return {};
    default: break;
    }
    std::vector<GeoMention> places;
    QSet<QString> seen;
    for (GeoMention& place : inText(event.content(), shortLinks)) {
        const QString key = QString::number(place.latitude, 'f', 5) + u',' + QString::number(place.longitude, 'f', 5);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        places.push_back(std::move(place));
    }
    return places;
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
    return static_cast<int>(inText(text).size() + shortLinksIn(text).size());
}

std::vector<GeoMention> GeoFinder::inText(const QString& text, const ShortLinkLookup& shortLink)
{
    using namespace geo_finder;
    std::vector<GeoMention> places;
    if (text.isEmpty())
        return places;
    const PatternHints hints = hintsOf(text);
    for (const QUrl& link : hints.link ? linksIn(text) : std::vector<QUrl>{}) {
        std::optional<Coordinates> found = parseMapUrl(link);
        if (!found && shortLink && isShortLink(link))
            found = shortLink(link);
        if (found)
            places.push_back(mention(*found, GeoSource::link));
    }
    if (!hints.geoUri && !hints.typedPair)
        return places;
    // Blanking what was read leaves no new number behind: a match becomes a space.
    const QString withoutLinks = hints.link ? blanked(text, linkPattern()) : text;
    if (hints.geoUri) {
        for (auto it = geoUriPattern().globalMatch(withoutLinks); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (const std::optional<Coordinates> found = coordinatesOf(m.captured(1), m.captured(2)))
                places.push_back(mention(*found, GeoSource::link));
        }
    }
    const QString rest = hints.geoUri ? blanked(withoutLinks, geoUriPattern()) : withoutLinks;
    for (auto it = typedPattern().globalMatch(rest); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bool okLat = false;
        bool okLng = false;
        double lat = m.captured(1).toDouble(&okLat);
        double lng = m.captured(3).toDouble(&okLng);
        if (m.captured(2).compare(QLatin1String("s"), Qt::CaseInsensitive) == 0)
            lat = -std::abs(lat);
        if (m.captured(4).compare(QLatin1String("w"), Qt::CaseInsensitive) == 0)
            lng = -std::abs(lng);
        if (okLat && okLng && Coordinates::valid(lat, lng))
            places.push_back(mention(Coordinates{lat, lng}, GeoSource::text));
    }
    return places;
}

std::vector<QUrl> GeoFinder::linksIn(const QString& text)
{
    std::vector<QUrl> links;
    if (!geo_finder::hintsOf(text).link)
        return links;
    for (auto it = geo_finder::linkPattern().globalMatch(text); it.hasNext();) {
        QString link = it.next().captured();
        link.remove(geo_finder::trailingPunctuation());
        if (!link.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
            link.prepend(QStringLiteral("https://"));
        const QUrl url(link, QUrl::TolerantMode);
        if (url.isValid() && !url.host().isEmpty())
            links.push_back(url);
    }
    return links;
}

std::vector<QUrl> GeoFinder::shortLinksIn(const QString& text)
{
    std::vector<QUrl> links;
    for (QUrl& link : linksIn(text)) {
        if (isShortLink(link))
            links.push_back(std::move(link));
    }
    return links;
}

bool GeoFinder::isShortLink(const QUrl& url)
{
    const QString host = url.host().toLower();
    if (host == MapHosts::shortLinkHost())
        return true;
    return host == MapHosts::shortLinkDomain() && url.path().toLower().startsWith(QLatin1String("/maps"));
}

bool GeoFinder::isMapHost(const QUrl& url)
{
    const QString host = url.host().toLower();
    if (host == MapHosts::appleMapsHost())
        return true;
    const std::optional<QString> label = MapHosts::labelOnMapsDomain(host);
    if (!label)
        return false;
    if (*label == QLatin1String("maps"))
        return true;
    return (label->isEmpty() || *label == QLatin1String("www"))
           && url.path().toLower().startsWith(QLatin1String("/maps"));
}

std::optional<Coordinates> GeoFinder::parseMapUrl(const QUrl& url)
{
    using namespace geo_finder;
    if (!isMapHost(url))
        return std::nullopt;
    const QString whole = QUrl::fromPercentEncoding(url.toEncoded());
    if (const QRegularExpressionMatch m = placeDataPattern().match(whole); m.hasMatch()) {
        if (std::optional<Coordinates> found = coordinatesOf(m.captured(1), m.captured(2)))
            return found;
    }
    const std::optional<QHash<QString, QString>> query = queryOf(url);
    if (!query)
        return std::nullopt;
    for (const char* key : {"q", "query", "ll", "sll", "center", "destination", "daddr", "coordinates"}) {
        const auto value = query->constFind(QLatin1String(key));
        if (value == query->constEnd())
            continue;
        if (std::optional<Coordinates> found = pairIn(*value))
            return found;
    }
    const QString rawPath = url.path(QUrl::FullyEncoded);
    QStringList segments = rawPath.split(u'/');
    if (!segments.isEmpty() && segments.front().isEmpty())
        segments.removeFirst();
    for (QString& segment : segments)
        segment = decodedPart(segment).value_or(QString());
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        if (segments[i] != QLatin1String("search") && segments[i] != QLatin1String("place"))
            continue;
        if (std::optional<Coordinates> found = pairIn(segments[i + 1]))
            return found;
    }
    if (segments.contains(QStringLiteral("search")) || segments.contains(QStringLiteral("dir")))
        return std::nullopt;
    if (const QRegularExpressionMatch m = viewportPattern().match(rawPath); m.hasMatch())
        return coordinatesOf(m.captured(1), m.captured(2));
    return std::nullopt;
}

std::optional<QString> GeoFinder::labelOf(const QString& text)
{
    using namespace geo_finder;
    const QString bare = blanked(blanked(text, linkPattern()), geoUriPattern());
    QStringList kept;
    for (QString line : bare.split(u'\n')) {
        line.remove(locationPrefix());
        line = line.trimmed();
        if (line.isEmpty() || isTypedLine(line))
            continue;
        kept.append(line);
    }
    if (kept.isEmpty())
        return std::nullopt;
    return cutLabel(kept.join(QStringLiteral(", ")));
}

} // namespace pellum::location
