/*
 * Checks the place finder against literal inputs: map URLs, hosts, free text and whole messages,
 * each paired with a written-out result. Most tests loop over a table and stream the input on
 * failure, so a broken row names itself. Places are compared as short strings built by described
 * and coordinatesText, which makes their order, source and label part of the check. Messages come
 * from eventOf and pinAt, and the last test passes in its own lookup, so no network is involved.
 */
#include "services/chat/models/ChatEvent.h"
#include "services/location/models/GeoMention.h"
#include "services/location/utils/GeoFinder.h"
#include "services/location/utils/MapHosts.h"
#include "tests/services/location/MessageEvents.h"

#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace pellum::test {
namespace {

using location::Coordinates;
using location::GeoFinder;
using location::GeoMention;
using location::GeoSource;

// With the default empty info the event carries no media information at all, because messageEvent
// sets it only for a non-empty object.
chat::ChatEvent eventOf(chat::ChatContentType type, const QString& body, const QJsonObject& info = {})
{
    return messageEvent(type, body, info);
}

// The coordinates travel in the media information, apart from the body, so a test can make the two
// disagree. Even pinAt(0, 0, ...) passes a non-empty object, so the event still has media
// information and the fallback to the body is what gets tested.
chat::ChatEvent pinAt(double lat, double lng, const QString& body)
{
    return eventOf(chat::ChatContentType::location, body,
                   QJsonObject{{QStringLiteral("latitude"), lat}, {QStringLiteral("longitude"), lng}});
}

//! "lat,lng source[ label]" of each place, the way a reader checks them.
QStringList described(const std::vector<GeoMention>& places)
{
    // Keeps the order of the places, so comparing two lists also checks which place comes first.
    // Coordinates pass through formatCoordinate: 13.4050 in a text is expected as "13.405", and
    // differences beyond six decimals don't show. A place without a label ends at its source name,
    // with no trailing space.
    QStringList out;
    for (const GeoMention& p : places)
        out.append(GeoMention::formatCoordinate(p.latitude) + u',' + GeoMention::formatCoordinate(p.longitude) + u' '
                   + location::geoSourceName(p.source) + (p.formattedAddress ? u' ' + *p.formattedAddress : QString()));
    return out;
}

// Turns a missing result into "none", so that a table can state success and failure in one string
// column.
QString coordinatesText(const std::optional<Coordinates>& c)
{
    return c ? GeoMention::formatCoordinate(c->lat) + u',' + GeoMention::formatCoordinate(c->lng) : QStringLiteral("none");
}

TEST(GeoMention, CoordinatesHaveAtMostSixDecimals)
{
    // The rows cover rounding as well as trimming: 0.12345678 goes up to 0.123457, 13.4049541 goes
    // down to 13.404954, and 179.9999996 carries all the way to 180. -0.0000001 rounds to zero and
    // must lose its sign too, or the result would read "-0".
    const std::pair<double, const char*> cases[] = {
        {12.5, "12.5"},  {10.0, "10"},  {0.12345678, "0.123457"}, {13.4049541, "13.404954"},
        {-0.1247, "-0.1247"}, {0.0, "0"}, {-0.0000001, "0"}, {179.9999996, "180"}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(GeoMention::formatCoordinate(value), QString::fromLatin1(expected)) << value;
}

TEST(GeoMention, TheTagAndItsEscapedLabel)
{
    // The extra parentheses keep the commas of the braced initializer from being read as separate
    // macro arguments.
    EXPECT_EQ((GeoMention{12.5, 10, GeoSource::link, QStringLiteral("A & B")}.toTag()),
              QStringLiteral("<location lat=\"12.5\" lng=\"10\" source=\"link\" label=\"A &amp; B\"/>"));
    EXPECT_EQ((GeoMention{52.52, 13.405, GeoSource::pin, std::nullopt}.toTag()),
              QStringLiteral("<location lat=\"52.52\" lng=\"13.405\" source=\"pin\"/>"));
    // The attribute is delimited by double quotes, so a quote in the label has to be escaped or it
    // would end the attribute early. The apostrophe in "Joe's" can't do that and stays as it is.
    EXPECT_EQ((GeoMention{1.5, -2, GeoSource::text, QStringLiteral("Bar \"Zum <Anker>\" Joe's")}.toTag()),
              QStringLiteral("<location lat=\"1.5\" lng=\"-2\" source=\"text\" label=\"Bar &quot;Zum &lt;Anker&gt;&quot; Joe's\"/>"));
    EXPECT_EQ((GeoMention{1.5, -2, GeoSource::pin, QStringLiteral("Home")}.toString()),
              QStringLiteral("GeoMention(1.5, -2, pin, Home)"));
}

TEST(GeoCoordinates, ValidCoordinates)
{
    // Comparisons with NaN are false, so a check that only asks whether a value lies outside the
    // range would let it through. Both positions are tried.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The range ends belong to the range: 90 and 180 pass, 90.0001 and 180.0001 don't. Zero is
    // refused only when both values are zero, hence the rows (0, 1) and (1, 0) on the valid side.
    const struct
    {
        double lat, lng;
        bool valid;
    } cases[] = {{90, 180, true}, {-90, -180, true}, {0, 1, true}, {1, 0, true}, {0, 0, false},
                 {90.0001, 1, false}, {1, 180.0001, false}, {nan, 1, false}, {1, nan, false}};
    for (const auto& c : cases)
        EXPECT_EQ(Coordinates::valid(c.lat, c.lng), c.valid) << c.lat << "," << c.lng;
}

TEST(GeoFinder, MapUrlsInTheirOrder)
{
    // Expected values are in formatCoordinate's form, so "-74.0060" in a URL is awaited as
    // "-74.006". Several rows differ from a neighbour only in encoding: %21 for the exclamation
    // mark in a place's data, %2C for the comma, and "+" or %20 for a space after it. When rows
    // are added, a URL with two candidate pairs should give them different numbers, as here, so
    // the result shows which one won.
    const struct
    {
        const char* url;
        const char* expected;
    } cases[] = {
        // A place's data beats the map centre.
        {"https://www.google.com/maps/place/Cafe/@48.137154,11.576124,17z/data=!3m1!4b1!4m6!3m5!1s0x0:0x0!8m2!3d48.1372!4d11.5755",
         "48.1372,11.5755"},
        {"https://www.google.com/maps/place/Cafe/data=%213d48.1372%214d11.5755", "48.1372,11.5755"},
        // The keys in their order: "q" before "ll".
        {"https://maps.google.com/?ll=1.5,2.5&q=40.7128,-74.0060", "40.7128,-74.006"},
        {"https://maps.google.de/?sll=1.5,2.5&center=3.5,4.5", "1.5,2.5"},
        {"https://www.google.com/maps/dir/?api=1&destination=52.52%2C13.405", "52.52,13.405"},
        {"https://maps.google.co.uk/maps?daddr=51.5,-0.12", "51.5,-0.12"},
        {"https://maps.google.com/?coordinates=loc:%2012.5,%2010", "12.5,10"},
        {"https://maps.google.com/?q=52.52,+13.405", "52.52,13.405"},
        // Keys that are no pair are passed over.
        {"https://maps.google.com/?q=Brandenburg+Gate&ll=52.5163,13.3777", "52.5163,13.3777"},
        // A path segment after "search" or "place".
        {"https://www.google.com/maps/search/52.52,+13.405", "52.52,13.405"},
        {"https://www.google.com/maps/place/52.52%2C13.405/@1.5,2.5,15z", "52.52,13.405"},
        // The map centre only on pages that are no search and no directions.
        {"https://www.google.com/maps/@50.1109,8.6821,15z", "50.1109,8.6821"},
        {"https://www.google.com/maps/search/pizza/@50.1109,8.6821,15z", "none"},
        {"https://www.google.com/maps/dir/A/B/@50.1109,8.6821,15z", "none"},
        {"https://maps.apple.com/?ll=-33.8688,151.2093&q=Sydney", "-33.8688,151.2093"},
        // (0, 0) and out of range are no place; an undecodable query gives none.
        {"https://maps.google.com/?q=0,0", "none"},
        {"https://maps.google.com/?q=91.5,10", "none"},
        {"https://maps.google.com/?x=%FF&q=52.52,13.405", "none"},
        // Not on a map host: another site, a search page, look-alike domains.
        {"https://example.org/maps?q=52.52,13.405", "none"},
        {"https://www.google.com/search?q=52.52,13.405", "none"},
        {"https://maps.google.example.net/?q=52.52,13.405", "none"},
        {"https://google.evil.com/maps?q=52.52,13.405", "none"},
        {"https://notgoogle.com/maps?q=52.52,13.405", "none"},
        {"https://www.openstreetmap.org/?mlat=51.5008&mlon=-0.1247", "none"},
    };
    // Comparing text rather than doubles avoids exact floating-point equality and lets "none"
    // stand beside real coordinates.
    for (const auto& c : cases)
        EXPECT_EQ(coordinatesText(GeoFinder::parseMapUrl(QUrl(QString::fromUtf8(c.url)))), QString::fromUtf8(c.expected))
            << c.url;
}

TEST(GeoFinder, HostRules)
{
    const struct
    {
        const char* url;
        bool mapHost;
        bool shortLink;
    } cases[] = {
        {"https://maps.google.com/x", true, false},
        {"https://maps.google.co.jp/x", true, false},
        {"https://www.google.de/maps/place/x", true, false},
        {"https://google.com/maps", true, false},
        {"https://www.google.com/search", false, false},
        {"https://mail.google.com/maps", false, false},
        {"https://maps.google.example.net/", false, false},
        {"https://maps.google.com.evil.org/", false, false},
        {"https://maps.google.zz/", false, false},
        {"https://MAPS.APPLE.COM/?q=1", true, false},
        {"https://maps.app.goo.gl/AbC123", false, true},
        {"https://goo.gl/maps/XyZ", false, true},
        {"https://goo.gl/MAPS/XyZ", false, true},
        {"https://goo.gl/other", false, false},
        {"https://maps.app.goo.gl.evil.org/AbC", false, false},
    };
    for (const auto& c : cases) {
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(GeoFinder::isMapHost(url), c.mapHost) << c.url;
        EXPECT_EQ(GeoFinder::isShortLink(url), c.shortLink) << c.url;
    }
    // The label is what precedes the Google domain, and a two-part ending such as co.uk counts as
    // part of that domain. With google.example.net the domain isn't accepted, so there is no
    // label, rather than an empty one.
    EXPECT_EQ(location::MapHosts::labelOnMapsDomain(QStringLiteral("consent.google.co.uk")), QStringLiteral("consent"));
    EXPECT_EQ(location::MapHosts::labelOnMapsDomain(QStringLiteral("consent.google.example.net")), std::nullopt);
}

TEST(GeoFinder, LinksInText)
{
    // Closing punctuation belongs to the sentence: the final dot of "2.5." and the bracket, quote
    // and exclamation mark are left out of the link. A link written without a scheme gets https. A
    // dot alone makes no link, as "no.links" shows.
    const struct
    {
        const char* text;
        QStringList links;
    } cases[] = {
        {"see https://maps.google.com/?q=1.5,2.5.", {QStringLiteral("https://maps.google.com/?q=1.5,2.5")}},
        {"(maps.app.goo.gl/AbC)", {QStringLiteral("https://maps.app.goo.gl/AbC")}},
        {"www.google.com/maps/@1.5,2.5,3z!", {QStringLiteral("https://www.google.com/maps/@1.5,2.5,3z")}},
        {"goo.gl/maps/XyZ and 'https://example.org/a'", {QStringLiteral("https://goo.gl/maps/XyZ"), QStringLiteral("https://example.org/a")}},
        {"plain words, no.links here", {}},
        // Links without a slash, in capitals.
        {"WWW.Example.org", {QStringLiteral("https://www.example.org")}},
        {"at MAPS.GOOGLE.DE?q=1.5,2.5", {QStringLiteral("https://maps.google.de?q=1.5,2.5")}},
    };
    for (const auto& c : cases) {
        // The links are gathered in the order found, and the comparison depends on that order.
        QStringList found;
        for (const QUrl& url : GeoFinder::linksIn(QString::fromUtf8(c.text)))
            found.append(url.toString());
        EXPECT_EQ(found, c.links) << c.text;
    }
}

TEST(GeoFinder, PlacesInText)
{
    // A hemisphere letter sets the sign instead of flipping it: "12.3456° S" becomes -12.3456, and
    // "-12.3456 S" stays -12.3456. Typed pairs need four decimals in both numbers, so "1.234,
    // 2.3456" is refused, while a geo URI is explicit enough to be taken with one decimal, as in
    // "geo:1.5,2.5". The words "sharp" and "works" begin with hemisphere letters and guard against
    // reading just the first letter.
    const struct
    {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"meet at geo:52.5200,13.4050;u=35 ok", {QStringLiteral("52.52,13.405 link")}},
        {"we are at -33.868800, 151.209300 now", {QStringLiteral("-33.8688,151.2093 text")}},
        {"12.3456° S, 45.6789° W", {QStringLiteral("-12.3456,-45.6789 text")}},
        {"-12.3456 S 45.6789 e", {QStringLiteral("-12.3456,45.6789 text")}},
        {"40.7128;-74.0060", {QStringLiteral("40.7128,-74.006 text")}},
        // A word after the numbers is no hemisphere.
        {"or 52.52005, 13.40500 works", {QStringLiteral("52.52005,13.405 text")}},
        {"at 52.52005 sharp 13.40500 east", {}},
        // Three decimals, out of range, (0, 0) and numbers glued to others are no place.
        {"at 52.520, 13.405", {}},
        {"95.1234, 10.1234 and 10.1234, 181.1234", {}},
        {"geo:91,10 geo:10,181 geo:0,0", {}},
        {"v1.52.5200, 13.4050", {}},
        // Links first, then URIs, then typed coordinates; numbers inside links are the link's.
        {"first 48.1370, 11.5750 then geo:1.5,2.5 then https://maps.google.com/?q=52.52,13.405",
         {QStringLiteral("52.52,13.405 link"), QStringLiteral("1.5,2.5 link"), QStringLiteral("48.137,11.575 text")}},
        {"https://example.org/a?x=52.5200,13.4050", {}},
        // A URI in capitals; numbers at the text's very start and end.
        {"GEO:52.5200,13.4050", {QStringLiteral("52.52,13.405 link")}},
        {"1.2345 2.3456", {QStringLiteral("1.2345,2.3456 text")}},
        {"at 1.234, 2.3456", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(described(GeoFinder::inText(QString::fromUtf8(c.text))), c.expected) << c.text;
}

TEST(GeoFinder, MessagesAndTheirPlaces)
{
    using chat::ChatContentType;
    // The tags column is counted without resolving or merging anything, so it may exceed the
    // number of places found but doesn't fall below it in these rows. In the row with a link and a
    // typed pair, 52.520001 and 52.520004 differ by 0.000003 degrees and still count as one place;
    // the link, found first, is kept, while the tag count stays 2.
    const struct
    {
        const char* what;
        chat::ChatEvent event;
        QStringList expected;
        int tags;
    } cases[] = {
        {"a valid pin wins over its text", pinAt(52.52, 13.405, QStringLiteral("Brandenburg Gate\n48.1370, 11.5750")),
         {QStringLiteral("52.52,13.405 pin Brandenburg Gate")}, 1},
        {"a pin at (0, 0) falls back to its text", pinAt(0, 0, QStringLiteral("Location: 1 Elm Street\n48.1370, 11.5750")),
         {QStringLiteral("48.137,11.575 pin 1 Elm Street")}, 1},
        {"a pin without place", pinAt(0, 0, QStringLiteral("somewhere")), {}, 1},
        {"a pin whose text is only a URI", pinAt(52.52, 13.405, QStringLiteral("geo:52.52,13.405")),
         {QStringLiteral("52.52,13.405 pin")}, 1},
        {"a voice note", eventOf(ChatContentType::audio, QStringLiteral("geo:52.52,13.405")), {}, 0},
        {"a link and the same place typed",
         eventOf(ChatContentType::text, QStringLiteral("https://maps.google.com/?q=52.520001,13.405 or 52.520004, 13.4050")),
         {QStringLiteral("52.520001,13.405 link")}, 2},
        {"an empty text", eventOf(ChatContentType::text, QString()), {}, 0},
        {"a short link counts before it is resolved", eventOf(ChatContentType::text, QStringLiteral("https://maps.app.goo.gl/AbC")),
         {}, 1},
    };
    for (const auto& c : cases) {
        // No lookup is given here, so a short link yields no place although countTags includes it.
        EXPECT_EQ(described(GeoFinder::find(c.event, {})), c.expected) << c.what;
        EXPECT_EQ(GeoFinder::countTags(c.event), c.tags) << c.what;
    }
}

TEST(GeoFinder, LabelsOfLocationMessages)
{
    // One character over the longest label that is kept whole. The cut leaves 159 characters plus
    // the ellipsis, 160 in all, while the text of exactly 160 below is untouched.
    const QString long161 = QString(161, u'x');
    // The leading words "Location:" and "live location :" are dropped regardless of case and
    // surrounding spaces, and the remaining lines are joined by a comma. Lines holding nothing but
    // a link, a URI or coordinates are left out, yet "near 52.5200, 13.4050" has a word in it and
    // stays whole. In the emoji row, a cut after 159 units would fall between the two halves of
    // the character, so the text ends after 158.
    const struct
    {
        QString text;
        std::optional<QString> label;
    } cases[] = {
        {QStringLiteral("Location: 12 Elm Street"), QStringLiteral("12 Elm Street")},
        {QStringLiteral("  live location :  Cafe Rosa\n\nMain Square 1\nhttps://maps.google.com/?q=1.5,2.5"),
         QStringLiteral("Cafe Rosa, Main Square 1")},
        {QStringLiteral("geo:1.5,2.5\n52.5200, 13.4050"), std::nullopt},
        {QStringLiteral("near 52.5200, 13.4050"), QStringLiteral("near 52.5200, 13.4050")},
        {long161, QString(159, u'x') + QStringLiteral("…")},
        {QString(160, u'y'), QString(160, u'y')},
        // A character of two units is not cut in half.
        {QString(158, u'z') + QStringLiteral("😀") + QStringLiteral("tail"), QString(158, u'z') + QStringLiteral("…")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GeoFinder::labelOf(c.text), c.label) << c.text.toStdString();
}

TEST(GeoFinder, ShortLinksAreReadThroughTheLookup)
{
    // The same link stands at both ends, and one in the middle has no scheme. shortLinksIn reports
    // both occurrences; merging happens later, on the places.
    const QString text = QStringLiteral("here: https://maps.app.goo.gl/AbC123, or goo.gl/maps/XyZ and https://maps.app.goo.gl/AbC123");
    QStringList shortLinks;
    for (const QUrl& url : GeoFinder::shortLinksIn(text))
        shortLinks.append(url.toString());
    EXPECT_EQ(shortLinks, (QStringList{QStringLiteral("https://maps.app.goo.gl/AbC123"), QStringLiteral("https://goo.gl/maps/XyZ"),
                                       QStringLiteral("https://maps.app.goo.gl/AbC123")}));

    // Only one of the two distinct links is known, so the other takes the path of a link that
    // couldn't be resolved.
    std::map<QString, Coordinates> resolved{{QStringLiteral("https://maps.app.goo.gl/AbC123"), Coordinates{50.1109, 8.6821}}};
    int asked = 0;
    const GeoFinder::ShortLinkLookup lookup = [&](const QUrl& link) -> std::optional<Coordinates> {
        ++asked;
        const auto it = resolved.find(link.toString());
        return it == resolved.end() ? std::nullopt : std::optional<Coordinates>(it->second);
    };
    // The unresolved one gives nothing; the repeated one is one place.
    EXPECT_EQ(described(GeoFinder::find(eventOf(chat::ChatContentType::text, text), lookup)),
              QStringList{QStringLiteral("50.1109,8.6821 link")});
    // The lookup runs once per occurrence, the repeated link included: two for AbC123 and one for
    // XyZ. It therefore has to be cheap enough to call repeatedly.
    EXPECT_EQ(asked, 3);
    // inText takes no lookup, so short links contribute nothing there.
    EXPECT_TRUE(GeoFinder::inText(text).empty());
}

} // namespace
} // namespace pellum::test
