// The location resolver: drafted coordinates checked against the places of the record's
// messages, with one reverse-geocoding lookup per point.
#include "ResolverFixtures.h"

#include "services/dorvik/drafting/LocationResolver.h"
#include "services/location/service/LocationService.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <map>

namespace pellum::dorvik::test {
namespace {

using chat::ChatContentType;
using pellum::test::await;

//! Reverse geocoding answered from a table by the point's 6-decimal key; a point not in
//! the table waits for its completer, and `failing` points fail.
class FakeLocationService final : public location::LocationService
{
public:
    // Notes the question first, then looks for a failure, then for an answer, and otherwise leaves
    // the caller waiting. A point listed as both failing and answered therefore fails. Awaiting a
    // point that is in neither table never ends unless the test completes it.
    Future<std::vector<location::ReverseGeocodeEntry>> getLocationFromGeocode(double latitude, double longitude) override
    {
        char key[64];
        // The fixed six decimals make equal points share one key: 52.5201 is looked up as
        // 52.520100. Keys written in the tests need those trailing zeros.
        std::snprintf(key, sizeof key, "%.6f,%.6f", latitude, longitude);
        asked.push_back(key);
        if (failing.count(key))
            return Future<std::vector<location::ReverseGeocodeEntry>>::failed(
                std::make_exception_ptr(RecoverableError("maps service down")));
        if (const auto answer = answers.find(key); answer != answers.end()) {
            std::vector<location::ReverseGeocodeEntry> entries;
            for (const std::optional<QString>& address : answer->second)
                entries.push_back({address, location::LatLng{latitude, longitude}, std::nullopt});
            return Future<std::vector<location::ReverseGeocodeEntry>>::ready(std::move(entries));
        }
        // Asking twice for a waiting point keeps the first completer, so the size of this map does
        // not show how often the point was asked. The asked list does.
        pending.emplace(key, Completer<std::vector<location::ReverseGeocodeEntry>>());
        return pending.at(key).future();
    }
    // The resolvers never search places: this maps service knows none.
    Future<std::vector<location::Prediction>> getPredictions(const QString&) override
    {
        return Future<std::vector<location::Prediction>>::ready({});
    }
    Future<std::optional<location::PlaceDetails>> getLocationFromPlaceId(const QString&) override
    {
        return Future<std::optional<location::PlaceDetails>>::ready(std::nullopt);
    }
    Future<std::optional<location::ReverseGeocodeEntry>> getCurrentLocation() override
    {
        return Future<std::optional<location::ReverseGeocodeEntry>>::ready(std::nullopt);
    }

    // Several addresses per point are allowed, in the order the service would list them, and one
    // without a value stands for an entry with no address.
    std::map<std::string, std::vector<std::optional<QString>>> answers;
    std::set<std::string> failing;
    std::map<std::string, Completer<std::vector<location::ReverseGeocodeEntry>>> pending;
    std::vector<std::string> asked;
};

QJsonObject pinAt(const char* geoUri)
{
    return QJsonObject{{QStringLiteral("geo_uri"), QString::fromLatin1(geoUri)}};
}

class LocationResolverTest : public ::testing::Test
{
protected:
    // Waits for the outcome, so each accepted point needs an answer or a failure prepared
    // beforehand. The ids name the record's own messages, while the resolver is given all messages
    // and can tell where a refused point does occur.
    LocationResolution resolve(const Json& value, const std::vector<std::string>& ids)
    {
        return await(resolver.resolve(nullptr, value, messages, ids));
    }

    // Declared before the resolver because members are initialised in this order and the resolver
    // takes a copy of the pointer. Sharing it lets a test fill the tables after the resolver
    // exists.
    std::shared_ptr<FakeLocationService> places = std::make_shared<FakeLocationService>();
    // The callback finds no coordinates for a URL, so the place of $link has to come from the
    // numbers written in the link itself.
    LocationResolver resolver{places, [](const QUrl&) { return std::optional<location::Coordinates>(); }};
    // The distances matter. $near lies about 0.00004 from $pin, $corner lies 0.0002 north of it,
    // and $text and $same name one identical place. $voice repeats the pin's coordinates, but as
    // audio. Moving one of them changes which message wins in the tests below.
    DraftMessages messages = draftMessages({
        EventSpec("$pin", "12 Elm Street").kind(ChatContentType::location).media(std::nullopt, pinAt("geo:52.520008,13.404954")),
        EventSpec("$text", "Meet at 52.5201, 13.4050 please"),
        EventSpec("$link", "https://www.google.com/maps/@48.858370,2.294481,17z"),
        EventSpec("$near", "or 52.52005, 13.40500 works"),
        EventSpec("$voice", "52.520008, 13.404954").kind(ChatContentType::audio).media("mxc://pellum.test/v"),
        EventSpec("$other", "the other flat is at 40.712800, -74.006000"),
        EventSpec("$corner", "52.520208, 13.404954 is the corner"),
        EventSpec("$same", "again: 52.5201, 13.4050"),
    });
};

TEST_F(LocationResolverTest, ValuesAreReadAsNumbersOrRefused)
{
    // Prepared so that the accepted rows complete at once; the refused ones never reach a lookup.
    places->answers["52.520008,13.404954"] = {QStringLiteral("Elm Street 12, Berlin")};
    struct Case
    {
        const char* what;
        Json value;
        bool accepted;
    };
    // The nan and inf row matters because common number parsers accept both words, and such a
    // value would compare false with every distance.
    const std::vector<Case> cases = {
        {"numbers", Json::parse(R"({"lat":52.520008,"lng":13.404954})"), true},
        {"texts with blanks", Json::parse(R"({"lat":" 52.520008 ","lng":"13.404954  "})"), true},
        {"only lat", Json::parse(R"({"lat":52.520008})"), false},
        {"a text that is no number", Json::parse(R"({"lat":"north","lng":13.4})"), false},
        {"not a number at all", Json::parse(R"({"lat":"nan","lng":"inf"})"), false},
        {"a list", Json::parse(R"([52.520008,13.404954])"), false},
        {"a text", "52.520008, 13.404954", false},
    };
    for (const Case& c : cases) {
        const LocationResolution got = resolve(c.value, {"$pin"});
        EXPECT_EQ(got.value.has_value(), c.accepted) << c.what;
        // All refusals of form share one note, whether a member is missing, unreadable or the
        // value is not an object.
        if (!c.accepted) {
            EXPECT_EQ(got.note, "A location needs `lat` and `lng` as numbers copied from a <location> tag. Left empty.")
                << c.what;
        }
    }
}

TEST_F(LocationResolverTest, ThePlaceOfTheMessageIsStoredWithItsOwnCoordinatesAndAddress)
{
    // The first two entries have nothing to show, one missing and one blank, so the third is
    // taken, with its outer blanks removed.
    places->answers["52.520008,13.404954"] = {std::nullopt, QStringLiteral("  "), QStringLiteral(" Elm Street 12, Berlin ")};
    // Off by 0.00005 in both directions, which is close enough to match the pin. The stored value
    // has to be the pin's 52.520008 and 13.404954, not the drafted numbers.
    const LocationResolution got = resolve(Json::parse(R"({"lat":52.520058,"lng":13.404904})"), {"$pin"});
    ASSERT_TRUE(got.value);
    EXPECT_EQ(*got.value, Json::parse(R"({"lat":52.520008,"lng":13.404954,"formattedAddress":"Elm Street 12, Berlin"})"));
    EXPECT_EQ(got.note, "pin in $pin → Elm Street 12, Berlin");

    // A map link; a failed lookup and no label of its own leave its coordinates.
    places->failing.insert("48.858370,2.294481");
    const LocationResolution link = resolve(Json::parse(R"({"lat":48.85837,"lng":2.294481})"), {"$link"});
    ASSERT_TRUE(link.value);
    // With no address and no label, the coordinates become the address text, written without
    // trailing zeros: 48.858370 appears as 48.85837.
    EXPECT_EQ((*link.value)["formattedAddress"], "48.85837, 2.294481");
    EXPECT_EQ(link.note, "map link in $link → 48.85837, 2.294481");
}

// The address is chosen in three steps: the looked-up one, then the message's own label, then the
// coordinates. A pin has a label; coordinates typed in a text do not.
TEST_F(LocationResolverTest, AFailedOrBlankLookupLeavesTheLabelOrTheCoordinates)
{
    places->failing.insert("52.520008,13.404954");
    // A lookup that succeeds with only blank or missing addresses is treated like one that failed.
    places->answers["52.520100,13.405000"] = {QStringLiteral(""), std::nullopt};
    const LocationResolution pin = resolve(Json::parse(R"({"lat":52.520008,"lng":13.404954})"), {"$pin"});
    ASSERT_TRUE(pin.value);
    EXPECT_EQ(pin.note, "pin in $pin → 12 Elm Street");
    const LocationResolution text = resolve(Json::parse(R"({"lat":52.5201,"lng":13.405})"), {"$text"});
    ASSERT_TRUE(text.value);
    EXPECT_EQ(text.note, "coordinates in $text → 52.5201, 13.405");
    // Asked again: the remembered outcome, no new lookup.
    (void)resolve(Json::parse(R"({"lat":52.520008,"lng":13.404954})"), {"$pin"});
    // Three questions but two lookups: the failed one for the pin is remembered too and not tried
    // again.
    EXPECT_EQ(places->asked.size(), 2u);
}

// A point found only in another message is refused, but the note names that message so the draft
// can be corrected by adding its id. A point found nowhere gets a different note.
TEST_F(LocationResolverTest, CoordinatesOfNoRecordMessageAreLeftEmptyWithWhereTheyAre)
{
    // An answer is ready for this point, so the empty asked list at the end shows that refusal
    // comes before any lookup, not that a lookup went unanswered.
    places->answers["40.712800,-74.006000"] = {QStringLiteral("New York")};
    // 0.0002 away from every place of the record's messages.
    const LocationResolution elsewhere = resolve(Json::parse(R"({"lat":40.7128,"lng":-74.006})"), {"$pin", "$text"});
    EXPECT_FALSE(elsewhere.value);
    EXPECT_EQ(elsewhere.note, "40.7128, -74.006 is the location in `$other`, which is not one of this record's messages. "
                              "Left empty. If that location belongs to this record, add `$other` to its message_ids.");
    // 0.0002 from the record's pin, on the place of another message.
    const LocationResolution off = resolve(Json::parse(R"({"lat":52.520208,"lng":13.404954})"), {"$pin"});
    EXPECT_FALSE(off.value);
    EXPECT_EQ(off.note, "52.520208, 13.404954 is the location in `$corner`, which is not one of this record's messages. "
                        "Left empty. If that location belongs to this record, add `$corner` to its message_ids.");
    // Far from each place in the fixture, so there is no message to suggest.
    const LocationResolution nowhere = resolve(Json::parse(R"({"lat":1.5,"lng":2.5})"), {"$pin"});
    EXPECT_FALSE(nowhere.value);
    EXPECT_EQ(nowhere.note, "1.5, 2.5 is not in any message. Left empty: coordinates only come from a <location> tag.");
    EXPECT_TRUE(places->asked.empty());
}

TEST_F(LocationResolverTest, TheClosestPlaceWinsAndATieGoesToTheEarlierMessage)
{
    places->answers["52.520100,13.405000"] = {QStringLiteral("Near the text")};
    places->answers["52.520050,13.405000"] = {QStringLiteral("Near the near one")};
    places->answers["52.520008,13.404954"] = {QStringLiteral("At the pin")};
    // Exactly 1e-4 from the text's place still counts.
    const LocationResolution edge = resolve(Json::parse(R"({"lat":52.5202,"lng":13.4051})"), {"$text"});
    ASSERT_TRUE(edge.value);
    EXPECT_EQ(edge.note, "coordinates in $text → Near the text");
    // 52.52007: 0.00003 from the text's place, 0.00002 from the near one's.
    const LocationResolution closer = resolve(Json::parse(R"({"lat":52.52007,"lng":13.405})"), {"$text", "$near"});
    EXPECT_EQ(closer.note, "coordinates in $near → Near the near one");
    // Two messages at one place are as far: the message listed first wins, whichever it is.
    const LocationResolution tieText = resolve(Json::parse(R"({"lat":52.52012,"lng":13.405})"), {"$text", "$same"});
    EXPECT_EQ(tieText.note, "coordinates in $text → Near the text");
    // The same two messages with the ids swapped. $same comes later in the fixture but wins here,
    // so the order of the record's ids decides, not the order of the messages.
    const LocationResolution tieSame = resolve(Json::parse(R"({"lat":52.52012,"lng":13.405})"), {"$same", "$text"});
    EXPECT_EQ(tieSame.note, "coordinates in $same → Near the text");
}

// The audio message's text holds the very coordinates asked for, yet the place is credited to
// $pin. With only $voice in the record, it is refused as belonging to another message.
TEST_F(LocationResolverTest, AudioNeverGivesAPlace)
{
    const LocationResolution got = resolve(Json::parse(R"({"lat":52.520008,"lng":13.404954})"), {"$voice"});
    EXPECT_FALSE(got.value);
    // Finding the text at position 0 makes this a check of the note's beginning only.
    EXPECT_EQ(got.note.rfind("52.520008, 13.404954 is the location in `$pin`", 0), 0u) << got.note;
}

TEST_F(LocationResolverTest, TwoRecordsAtOnePlaceShareOneLookup)
{
    auto first = resolver.resolve(nullptr, Json::parse(R"({"lat":52.520008,"lng":13.404954})"), messages, {"$pin"});
    // Slightly off the pin, by 0.000032 and 0.000006, but matched to it. Lookups are shared by the
    // place found, not by the drafted numbers, so this joins the one already waiting.
    auto second = resolver.resolve(nullptr, Json::parse(R"({"lat":52.52004,"lng":13.40496})"), messages, {"$pin"});
    ASSERT_EQ(places->pending.size(), 1u);
    EXPECT_FALSE(first.isReady());
    // The point was left out of the answers on purpose, so both resolutions are still open at this
    // moment and one completion has to settle them together.
    places->pending.begin()->second.complete({{QStringLiteral("Elm Street 12, Berlin"), location::LatLng{52.520008, 13.404954}, std::nullopt}});
    EXPECT_EQ(await(first).note, "pin in $pin → Elm Street 12, Berlin");
    EXPECT_EQ(await(second).note, "pin in $pin → Elm Street 12, Berlin");
    // This list is the real proof of a single lookup, as the waiting map would hold one entry even
    // after two questions.
    EXPECT_EQ(places->asked, std::vector<std::string>{"52.520008,13.404954"});
    EXPECT_EQ(resolver.lookups(), 1u);
}

} // namespace
} // namespace pellum::dorvik::test
