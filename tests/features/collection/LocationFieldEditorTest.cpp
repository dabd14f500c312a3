// The location picker and the location field editor over a places service whose answers
// the test releases one by one: numbered searches, the dropdown's entries, place details,
// map taps and their addresses, removal, and the one save on close.
#include "core/async/Clock.h"
#include "features/collection/field_editors/FieldEditorStates.h"
#include "features/collection/field_editors/LocationPickerState.h"
#include "features/collection/field_editors/LocationWidgetState.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/schema_fields/LocationSchemaField.h"
#include "services/location/utils/ViewportZoom.h"
#include "tests/support/AsyncTestUtils.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <deque>

namespace pellum::test {
namespace location_field_editor_test {

using namespace collection;
using namespace std::chrono_literals;
using location::LatLng;
using location::PlaceDetails;
using location::Prediction;
using location::ReverseGeocodeEntry;
using Entries = LocationPickerState::Entries;
using Suffix = LocationPickerState::Suffix;

//! A places service whose every answer waits for the test.
class HeldPlaces : public location::LocationService
{
public:
    // The four overrides share one pattern: store the argument, if there is one, with a fresh
    // completer and hand out that completer's future. A call therefore leaves an entry the test
    // can count and read, and stays pending until the test completes it.
    Future<std::vector<ReverseGeocodeEntry>> getLocationFromGeocode(double latitude, double longitude) override
    {
        geocodes.push_back({{latitude, longitude}, {}});
        return geocodes.back().second.future();
    }
    Future<std::vector<Prediction>> getPredictions(const QString& input) override
    {
        searches.push_back({input, {}});
        return searches.back().second.future();
    }
    Future<std::optional<PlaceDetails>> getLocationFromPlaceId(const QString& placeId) override
    {
        details.push_back({placeId, {}});
        return details.back().second.future();
    }
    Future<std::optional<ReverseGeocodeEntry>> getCurrentLocation() override
    {
        current.emplace_back();
        return current.back().future();
    }

    // The index into a queue is the order of the calls, so searches[0] is the oldest search and
    // back() the newest. A deque's push_back leaves references to its elements valid, so a new
    // call does not disturb a completer already in use.
    std::deque<std::pair<LatLng, Completer<std::vector<ReverseGeocodeEntry>>>> geocodes;
    std::deque<std::pair<QString, Completer<std::vector<Prediction>>>> searches;
    std::deque<std::pair<QString, Completer<std::optional<PlaceDetails>>>> details;
    std::deque<Completer<std::optional<ReverseGeocodeEntry>>> current;
};

Prediction prediction(const char* id, const char* description, const char* main = "", const char* secondary = "")
{
    Prediction p;
    p.description = QString::fromUtf8(description);
    p.placeId = QString::fromUtf8(id);
    p.mainText = QString::fromUtf8(main);
    p.secondaryText = QString::fromUtf8(secondary);
    return p;
}

ReverseGeocodeEntry entry(const char* address)
{
    ReverseGeocodeEntry e;
    e.formattedAddress = QString::fromUtf8(address);
    return e;
}

class LocationPickerTest : public ::testing::Test
{
protected:
    // Builds a picker whose places service is the held one and whose change callback appends to
    // reports. The size of reports is thus the number of changes announced so far, and its last
    // entry the newest. The callbacks point back at the fixture, so the picker must be gone before
    // the fixture is.
    std::unique_ptr<LocationPickerState> picker(LocationSelection start = {}, double mapHeight = 200)
    {
        LocationPickerPorts ports;
        ports.places = [this]() -> location::LocationService& { return places; };
        return std::make_unique<LocationPickerState>(ports, std::move(start),
                                                     [this](const LocationSelection& s) { reports.push_back(s); },
                                                     mapHeight);
    }
    static LocationSelection at(double lat, double lng, const char* address)
    {
        return {lat, lng, QString::fromUtf8(address), std::nullopt};
    }

    // Nothing passes this clock to the picker: it takes effect by existing, and the picker's
    // delays run out when a test calls advance.
    async::FakeClock clock;
    HeldPlaces places;
    std::vector<LocationSelection> reports;
};

// Letters arrive at 0, 100 and 200 ms, and each restarts the 300 ms wait. The search is due at 500
// ms: 299 ms after the last letter there is none, and one more millisecond starts it. A wait
// counted from the first letter would have fired at 300.
TEST_F(LocationPickerTest, FastTypingStartsOneSearchAfterTheLastLetterAndALateAnswerIsDropped)
{
    const auto p = picker();
    p->textEdited(QStringLiteral("B"));
    clock.advance(100ms);
    p->textEdited(QStringLiteral("Be"));
    clock.advance(100ms);
    p->textEdited(QStringLiteral("Ber "));
    EXPECT_TRUE(p->searching());
    EXPECT_TRUE(p->dropdownShown());
    EXPECT_EQ(p->entries(), Entries::searching);
    clock.advance(299ms);
    EXPECT_TRUE(places.searches.empty());
    clock.advance(1ms);
    ASSERT_EQ(places.searches.size(), 1u);
    EXPECT_EQ(places.searches[0].first, QStringLiteral("Ber")) << "the text is trimmed";

    // A newer search starts before the older one answers; the older answer is not shown.
    p->textEdited(QStringLiteral("Bern"));
    clock.advance(300ms);
    ASSERT_EQ(places.searches.size(), 2u);
    // The text has moved on to the newer search, so this answer must neither fill the list nor end
    // the searching state, which belongs to the search still open.
    places.searches[0].second.complete({prediction("fx-berlin", "Berlin, Germany", "Berlin", "Germany")});
    settle();
    EXPECT_TRUE(p->suggestions().empty());
    EXPECT_TRUE(p->searching());
    places.searches[1].second.complete({prediction("fx-bern", "Bern, Switzerland")});
    settle();
    ASSERT_EQ(p->suggestions().size(), 1u);
    EXPECT_EQ(p->suggestions()[0].placeId, QStringLiteral("fx-bern"));
    EXPECT_FALSE(p->searching());
    EXPECT_EQ(p->entries(), Entries::suggestions);
    const QVariantList rows = p->property("suggestions").toList();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value<PlaceSuggestion>().title, QStringLiteral("Bern, Switzerland")) << "no main text: the description";
    EXPECT_TRUE(reports.empty()) << "searching reports nothing";
}

// Blanks count as no text, since the text is trimmed before it is used. The second edit must
// cancel the wait begun by the first: a full second, well past 300 ms, passes without a search.
TEST_F(LocationPickerTest, EmptyingTheTextOffersTheCurrentLocationAndCancelsThePendingSearch)
{
    const auto p = picker();
    p->textEdited(QStringLiteral("Par"));
    p->textEdited(QStringLiteral("  "));
    EXPECT_EQ(p->entries(), Entries::currentLocation);
    EXPECT_FALSE(p->searching());
    EXPECT_TRUE(p->dropdownShown());
    clock.advance(1s);
    EXPECT_TRUE(places.searches.empty());

    // Failed suggestions are an empty list.
    p->textEdited(QStringLiteral("Zz"));
    clock.advance(300ms);
    places.searches[0].second.completeError(std::runtime_error("offline"));
    settle();
    EXPECT_EQ(p->entries(), Entries::noResults);
}

// Opening on a stored address runs no search, so there are no suggestions, yet the text is not
// empty either and the current location is not offered. What is left is the no-results entry.
// Typing then swaps the suffix from removing the selection to clearing the text.
TEST_F(LocationPickerTest, AStoredAddressFocusedBeforeTypingShowsNoResults)
{
    const auto p = picker(at(48.8566, 2.3522, "Paris, France"));
    EXPECT_FALSE(p->editing());
    EXPECT_EQ(p->suffix(), Suffix::removeSelection);
    p->focusGained();
    EXPECT_TRUE(p->dropdownShown());
    EXPECT_EQ(p->entries(), Entries::noResults);
    EXPECT_TRUE(reports.empty()) << "opening reports nothing";
    p->textEdited(QStringLiteral("Paris, Fr"));
    EXPECT_EQ(p->suffix(), Suffix::clear);
    p->closeDropdown(true);
    EXPECT_FALSE(p->dropdownShown());
    EXPECT_EQ(p->searchText(), QStringLiteral("Paris, France")) << "the text returns to the selected address";
}

// A choice goes through two stages: the suggestion's description stands in the field while the
// details are fetched, and the details' formatted address replaces it when they arrive. The single
// report comes with the second stage, when a point is known.
TEST_F(LocationPickerTest, AChosenPlaceBecomesTheSelectionAndMissingDetailsKeepTheOldOne)
{
    const auto p = picker(at(1, 2, "Old Street"));
    p->textEdited(QStringLiteral("Ber"));
    clock.advance(300ms);
    places.searches[0].second.complete({prediction("fx-berlin", "Berlin, Germany", "Berlin", "Germany")});
    settle();
    p->chooseSuggestion(0);
    settle();
    EXPECT_TRUE(p->busy());
    EXPECT_EQ(p->suffix(), Suffix::spinner);
    EXPECT_EQ(p->searchText(), QStringLiteral("Berlin, Germany"));
    EXPECT_FALSE(p->dropdownShown());
    PlaceDetails berlin;
    berlin.formattedAddress = QStringLiteral("Berlin, Germany (formatted)");
    berlin.location = LatLng{52.52, 13.405};
    // A viewport is a pair of corners, southwest first and northeast second, with latitude before
    // longitude in both.
    berlin.viewport = location::Viewport{{52.3, 13.0}, {52.7, 13.8}};
    places.details[0].second.complete(berlin);
    settle();
    EXPECT_FALSE(p->busy());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].latitude, 52.52);
    EXPECT_EQ(reports[0].address, QStringLiteral("Berlin, Germany (formatted)"));
    EXPECT_TRUE(reports[0].viewport.has_value());
    EXPECT_EQ(p->searchText(), QStringLiteral("Berlin, Germany (formatted)"));

    // Missing details, details without a location, and a failure all keep the selection.
    for (int variant = 0; variant < 3; ++variant) {
        // Each round runs a new search and a new details request, so back() picks this round's
        // entry. The three rounds add no report, which the count after the loop confirms.
        p->textEdited(QStringLiteral("Ber"));
        clock.advance(300ms);
        places.searches.back().second.complete({prediction("fx-gone", "Gone Place")});
        settle();
        p->chooseSuggestion(0);
        settle();
        if (variant == 0)
            places.details.back().second.complete(std::nullopt);
        else if (variant == 1)
            places.details.back().second.complete(PlaceDetails{QStringLiteral("Nowhere"), std::nullopt, std::nullopt});
        else
            places.details.back().second.completeError(std::runtime_error("down"));
        settle();
        EXPECT_FALSE(p->busy()) << variant;
        EXPECT_EQ(p->selection().address, QStringLiteral("Berlin, Germany (formatted)")) << variant;
        EXPECT_EQ(p->searchText(), QStringLiteral("Berlin, Germany (formatted)")) << variant;
    }
    EXPECT_EQ(reports.size(), 1u);
}

// A tap reports the point at once and again when its address lookup ends. An empty answer and a
// failed lookup both fall back to the coordinates as the name; of several addresses the first is
// taken.
TEST_F(LocationPickerTest, AMapTapReportsTwiceAndAPointWithoutAnAddressIsNamedByItsCoordinates)
{
    const auto p = picker(at(1, 2, "Old Street"));
    p->mapTapped(48.8566, 2.3522);
    settle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].latitude, 48.8566);
    EXPECT_EQ(reports[0].address, QStringLiteral("Old Street")) << "at once, with the address selected before";
    EXPECT_FALSE(reports[0].viewport.has_value());
    EXPECT_TRUE(p->resolving());
    places.geocodes[0].second.complete({});
    settle();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].address, QStringLiteral("48.8566, 2.3522"));
    EXPECT_FALSE(p->resolving());

    p->mapTapped(-33.5, 151.25);
    settle();
    places.geocodes[1].second.completeError(std::runtime_error("down"));
    settle();
    EXPECT_EQ(reports.back().address, QStringLiteral("-33.5, 151.25"));

    p->mapTapped(10, 20);
    settle();
    places.geocodes[2].second.complete({entry("Found Road 1"), entry("Second")});
    settle();
    EXPECT_EQ(reports.back().address, QStringLiteral("Found Road 1"));
    EXPECT_EQ(p->mapZoom(), 15) << "a point without a viewport";
}

// Both taps are sent before any answer, and the answers come in reverse order. The address of (1,
// 1) arrives last, when the selection already stands at (2, 2), and must be dropped. The loop
// looks at all reports, since a wrong pairing could be announced and then corrected.
TEST_F(LocationPickerTest, AnAddressFoundForAnEarlierTapNeverStandsBesideALaterPoint)
{
    const auto p = picker();
    p->mapTapped(1, 1);
    p->mapTapped(2, 2);
    settle();
    ASSERT_EQ(places.geocodes.size(), 2u);
    places.geocodes[1].second.complete({entry("Point B")});
    settle();
    places.geocodes[0].second.complete({entry("Point A")});
    settle();
    EXPECT_EQ(p->selection().latitude, 2);
    EXPECT_EQ(p->selection().address, QStringLiteral("Point B"));
    for (const LocationSelection& r : reports)
        EXPECT_FALSE(r.address == QStringLiteral("Point A")) << "A's address was reported beside point " << *r.latitude;

    // A place chosen after a tap: the tap's late address does not land on the place.
    p->mapTapped(3, 3);
    p->textEdited(QStringLiteral("Ber"));
    clock.advance(300ms);
    places.searches[0].second.complete({prediction("fx-berlin", "Berlin")});
    settle();
    p->chooseSuggestion(0);
    settle();
    EXPECT_FALSE(p->resolving()) << "the later action took the selection";
    places.details[0].second.complete(PlaceDetails{QStringLiteral("Berlin"), LatLng{52.52, 13.405}, std::nullopt});
    settle();
    places.geocodes[2].second.complete({entry("Point C")});
    settle();
    EXPECT_EQ(p->selection().latitude, 52.52);
    EXPECT_EQ(p->selection().address, QStringLiteral("Berlin"));
    EXPECT_EQ(reports.back().address, QStringLiteral("Berlin"));
}

// Removal is reported within the call, without a settle: reports[0] is the tap at (5, 6),
// reports[1] the empty selection. The tap's address lookup is still open then, and its answer must
// not bring the point back.
TEST_F(LocationPickerTest, RemovingTheSelectionReportsNoPointAndDropsPendingLookups)
{
    const auto p = picker(at(1, 2, "Old Street"));
    p->mapTapped(5, 6);
    settle();
    p->removeSelection();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[1].latitude.has_value());
    EXPECT_FALSE(reports[1].longitude.has_value());
    EXPECT_TRUE(reports[1].address.isEmpty());
    EXPECT_FALSE(p->resolving());
    places.geocodes[0].second.complete({entry("Late")});
    settle();
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_FALSE(p->hasPoint());
    EXPECT_EQ(p->mapZoom(), 2);
    EXPECT_TRUE(p->markers().isEmpty());
}

// A request in progress blocks a second one, so two calls in a row give one lookup. An empty
// answer leaves the selection alone and frees the picker for the next try. The last answer has a
// point but no address, so its coordinates become the name.
TEST_F(LocationPickerTest, TheCurrentLocationIsTakenOnceAtATimeAndNoneChangesNothing)
{
    const auto p = picker();
    p->useCurrentLocation();
    p->useCurrentLocation();
    settle();
    ASSERT_EQ(places.current.size(), 1u) << "busy: the second tap does nothing";
    places.current[0].complete(std::nullopt);
    settle();
    EXPECT_FALSE(p->busy());
    EXPECT_TRUE(reports.empty());
    p->useCurrentLocation();
    settle();
    ReverseGeocodeEntry here;
    here.location = LatLng{47.25, 8.5};
    places.current[1].complete(here);
    settle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].address, QStringLiteral("47.25, 8.5"));
}

// The zoom follows the width in longitude alone. With a world 256 pixels wide at zoom 0, 300
// pixels for 0.01 degrees give 300 * 360 / 0.01 / 256 = 42187.5, between 2^15 and 2^16, hence 15.
// From 179.995 east to -179.995 the difference is -359.99, and adding 360 gives 0.01 again.
TEST(LocationGeometry, ZoomFitsTheViewportsWidthAcrossTheAntimeridianAndTheDropdownIsClamped)
{
    using location::ViewportZoom;
    EXPECT_EQ(ViewportZoom::zoomLevel({{10, 2.35}, {10.01, 2.36}}, 300), 15);
    EXPECT_EQ(ViewportZoom::zoomLevel({{-20, 179.995}, {-19, -179.995}}, 300), 15) << "0.01 degrees across 180";
    EXPECT_EQ(ViewportZoom::zoomLevel({{0, 0}, {0, 0}}, 300), std::nullopt);
    EXPECT_EQ(ViewportZoom::zoomLevel({{0, 0}, {1, 1}}, 0), std::nullopt);
    EXPECT_EQ(ViewportZoom::zoomLevel({{-80, -180}, {80, 179.9999}}, 256), 0);
    // The three values fit the height less 8, held between 140 and 220: 200 gives 192, 280 would
    // give 272 and is cut to 220, 100 would give 92 and is raised to 140.
    EXPECT_DOUBLE_EQ(LocationPickerState::dropdownHeightFor(200), 192);
    EXPECT_DOUBLE_EQ(LocationPickerState::dropdownHeightFor(280), 220);
    EXPECT_DOUBLE_EQ(LocationPickerState::dropdownHeightFor(100), 140);
    // The text is the shortest that reads back as the same double: 0.1 + 0.2 shows its seventeen
    // digits, 52 has no decimal point, and very small or large numbers turn to exponents of at
    // least two digits.
    const struct
    {
        double lat;
        double lng;
        const char* text;
    } coordinates[] = {{48.8566, 2.3522, "48.8566, 2.3522"}, {0.1 + 0.2, -0.5, "0.30000000000000004, -0.5"},
                       {52, 13, "52, 13"}, {1e-7, 1e21, "1e-07, 1e+21"}};
    for (const auto& c : coordinates)
        EXPECT_EQ(location::coordinatesText(c.lat, c.lng), QString::fromUtf8(c.text));
}

// Builds the field editor on top of the picker fixture, so both layers share one held service and
// one fake clock. What a picker announces reaches the editor as a pending change, and saved
// receives what the editor writes on closing.
class LocationWidgetTest : public LocationPickerTest
{
protected:
    void SetUp() override
    {
        SchemaField::Common common;
        common.uid = QStringLiteral("place");
        common.collection = QStringLiteral("c-1");
        common.name = QStringLiteral("Place");
        field = std::make_shared<LocationSchemaField>(common);
    }
    // The id 7 marks the value as already stored, so a test can tell an update from a new value.
    // The viewport is given in its JSON form, with the corners by name; its centre is (1, 2), the
    // point used with it below.
    std::shared_ptr<const LocationValue> stored(double lat, double lng, const char* address) const
    {
        FieldValue::Common common = FieldValue::fresh(field, QStringLiteral("r1"));
        common.id = 7;
        Json viewport = Json::object();
        viewport["northeast"] = {{"lat", 1.5}, {"lng", 2.5}};
        viewport["southwest"] = {{"lat", 0.5}, {"lng", 1.5}};
        return std::make_shared<LocationValue>(common, lat, lng, QString::fromUtf8(address), viewport);
    }
    // A null value means the field is not filled yet. The record's uid is handed over separately,
    // because in that case there is no value to take it from. The cast yields null for a value
    // that is not a location.
    std::unique_ptr<LocationWidgetState> widget(std::shared_ptr<const LocationValue> value)
    {
        LocationPickerPorts ports;
        ports.places = [this]() -> location::LocationService& { return places; };
        return std::make_unique<LocationWidgetState>(
            ports, field, std::move(value),
            [this](FieldValuePtr v) { saved.push_back(std::dynamic_pointer_cast<const LocationValue>(v)); },
            QStringLiteral("r1"));
    }

    std::shared_ptr<const LocationSchemaField> field;
    std::vector<std::shared_ptr<const LocationValue>> saved;
};

// Every case gets its own editor over the same value, while saved is shared and must stay empty to
// the end. A new viewport with the same point and address is no change, and a removed selection
// writes nothing either, so the stored value remains.
TEST_F(LocationWidgetTest, ClosingSavesNothingUnlessThePointOrTheAddressChanged)
{
    const auto value = stored(1, 2, "Here");
    const struct
    {
        const char* what;
        std::function<void(LocationWidgetState&)> act;
    } cases[] = {
        {"untouched", [](LocationWidgetState&) {}},
        {"the same point and address", [](LocationWidgetState& w) { w.pendingChanged({1, 2, QStringLiteral("Here"), std::nullopt}); }},
        {"the viewport alone",
         [](LocationWidgetState& w) {
             w.pendingChanged({1, 2, QStringLiteral("Here"), location::Viewport{{0, 0}, {5, 5}}});
         }},
        {"the selection removed", [](LocationWidgetState& w) { w.pendingChanged({}); }},
    };
    for (const auto& c : cases) {
        const auto w = widget(value);
        w->opened();
        c.act(*w);
        w->closed();
        EXPECT_TRUE(saved.empty()) << c.what;
    }
}

// Goes through the general dispatcher instead of the constructor, to check that a location field
// yields this editor type, that the inputs reach it, and that updateFieldEditorState passes a
// newer value on.
TEST_F(LocationWidgetTest, TheDispatcherMakesTheLocationEditorThatSavesForItsRecordAndFollowsNewValues)
{
    FieldEditorPorts all;
    all.location.places = [this]() -> location::LocationService& { return places; };
    QObject owner;
    FieldEditorInputs inputs;
    inputs.field = field;
    inputs.value = stored(1, 2, "Here");
    inputs.onChanged = [this](FieldValuePtr v) { saved.push_back(std::dynamic_pointer_cast<const LocationValue>(v)); };
    inputs.entity = QStringLiteral("r1");
    auto* w = qobject_cast<LocationWidgetState*>(makeFieldEditorState(all, inputs, {}, &owner));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->editable());
    EXPECT_EQ(w->address(), QStringLiteral("Here"));
    w->opened();
    w->pendingChanged({3, 4, QStringLiteral("There"), std::nullopt});
    w->closed();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->address(), QStringLiteral("There"));
    EXPECT_EQ(saved[0]->entity(), QStringLiteral("r1"));
    updateFieldEditorState(w, field, saved[0]);
    EXPECT_EQ(w->address(), QStringLiteral("There")) << "the host's newest value reaches the editor";

    inputs.onChanged = {};
    auto* shown = qobject_cast<LocationWidgetState*>(makeFieldEditorState(all, inputs, {}, &owner));
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->editable()) << "without a change handler it only shows the place";
}

TEST_F(LocationWidgetTest, ATapWithoutAnAddressSavesOnceOnCloseNamedByItsCoordinates)
{
    const auto w = widget(stored(1, 2, "Here"));
    w->opened();
    // makePicker hands back a bare pointer that the caller owns, so it goes straight into a
    // unique_ptr. The picker starts from the stored value and announces its changes to the editor.
    std::unique_ptr<LocationPickerState> p(w->makePicker(200));
    EXPECT_EQ(p->selection().address, QStringLiteral("Here"));
    ASSERT_TRUE(p->selection().viewport.has_value()) << "the stored viewport is the starting one";
    EXPECT_EQ(p->selection().viewport->second.latitude, 1.5);
    p->mapTapped(48.8566, 2.3522);
    settle();
    places.geocodes[0].second.complete({});
    settle();
    EXPECT_TRUE(saved.empty()) << "nothing before closing";
    // The picker goes before the editor closes. The change must survive in the editor, since that
    // is where closing takes it from.
    p.reset();
    w->closed();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->latitude(), 48.8566);
    EXPECT_EQ(saved[0]->address(), QStringLiteral("48.8566, 2.3522"));
    EXPECT_EQ(saved[0]->id(), 7) << "the value keeps its id";
    EXPECT_TRUE(saved[0]->viewport().is_null()) << "a tapped point has no viewport";
    w->closed();
    EXPECT_EQ(saved.size(), 1u) << "closing again saves nothing more";
    EXPECT_FALSE(w->isOpen());
}

// With no value to copy from, the save takes the record uid given at construction and leaves the
// id empty, which marks the value as new. The corner pair is turned into JSON: second becomes
// northeast, first southwest.
TEST_F(LocationWidgetTest, AFieldWithoutAValueGetsANewOneForItsEntity)
{
    const auto w = widget(nullptr);
    EXPECT_FALSE(w->hasValue());
    w->opened();
    w->pendingChanged({52.52, 13.405, QStringLiteral("Berlin"), location::Viewport{{52.3, 13.0}, {52.7, 13.8}}});
    w->closed();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->entity(), QStringLiteral("r1"));
    EXPECT_FALSE(saved[0]->id().has_value());
    EXPECT_EQ(saved[0]->address(), QStringLiteral("Berlin"));
    EXPECT_EQ(saved[0]->viewport()["northeast"]["lat"].get<double>(), 52.7);
    EXPECT_EQ(saved[0]->viewport()["southwest"]["lng"].get<double>(), 13.0);

    // A rebuild while closed clears what was reported.
    w->pendingChanged({1, 1, QStringLiteral("X"), std::nullopt});
    w->setValue(saved[0]);
    EXPECT_FALSE(w->changedSinceOpening());
}

} // namespace location_field_editor_test
} // namespace pellum::test
