// The places service over scripted procedure answers on a fake clock: blank inputs, the
// shared cache keys, late and overlapping look-ups, expiry and eviction, retries and
// time-outs, and the two answer shapes.
#include "services/location/service/BackendLocationService.h"
#include "services/location/models/PlaceJson.h"

#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace pellum::test {
namespace {

using location::BackendLocationService;
using nlohmann::json;
using namespace std::chrono_literals;

//! The backend's procedures as a test scripts them: every call is kept; a call is
//! answered by the next scripted answer, or waits for the test when none is left.
struct ScriptedProcedures
{
    // One recorded call. Copies share the completer, so answering through the vector settles the
    // same future the service holds.
    struct Call
    {
        QString name;
        json params;
        std::shared_ptr<Completer<json>> answer;
    };
    // Kept in the order the calls came, retries included, so the size counts attempts and not
    // look-ups.
    std::vector<Call> calls;
    //! Answers handed out in order; an exception_ptr answers with that failure.
    std::deque<std::variant<json, std::exception_ptr>> script;

    // The returned function captures this, so the struct must outlive the service it is handed to
    // and must not be moved meanwhile.
    location::PlaceProcedureCall port()
    {
        return [this](QString name, json params) {
            auto completer = std::make_shared<Completer<json>>();
            // Recorded before it is answered, so a call made out of the completion below lands
            // behind this one and the indexes keep the order of asking.
            calls.push_back({name, params, completer});
            if (!script.empty()) {
                // Taken off the queue before completing: a call that the completion sets off then
                // finds the next answer and not this one again.
                auto next = std::move(script.front());
                script.pop_front();
                if (auto* error = std::get_if<std::exception_ptr>(&next))
                    completer->completeError(*error);
                else
                    completer->complete(std::get<json>(next));
            }
            // With nothing scripted the future goes out pending, and the test settles it later
            // through calls[n].answer. A test that forgets to do so runs into the service's
            // time-out.
            return completer->future();
        };
    }
};

// Builds an answer in the newer shape with one suggestion: "a" gives the place id "a" and the text
// "a street". The extra pair of braces around placePrediction is what makes suggestions an array;
// with one pair fewer the JSON library would build an object there.
json suggestionsFor(const std::string& id)
{
    return {{"suggestions", {{{"placePrediction", {{"placeId", id}, {"text", {{"text", id + " street"}}}}}}}}};
}

// One failure ready for the script. Each entry fails a single attempt, so a look-up that is to
// fail for good needs three of them.
std::exception_ptr down()
{
    return std::make_exception_ptr(RecoverableError("backend down"));
}

// Holds a fresh clock, backend and service for each test, so neither cached entries nor recorded
// calls carry over from one test to the next.
class BackendLocationServiceTest : public ::testing::Test
{
protected:
    // Moves the fake clock until the future settles, so retry pauses and time-outs inside a
    // look-up pass without real waiting. The 60 s cover the slowest case these tests describe:
    // three time-outs of 15 s and two pauses of 0.5 s make 46 s. EXPECT is used because ASSERT
    // cannot return from a function that answers a value.
    template<typename T>
    T finish(const Future<T>& future, std::chrono::milliseconds limit = 60s)
    {
        EXPECT_TRUE(clock.advanceUntil([&] { return future.isReady(); }, limit)) << "the look-up never ended";
        return future.result();
    }

    // The service is not handed this clock, yet its waits and entry ages follow it. Declared
    // first, it is built before the service and destroyed after it.
    async::FakeClock clock;
    // Must stay above places: the service's port points into this object, and members are
    // destroyed from the last to the first.
    ScriptedProcedures backend;
    std::unique_ptr<BackendLocationService> places = std::make_unique<BackendLocationService>(backend.port());
};

// result() is read without finish(), so this also requires that blank input is answered at once,
// with no time passing. A tab counts as blank just as a space does.
TEST_F(BackendLocationServiceTest, BlankInputsAnswerEmptyWithoutAsking)
{
    EXPECT_TRUE(places->getPredictions(QStringLiteral("  ")).result().empty());
    EXPECT_FALSE(places->getLocationFromPlaceId(QStringLiteral(" \t")).result().has_value());
    EXPECT_TRUE(backend.calls.empty());
}

// One answer is scripted for two look-ups. If the second text missed the cache, its call would
// find the script empty and the count of calls would rise to 2.
TEST_F(BackendLocationServiceTest, InputsThatDifferOnlyInCaseAndSpaceShareOneEntry)
{
    backend.script.push_back(suggestionsFor("a"));
    const auto first = finish(places->getPredictions(QStringLiteral("Main Street")));
    const auto second = finish(places->getPredictions(QStringLiteral("main street ")));
    ASSERT_EQ(backend.calls.size(), 1u);
    EXPECT_EQ(backend.calls[0].name, QStringLiteral("google_location_autocomplete"));
    // The words go out in the case they were typed; lower-casing touches the cache key alone.
    EXPECT_EQ(backend.calls[0].params, json({{"p_body", {{"input", "Main Street"}}}}));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].placeId, first[0].placeId);
    // The key is trimmed as well as lower-cased: "Main Street " loses its last space here.
    EXPECT_EQ(BackendLocationService::predictionsKey(QStringLiteral("Main Street ")),
              QStringLiteral("autocomplete:main street:"));
}

// "Ams" runs, "Amst" waits, then "Amste" takes the waiting place. Two calls therefore serve three
// callers, and the caller of "Amst" receives what was found for "Amste".
TEST_F(BackendLocationServiceTest, TypedLookUpsWaitingBehindARunningOneGetTheNewestAnswer)
{
    const auto ams = places->getPredictionsAsTyped(QStringLiteral("Ams"));
    const auto amst = places->getPredictionsAsTyped(QStringLiteral("Amst"));
    const auto amste = places->getPredictionsAsTyped(QStringLiteral("Amste"));
    ASSERT_EQ(backend.calls.size(), 1u) << "one look-up of a kind at a time";
    backend.calls[0].answer->complete(suggestionsFor("ams"));
    // Waits for the second call instead of expecting it right after complete(), so the test does
    // not depend on the waiting look-up starting inside the completion.
    ASSERT_TRUE(clock.advanceUntil([&] { return backend.calls.size() == 2; }, 1s));
    EXPECT_EQ(backend.calls[1].params["p_body"]["input"], "Amste") << "the displaced look-up is never asked";
    backend.calls[1].answer->complete(suggestionsFor("amste"));
    // The look-up already running keeps its own answer; a newer text displaces one that still
    // waits, not one that was sent.
    EXPECT_EQ(finish(ams).at(0).placeId, QStringLiteral("ams"));
    EXPECT_EQ(finish(amst).at(0).placeId, QStringLiteral("amste"));
    EXPECT_EQ(finish(amste).at(0).placeId, QStringLiteral("amste"));
    EXPECT_EQ(backend.calls.size(), 2u);
}

// Builds a reverse-geocoding answer of one entry with an address and no geometry. json::array is
// spelled out so that the braces inside cannot be taken for an object.
json addressAnswer(const std::string& address)
{
    return json{{"results", json::array({{{"formatted_address", address}}})}};
}

// Eight look-ups of three kinds: one of each kind can run, so five wait at first. In contrast to
// the typed look-ups, a newer one here must not displace one that waits.
TEST_F(BackendLocationServiceTest, OtherCallersWaitingBehindARunningOneGetTheirOwnAnswers)
{
    // Drafting names several points and the search agent asks for several places at once:
    // each must get the answer to its own question, one call of a kind at a time.
    const auto first = places->getLocationFromGeocode(1, 1);
    const auto second = places->getLocationFromGeocode(2, 2);
    const auto third = places->getLocationFromGeocode(3, 3);
    const auto cafe = places->getPredictions(QStringLiteral("Cafe"));
    const auto museum = places->getPredictions(QStringLiteral("Museum"));
    const auto bridge = places->getPredictions(QStringLiteral("Bridge"));
    const auto p1 = places->getLocationFromPlaceId(QStringLiteral("p1"));
    const auto p2 = places->getLocationFromPlaceId(QStringLiteral("p2"));
    // Answers the calls as they appear, whatever order the kinds take turns in. The ASSERT inside
    // leaves just this lambda, so on a failure the test still goes on to the checks below.
    const auto answerEach = [&] {
        for (std::size_t done = 0; done < 8;) {
            // A waiting look-up is sent after the one before it has been answered, so call number
            // done may not exist yet. Demanding size() > done before indexing keeps the access in
            // range.
            ASSERT_TRUE(clock.advanceUntil([&] { return backend.calls.size() > done; }, 1s)) << done;
            // Fetched anew in each round, because a further call may grow the vector and move its
            // elements.
            ScriptedProcedures::Call& call = backend.calls[done++];
            // Each answer is built from the question, such as "at 2" for latitude 2 or the place
            // id "Cafe" for the text "Cafe". An answer handed to the wrong caller therefore shows
            // up as a wrong value.
            if (call.name == QStringLiteral("google_location_reverse_geocode"))
                call.answer->complete(addressAnswer("at " + std::to_string(call.params["p_lat"].get<int>())));
            else if (call.name == QStringLiteral("google_location_autocomplete"))
                call.answer->complete(suggestionsFor(call.params["p_body"]["input"].get<std::string>()));
            else
                call.answer->complete({{"formattedAddress", call.params["p_place_id"]}});
        }
    };
    answerEach();
    EXPECT_EQ(finish(first).at(0).formattedAddress, QStringLiteral("at 1"));
    EXPECT_EQ(finish(second).at(0).formattedAddress, QStringLiteral("at 2"));
    EXPECT_EQ(finish(third).at(0).formattedAddress, QStringLiteral("at 3"));
    EXPECT_EQ(finish(cafe).at(0).placeId, QStringLiteral("Cafe"));
    EXPECT_EQ(finish(museum).at(0).placeId, QStringLiteral("Museum"));
    EXPECT_EQ(finish(bridge).at(0).placeId, QStringLiteral("Bridge"));
    EXPECT_EQ(finish(p1)->formattedAddress, QStringLiteral("p1"));
    EXPECT_EQ(finish(p2)->formattedAddress, QStringLiteral("p2"));
}

// All three calls must be out before any is answered: the limit of one running look-up holds
// within a kind, not across the service.
TEST_F(BackendLocationServiceTest, KindsDoNotWaitForEachOther)
{
    const auto search = places->getPredictions(QStringLiteral("Ber"));
    const auto details = places->getLocationFromPlaceId(QStringLiteral("p1"));
    const auto geocode = places->getLocationFromGeocode(1, 2);
    EXPECT_EQ(backend.calls.size(), 3u);
    // A JSON null is an answer and not a failure. Each kind reads it as nothing found: an empty
    // list for searches and points, no value for place details.
    for (auto& call : backend.calls)
        call.answer->complete(json(nullptr));
    EXPECT_TRUE(finish(search).empty());
    EXPECT_FALSE(finish(details).has_value());
    EXPECT_TRUE(finish(geocode).empty());
}

// Pins both sides of the limit: an entry expires when its age exceeds 300 s, not when it reaches
// it.
TEST_F(BackendLocationServiceTest, AnEntryLivesFiveMinutesAndIsAskedAgainAfter)
{
    backend.script.push_back(suggestionsFor("a"));
    finish(places->getPredictions(QStringLiteral("Ber")));
    clock.advance(300s);
    // Reading an entry must not renew it. If this hit restarted the age, the look-up 1 ms later
    // would still be served from the cache and answer "a".
    finish(places->getPredictions(QStringLiteral("Ber")));
    EXPECT_EQ(backend.calls.size(), 1u) << "exactly 300 s old is still live";
    clock.advance(1ms);
    // Scripted just now, so the look-up at 300 s had no answer to take had it gone to the backend.
    backend.script.push_back(suggestionsFor("b"));
    EXPECT_EQ(finish(places->getPredictions(QStringLiteral("Ber"))).at(0).placeId, QStringLiteral("b"));
    EXPECT_EQ(backend.calls.size(), 2u);
}

// The look-up after the thirtieth entry makes room: a quarter of 30 is 7.5, cut to 7, so 30 + 1 -
// 7 = 24 entries remain.
TEST_F(BackendLocationServiceTest, AFullCacheDropsItsOldestQuarter)
{
    LogCapture log;
    for (int i = 0; i < 30; ++i) {
        backend.script.push_back(suggestionsFor(std::to_string(i)));
        finish(places->getPredictions(QStringLiteral("place %1").arg(i)));
        // The second between entries gives each its own age, so which ones are oldest is not left
        // to chance. The 30 s in all stay far below the five minutes, so none of the entries goes
        // by expiring.
        clock.advance(1s);
    }
    // Thirty entries fit; it takes one more to set off the eviction.
    EXPECT_EQ(places->cachedCount(), 30u);
    backend.script.push_back(suggestionsFor("new"));
    finish(places->getPredictions(QStringLiteral("place 30")));
    EXPECT_EQ(places->cachedCount(), 24u);
    EXPECT_TRUE(log.contains(QStringLiteral("LOCATION REPOSITORY: Evicted 7 old cache entries")));
    // The seven oldest went; the eighth is still answered from the cache.
    finish(places->getPredictions(QStringLiteral("place 7")));
    // Still 31 calls, the 30 of the loop and "place 30", so "place 7" cost none. It marks the
    // upper edge of what was dropped, and "place 6" below marks the lower.
    EXPECT_EQ(backend.calls.size(), 31u);
    backend.script.push_back(suggestionsFor("again"));
    finish(places->getPredictions(QStringLiteral("place 6")));
    EXPECT_EQ(backend.calls.size(), 32u);
}

// The scripted failures come at once, so the pauses alone move the clock: two of 500 ms between
// three attempts make the 1000 ms checked at the end. There is no pause before the first attempt.
TEST_F(BackendLocationServiceTest, FailuresAreTriedThreeTimesHalfASecondApart)
{
    backend.script = {down(), down(), json{{"results", json::array({{{"formatted_address", "Dam 1"}}})}}};
    const auto start = clock.now();
    const auto found = finish(places->getLocationFromGeocode(52.37, 4.89));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].formattedAddress, QStringLiteral("Dam 1"));
    EXPECT_FALSE(found[0].location.has_value()) << "an entry without geometry keeps its address only";
    EXPECT_EQ(backend.calls.size(), 3u);
    // An exact comparison, which also relies on advanceUntil stopping as soon as the look-up is
    // ready and not at its limit.
    EXPECT_EQ(clock.now() - start, 1000ms);
}

// After the third failure the caller gets an empty list and no exception, so it cannot tell a
// failed search from one that found nothing. The log line is where the difference shows.
TEST_F(BackendLocationServiceTest, ThreeFailuresAnswerNothingAndAreNotKept)
{
    LogCapture log;
    backend.script = {down(), down(), down()};
    EXPECT_TRUE(finish(places->getPredictions(QStringLiteral("Ber"))).empty());
    EXPECT_EQ(log.count(QStringLiteral("LOCATION REMOTE: Attempt 3 failed for autocomplete")), 1);
    EXPECT_EQ(backend.calls.size(), 3u);
    // The same text again, so a fourth call can come about only if the empty list was not stored
    // under its key.
    backend.script.push_back(suggestionsFor("a"));
    EXPECT_EQ(finish(places->getPredictions(QStringLiteral("Ber"))).size(), 1u) << "the failure was not cached";
    EXPECT_EQ(backend.calls.size(), 4u);
}

// A call without an answer counts as a failed attempt after 15 s and is followed by the next one.
TEST_F(BackendLocationServiceTest, ACallUnansweredFor15SecondsIsTriedAgain)
{
    LogCapture log;
    const auto asked = places->getLocationFromPlaceId(QStringLiteral("p1"));
    clock.advance(15s);
    EXPECT_TRUE(log.contains(QStringLiteral("LOCATION REMOTE: Attempt 1 timed out for place_details")));
    // The second attempt comes after a pause, so the count is not yet 2 when the time-out is
    // logged.
    ASSERT_TRUE(clock.advanceUntil([&] { return backend.calls.size() == 2; }, 1s));
    backend.calls[1].answer->complete({{"formattedAddress", "X"}, {"location", {{"latitude", 1}, {"longitude", 2}}}});
    // The first completer is still alive in calls, so the abandoned attempt can answer after all.
    // That must neither change the result nor disturb the attempt that won.
    backend.calls[0].answer->complete({{"formattedAddress", "late"}});
    const auto details = finish(asked);
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->formattedAddress, QStringLiteral("X")) << "the late first answer is dropped";
}

// The key holds six decimals, so 52.3702157 becomes 52.370216 and 4.8951679 becomes 4.895168. The
// backend still receives the coordinates unrounded.
TEST_F(BackendLocationServiceTest, ReverseGeocodingKeysRoundButSendTheCallersValues)
{
    EXPECT_EQ(BackendLocationService::reverseGeocodeKey(52.3702157, 4.8951679),
              QStringLiteral("reverse_geocode:52.370216:4.895168"));
    // A whole number keeps one decimal in the key: 4 is written "4.0", not "4" and not "4.000000".
    EXPECT_EQ(BackendLocationService::reverseGeocodeKey(52.370216, 4), QStringLiteral("reverse_geocode:52.370216:4.0"));
    backend.script.push_back(json{{"results", json::array({{{"formatted_address", "Dam"}}})}});
    finish(places->getLocationFromGeocode(52.3702157, 4.8951679));
    ASSERT_EQ(backend.calls.size(), 1u);
    EXPECT_EQ(backend.calls[0].name, QStringLiteral("google_location_reverse_geocode"));
    EXPECT_EQ(backend.calls[0].params["p_lat"].get<double>(), 52.3702157);
    EXPECT_EQ(backend.calls[0].params["p_lng"].get<double>(), 4.8951679);
    // 52.37021601 and 4.89516799 round to the same six decimals as the first point and so meet its
    // key. Nothing is scripted for this look-up.
    finish(places->getLocationFromGeocode(52.37021601, 4.89516799));
    EXPECT_EQ(backend.calls.size(), 1u) << "the same rounded point is answered from the cache";
}

// Two look-ups make two calls, which shows two things: an empty answer is not stored, and it is
// not treated as a failure to be tried again.
TEST_F(BackendLocationServiceTest, EmptyAnswersAreNotKept)
{
    backend.script = {json{{"results", json::array()}}, json{{"results", json::array()}}};
    finish(places->getLocationFromGeocode(1, 1));
    finish(places->getLocationFromGeocode(1, 1));
    EXPECT_EQ(backend.calls.size(), 2u);
    EXPECT_EQ(places->cachedCount(), 0u);
}

// The fixture builds the service from the procedure port alone, without a device location. The
// current location is then no value at once, and no geocoding is attempted.
TEST_F(BackendLocationServiceTest, TheDesktopHasNoCurrentPosition)
{
    EXPECT_FALSE(finish(places->getCurrentLocation()).has_value());
    EXPECT_TRUE(backend.calls.empty());
}

// The readers are static and work on the JSON alone, so these tests need neither a clock nor a
// backend.
TEST(BackendLocationAnswers, PredictionsInEitherShape)
{
    const json both = json::parse(R"({"predictions": [{"description": "old", "place_id": "o"}],
        "suggestions": [{"queryPrediction": {}},
                        {"placePrediction": {"place": "places/abc", "placeId": "xyz", "text": {"text": "Abc 1"},
                         "structuredFormat": {"mainText": {"text": "Abc"}, "secondaryText": {"text": "Town"}}}}]})");
    const auto fromNew = BackendLocationService::readPredictions(both);
    ASSERT_EQ(fromNew.size(), 1u) << "suggestions win, an item without a place prediction is skipped";
    // The id is taken from "places/abc" with its prefix cut off, ahead of the placeId "xyz" beside
    // it.
    EXPECT_EQ(fromNew[0].placeId, QStringLiteral("abc"));
    EXPECT_EQ(fromNew[0].description, QStringLiteral("Abc 1"));
    EXPECT_EQ(fromNew[0].mainText, QStringLiteral("Abc"));
    EXPECT_EQ(fromNew[0].secondaryText, QStringLiteral("Town"));

    const auto legacy = BackendLocationService::readPredictions(json::parse(
        R"({"predictions": [{"description": "Dam, Amsterdam", "place_id": "d",
            "structured_formatting": {"main_text": "Dam", "secondary_text": "Amsterdam"}}]})"));
    ASSERT_EQ(legacy.size(), 1u);
    EXPECT_EQ(legacy[0].placeId, QStringLiteral("d"));
    EXPECT_EQ(legacy[0].mainText, QStringLiteral("Dam"));

    // An answer that is no object at all reads as no predictions, while a malformed item inside a
    // legacy list throws.
    EXPECT_TRUE(BackendLocationService::readPredictions(json("not an object")).empty());
    EXPECT_THROW(BackendLocationService::readPredictions(json::parse(R"({"predictions": [{"description": "x"}]})")),
                 std::exception)
        << "a legacy prediction without its id cannot be read";
}

// Both shapes end in the same PlaceDetails. A null answer and a null result both mean that there
// is no such place, which is not an error.
TEST(BackendLocationAnswers, PlaceDetailsInEitherShape)
{
    EXPECT_FALSE(BackendLocationService::readPlaceDetails(json::parse(R"({"result": null})")).has_value());
    EXPECT_FALSE(BackendLocationService::readPlaceDetails(json(nullptr)).has_value());

    // The newer shape has its fields at the top level and names the corners low and high; these
    // become first and second of the viewport.
    const auto newer = BackendLocationService::readPlaceDetails(json::parse(
        R"({"location": {"latitude": 1, "longitude": 2}, "formattedAddress": "X",
            "viewport": {"low": {"latitude": 0, "longitude": 1}, "high": {"latitude": 2, "longitude": 3}}})"));
    ASSERT_TRUE(newer.has_value());
    EXPECT_EQ(newer->formattedAddress, QStringLiteral("X"));
    ASSERT_TRUE(newer->location.has_value());
    EXPECT_EQ(newer->location->latitude, 1);
    EXPECT_EQ(newer->location->longitude, 2);
    ASSERT_TRUE(newer->viewport.has_value());
    EXPECT_EQ(newer->viewport->first.longitude, 1) << "south-west first";
    EXPECT_EQ(newer->viewport->second.latitude, 2);

    // The legacy shape sits under result and lists the north-east corner first. The order is
    // turned round on reading: second holds longitude 7, the north-east one.
    const auto legacy = BackendLocationService::readPlaceDetails(json::parse(
        R"({"result": {"formatted_address": "Y", "geometry": {"location": {"lat": 5, "lng": 6},
            "viewport": {"northeast": {"lat": 6, "lng": 7}, "southwest": {"lat": 4, "lng": 5}}}}})"));
    ASSERT_TRUE(legacy && legacy->location && legacy->viewport);
    EXPECT_EQ(legacy->formattedAddress, QStringLiteral("Y"));
    EXPECT_EQ(legacy->location->longitude, 6);
    EXPECT_EQ(legacy->viewport->second.longitude, 7);

    // A location without its longitude throws; it is not filled up with 0, which would be a real
    // but wrong point.
    EXPECT_THROW(BackendLocationService::readPlaceDetails(json::parse(R"({"location": {"latitude": 1}})")),
                 std::exception);
}

// The newer shape gives start and end, the model length and offset: 2 to 5 becomes length 3 at
// offset 2. A missing startOffset counts as 0, so an end of 4 becomes length 4 at offset 0.
TEST(BackendLocationAnswers, MatchedSubstringsAreKept)
{
    const auto fromNew = BackendLocationService::readPredictions(json::parse(R"({"suggestions": [{"placePrediction":
        {"placeId": "p", "text": {"text": "Dam Square", "matches": [{"startOffset": 2, "endOffset": 5}, {"endOffset": 4}]},
         "structuredFormat": {"mainText": {"text": "Dam", "matches": [{"endOffset": 3}]}}}}]})"));
    ASSERT_EQ(fromNew.size(), 1u);
    EXPECT_EQ(fromNew[0].matchedSubstrings,
              (std::vector<location::MatchedSubstring>{{.length = 3, .offset = 2}, {.length = 4, .offset = 0}}));
    ASSERT_TRUE(fromNew[0].structuredFormatting.has_value());
    EXPECT_EQ(fromNew[0].structuredFormatting->mainTextMatches,
              (std::vector<location::MatchedSubstring>{{.length = 3, .offset = 0}}));
    // A missing secondary text stays absent and does not become an empty string.
    EXPECT_EQ(fromNew[0].structuredFormatting->secondaryText, std::nullopt);

    // Legacy matches already come as length and offset and are taken over as they are.
    const auto legacy = BackendLocationService::readPredictions(json::parse(
        R"({"predictions": [{"description": "Dam", "place_id": "d", "matched_substrings": [{"length": 3, "offset": 0}],
            "structured_formatting": {"main_text": "Dam", "secondary_text_matched_substrings": [{"length": 1, "offset": 1}]}}]})"));
    ASSERT_EQ(legacy.size(), 1u);
    EXPECT_EQ(legacy[0].matchedSubstrings, (std::vector<location::MatchedSubstring>{{.length = 3, .offset = 0}}));
    EXPECT_EQ(legacy[0].structuredFormatting->secondaryTextMatches,
              (std::vector<location::MatchedSubstring>{{.length = 1, .offset = 1}}));
    EXPECT_THROW(BackendLocationService::readPredictions(json::parse(
                     R"({"predictions": [{"description": "D", "place_id": "d", "matched_substrings": [{"length": 3}]}]})")),
                 std::exception)
        << "a legacy match without its offset cannot be read";
}

// toJson writes the legacy shape, so the written values are wrapped in the legacy keys
// predictions, result and results before they are read back.
TEST(BackendLocationAnswers, WrittenAnswersReadBack)
{
    location::Prediction full;
    full.description = QStringLiteral("Dam, Amsterdam");
    full.placeId = QStringLiteral("d");
    full.matchedSubstrings = std::vector<location::MatchedSubstring>{{.length = 3, .offset = 0}};
    // Filled by position: main text, secondary text, then the matches of each. The pair {3, 0} is
    // length 3 at offset 0.
    full.structuredFormatting = location::StructuredFormatting{QStringLiteral("Dam"), QStringLiteral("Amsterdam"),
                                                               std::vector<location::MatchedSubstring>{{3, 0}}, std::nullopt};
    // Has to repeat the text in structuredFormatting: the legacy form carries it once, under
    // structured_formatting, and the reader fills both places from there.
    full.mainText = QStringLiteral("Dam");
    full.secondaryText = QStringLiteral("Amsterdam");
    // Has the two required fields and nothing else, to prove that every optional one survives the
    // round trip as absent.
    location::Prediction bare;
    bare.description = QStringLiteral("Somewhere");
    bare.placeId = QStringLiteral("s");
    for (const location::Prediction& p : {full, bare}) {
        const json written = location::toJson(p);
        const auto read = BackendLocationService::readPredictions(json{{"predictions", {written}}});
        ASSERT_EQ(read.size(), 1u) << written.dump();
        EXPECT_EQ(read[0].description, p.description);
        EXPECT_EQ(read[0].placeId, p.placeId);
        EXPECT_EQ(read[0].mainText, p.mainText);
        EXPECT_EQ(read[0].secondaryText, p.secondaryText);
        EXPECT_EQ(read[0].matchedSubstrings, p.matchedSubstrings);
        EXPECT_EQ(read[0].structuredFormatting, p.structuredFormatting);
    }
    EXPECT_EQ(location::toJson(bare), json({{"description", "Somewhere"}, {"place_id", "s"}})) << "absent keys are left out";

    location::PlaceDetails details;
    details.formattedAddress = QStringLiteral("Dam 1");
    details.location = location::LatLng{52.37, 4.89};
    // The south-west corner comes first and the north-east second, the order in which toJson and
    // the reader must agree.
    details.viewport = location::Viewport{{52.36, 4.88}, {52.38, 4.9}};
    const auto back = BackendLocationService::readPlaceDetails(json{{"result", location::toJson(details)}});
    ASSERT_TRUE(back && back->location && back->viewport);
    EXPECT_EQ(back->formattedAddress, details.formattedAddress);
    EXPECT_EQ(back->location->latitude, 52.37);
    EXPECT_EQ(back->viewport->first.longitude, 4.88);
    EXPECT_EQ(back->viewport->second.latitude, 52.38);
    EXPECT_EQ(location::toJson(*details.viewport),
              json::parse(R"({"northeast": {"lat": 52.38, "lng": 4.9}, "southwest": {"lat": 52.36, "lng": 4.88}})"));

    // A point with no address: the entry must still be read, with the missing parts left absent.
    location::ReverseGeocodeEntry point;
    point.location = location::LatLng{1.5, 2.5};
    const auto entries = BackendLocationService::readReverseGeocode(json{{"results", {location::toJson(point)}}});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].formattedAddress.has_value());
    ASSERT_TRUE(entries[0].location.has_value());
    EXPECT_EQ(entries[0].location->longitude, 2.5);
    EXPECT_FALSE(entries[0].viewport.has_value());
}

// The reader throws on the missing longitude; the service turns that into a log line and no value.
// Asking again is kept for calls that fail, so the count stays at 1.
TEST_F(BackendLocationServiceTest, AnUnreadableAnswerIsLoggedAndAnswersNone)
{
    LogCapture log;
    backend.script.push_back(json::parse(R"({"location": {"latitude": 1}})"));
    EXPECT_FALSE(finish(places->getLocationFromPlaceId(QStringLiteral("p1"))).has_value());
    EXPECT_EQ(backend.calls.size(), 1u) << "an unreadable answer is not tried again";
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("LOCATION REMOTE: API error for place details: p1")));
}

} // namespace
} // namespace pellum::test
