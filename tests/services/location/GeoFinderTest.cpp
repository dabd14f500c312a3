#include "services/chat/models/ChatEvent.h"
#include "services/location/models/GeoMention.h"
#include "services/location/utils/GeoFinder.h"

#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

#include <map>

namespace pellum::test {
namespace {

using location::GeoFinder;
using location::GeoMention;
using location::GeoSource;

chat::ChatEvent eventOf(chat::ChatContentType type, const QString& body, const QJsonObject& info = {})
{
    chat::ChatEvent::Fields f;
    f.id = QStringLiteral("$e");
    f.roomId = QStringLiteral("!r:pellum.test");
    f.senderId = QStringLiteral("@anna:pellum.test");
    f.content = body;
    f.contentType = type;
    if (!info.isEmpty())
        f.mediaInfo = chat::ChatMediaInfo::forContentType(type, info);
    return chat::ChatEvent(std::move(f));
}

//! "lat,lng source" of each place, the way a reader checks them.
QStringList described(const std::vector<GeoMention>& places)
{
    QStringList out;
    for (const GeoMention& p : places)
        out.append(GeoMention::formatCoordinate(p.latitude) + u',' + GeoMention::formatCoordinate(p.longitude) + u' '
                   + location::geoSourceName(p.source) + (p.formattedAddress ? u' ' + *p.formattedAddress : QString()));
    return out;
}

TEST(GeoMention, CoordinatesHaveAtMostSixDecimals)
{
    const std::pair<double, const char*> cases[] = {
        {52.52, "52.52"}, {13.4049541, "13.404954"}, {-0.1247, "-0.1247"}, {10.0, "10"},
        {0.0, "0"},       {-0.0000001, "0"},          {179.9999996, "180"}, {-33.8688, "-33.8688"}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(GeoMention::formatCoordinate(value), QString::fromLatin1(expected)) << value;
}

TEST(GeoMention, TheTagEscapesItsLabel)
{
    EXPECT_EQ((GeoMention{52.52, 13.405, GeoSource::pin, std::nullopt}.toTag()),
              QStringLiteral("<location lat=\"52.52\" lng=\"13.405\" source=\"pin\"/>"));
    EXPECT_EQ((GeoMention{1.5, -2, GeoSource::link, QStringLiteral("Bar \"Zum <Anker>\" & Co")}.toTag()),
              QStringLiteral("<location lat=\"1.5\" lng=\"-2\" source=\"link\" label=\"Bar &quot;Zum &lt;Anker&gt;&quot; &amp; Co\"/>"));
}

TEST(GeoFinder, APinIsTheLocationMessagesPlace)
{
    const QJsonObject pin{{QStringLiteral("geo_uri"), QStringLiteral("geo:52.5200,13.4050")}};
    EXPECT_EQ(described(GeoFinder::find(eventOf(chat::ChatContentType::location, QStringLiteral(" Brandenburg Gate "), pin), {})),
              QStringList{QStringLiteral("52.52,13.405 pin Brandenburg Gate")});
    // A body that is only the URI names no address; coordinates in the body are not read again.
    EXPECT_EQ(described(GeoFinder::find(eventOf(chat::ChatContentType::location, QStringLiteral("geo:52.52,13.405"), pin), {})),
              QStringList{QStringLiteral("52.52,13.405 pin")});
    EXPECT_TRUE(GeoFinder::find(eventOf(chat::ChatContentType::location, QStringLiteral("48.1, 11.5 somewhere")), {}).empty());
}

TEST(GeoFinder, VoiceNotesShowNoPlace)
{
    EXPECT_TRUE(GeoFinder::find(eventOf(chat::ChatContentType::audio, QStringLiteral("geo:52.52,13.405")), {}).empty());
}

TEST(GeoFinder, LinksUrisAndWrittenCoordinatesInTextOrder)
{
    const struct
    {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"meet at geo:52.5200,13.4050;u=35 ok", {QStringLiteral("52.52,13.405 link")}},
        {"https://www.google.com/maps/place/Cafe/@48.137154,11.576124,17z/data=!3m1!4b1!4m6!3m5!1s0x0:0x0!8m2!3d48.1372!4d11.5755",
         {QStringLiteral("48.1372,11.5755 link")}},
        {"https://maps.google.com/?q=40.7128,-74.0060.", {QStringLiteral("40.7128,-74.006 link")}},
        {"https://www.google.de/maps/search/?api=1&query=52.52%2C13.405", {QStringLiteral("52.52,13.405 link")}},
        {"(https://www.openstreetmap.org/?mlat=51.5008&mlon=-0.1247#map=17/51.5008/-0.1247)",
         {QStringLiteral("51.5008,-0.1247 link")}},
        {"https://www.openstreetmap.org/#map=15/35.6812/139.7671", {QStringLiteral("35.6812,139.7671 link")}},
        {"https://maps.apple.com/?ll=-33.8688,151.2093&q=Sydney", {QStringLiteral("-33.8688,151.2093 link")}},
        {"we are at -33.868800, 151.209300 now", {QStringLiteral("-33.8688,151.2093 text")}},
        {"40.7128° N, 74.0060° W", {QStringLiteral("40.7128,-74.006 text")}},
        {"first 48.137, 11.575 then https://maps.google.com/?q=52.52,13.405 then geo:48.137,11.575",
         {QStringLiteral("48.137,11.575 text"), QStringLiteral("52.52,13.405 link")}},
        // Numbers that are no place: a price, too few decimals, out of range, inside another link.
        {"price 12.50, 13.99; at 52.5, 13.4; 95.1234, 10.1234; https://example.org/a?x=52.5200,13.4050", {}},
        {"https://www.google.com/search?q=52.52,13.405", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(described(GeoFinder::findInText(QString::fromUtf8(c.text), {})), c.expected) << c.text;
}

TEST(GeoFinder, ShortLinksAreReadThroughTheLookup)
{
    const QString text = QStringLiteral("here: https://maps.app.goo.gl/AbC123, or https://goo.gl/maps/XyZ and https://maps.app.goo.gl/AbC123");
    EXPECT_EQ(GeoFinder::shortLinksIn(text),
              (QStringList{QStringLiteral("https://maps.app.goo.gl/AbC123"), QStringLiteral("https://goo.gl/maps/XyZ")}));

    std::map<QString, QString> resolved{
        {QStringLiteral("https://maps.app.goo.gl/AbC123"), QStringLiteral("https://www.google.com/maps/@50.1109,8.6821,15z")}};
    int asked = 0;
    const GeoFinder::ShortLinkLookup lookup = [&](const QString& link) -> std::optional<QString> {
        ++asked;
        const auto it = resolved.find(link);
        return it == resolved.end() ? std::nullopt : std::optional<QString>(it->second);
    };
    // The unresolved one contributes nothing; the repeated one is one place.
    EXPECT_EQ(described(GeoFinder::findInText(text, lookup)), QStringList{QStringLiteral("50.1109,8.6821 link")});
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(GeoFinder::findInText(text, {}).empty());
}

} // namespace
} // namespace pellum::test
