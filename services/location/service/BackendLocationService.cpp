/*
 * Answers place searches, place details and reverse geocoding through backend procedures, with one
 * cache in State for all these answers. A request looks in the cache first; on a miss it queues on
 * the lock of its kind, looks again when its turn comes, and then runs a remote coroutine. That
 * coroutine calls retryRpc, passes the JSON to the matching read function and turns a failure into
 * an empty result, which is not stored. Finding the current location builds on reverse geocoding
 * and so shares its cache and lock.
 */
#include "services/location/service/BackendLocationService.h"
#include "services/location/utils/ViewportZoom.h"

#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/async/SequentialLock.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>
#include <variant>

namespace pellum::location {

using nlohmann::json;

namespace backend_places {

using Answer = std::variant<std::vector<Prediction>, PlaceDetails, std::vector<ReverseGeocodeEntry>>;

// One cached answer of whichever kind its key asks for. The time is that of storing, and reading
// does not renew it, so a popular entry expires like the others.
struct CacheEntry
{
    Answer answer;
    async::Clock::Duration storedAt;
};

// Throws for a value that is not a JSON string, null included, so callers that accept null test
// for it first.
QString text(const json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

// An absent key and a null both give none, but a value of another type, such as a number, throws.
std::optional<QString> optionalText(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return text(*it);
}

// Points into the object, so the result must not outlive it. A key that holds null still gives a
// pointer, which is why callers test is_null() as well; a value that is not an object has no
// members and gives nullptr.
const json* member(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Lets one reader serve two spellings of a field. Presence decides, not content: the first key
// wins even when it holds null.
const json* firstMember(const json& object, const char* key, const char* otherKey)
{
    const json* found = member(object, key);
    return found ? found : member(object, otherKey);
}

// Throws instead of falling back to zero, which would look like a real point on the map. A null or
// textual coordinate throws too, from get<double>().
LatLng readLatLng(const json& object)
{
    const json* lat = firstMember(object, "lat", "latitude");
    const json* lng = firstMember(object, "lng", "longitude");
    if (!lat || !lng)
        throw std::runtime_error("a point lacks its latitude or longitude");
    return {lat->get<double>(), lng->get<double>()};
}

std::optional<Viewport> readViewport(const json& object)
{
    if (object.is_null())
        return std::nullopt;
    const json* northeast = firstMember(object, "northeast", "high");
    const json* southwest = firstMember(object, "southwest", "low");
    // A corner that is absent or null merely leaves the place without a viewport, while one that
    // is there but lacks a coordinate throws and fails the whole answer.
    std::optional<LatLng> ne = northeast && !northeast->is_null() ? std::optional(readLatLng(*northeast)) : std::nullopt;
    std::optional<LatLng> sw = southwest && !southwest->is_null() ? std::optional(readLatLng(*southwest)) : std::nullopt;
    // A viewport is of use only with both corners.
    if (!ne || !sw)
        return std::nullopt;
    // Southwest goes first, the reverse of the order read above; toJson(Viewport) counts on this
    // order.
    return Viewport{*sw, *ne};
}

// Either part may be there without the other.
struct Geometry
{
    std::optional<LatLng> location;
    std::optional<Viewport> viewport;
};

// A null geometry is read like an empty one, with both parts absent.
Geometry readGeometry(const json& object)
{
    Geometry geometry;
    if (object.is_null())
        return geometry;
    if (const json* location = member(object, "location"); location && !location->is_null())
        geometry.location = readLatLng(*location);
    if (const json* viewport = member(object, "viewport"))
        geometry.viewport = readViewport(*viewport);
    return geometry;
}

PlaceDetails readDetailsObject(const json& object)
{
    PlaceDetails details;
    // The presence of "geometry" picks the snake-case shape. The camel-case one puts "location"
    // and "viewport" directly in the place, and they are looked at only when "geometry" is absent.
    if (const json* geometry = member(object, "geometry")) {
        const Geometry read = readGeometry(*geometry);
        details.location = read.location;
        details.viewport = read.viewport;
    } else if (const json* location = member(object, "location"); location && location->is_object()) {
        // at() throws when a coordinate is missing, so a half-given point is not accepted.
        details.location = LatLng{location->at("latitude").get<double>(), location->at("longitude").get<double>()};
        if (const json* viewport = member(object, "viewport"))
            details.viewport = readViewport(*viewport);
    }
    // Both spellings are tried whichever shape gave the coordinates, and a null under the first
    // falls through to the second.
    details.formattedAddress = optionalText(object, "formatted_address");
    if (!details.formattedAddress)
        details.formattedAddress = optionalText(object, "formattedAddress");
    return details;
}

// Unwraps the camel-case shape's texts, which sit one level down: for the key "mainText",
// {"mainText": {"text": "Main St"}} gives "Main St". A missing or null text becomes an empty
// string; nestedOptionalText keeps that difference.
QString nestedText(const json& object, const char* key)
{
    const json* outer = member(object, key);
    if (!outer || !outer->is_object())
        return {};
    const json* inner = member(*outer, "text");
    return inner && !inner->is_null() ? text(*inner) : QString();
}

// Converts start and end offsets into the length and offset that MatchedSubstring holds: a start
// of 3 and an end of 7 become length 4, offset 3.
std::vector<MatchedSubstring> readNewMatches(const json& list)
{
    std::vector<MatchedSubstring> matches;
    if (!list.is_array())
        return matches;
    for (const json& item : list) {
        // An item that is not an object is replaced by an empty one, so at("endOffset") throws for
        // it just as for an object without an end.
        const json& o = item.is_object() ? item : json::object();
        // A missing start means the beginning of the text: an end of 5 alone gives length 5,
        // offset 0.
        const int start = o.contains("startOffset") && !o["startOffset"].is_null() ? o["startOffset"].get<int>() : 0;
        const int end = o.at("endOffset").get<int>();
        matches.push_back(MatchedSubstring{end - start, start});
    }
    return matches;
}

// These items already carry a length and an offset, so nothing is computed; a missing one throws.
std::vector<MatchedSubstring> readLegacyMatches(const json& list)
{
    std::vector<MatchedSubstring> matches;
    if (!list.is_array())
        return matches;
    for (const json& item : list)
        matches.push_back(MatchedSubstring{item.at("length").get<int>(), item.at("offset").get<int>()});
    return matches;
}

//! The matches under \a key of \a object, none when absent or null.
template<typename Read>
std::optional<std::vector<MatchedSubstring>> matchesAt(const json& object, const char* key, Read read)
{
    // Absent or null gives none, whereas a value that is there but is no array reaches the reader
    // and comes back as an empty list.
    const json* list = object.is_object() ? member(object, key) : nullptr;
    if (!list || list->is_null())
        return std::nullopt;
    return read(*list);
}

// Like nestedText, but a missing text stays absent instead of becoming empty, as secondaryText
// needs.
std::optional<QString> nestedOptionalText(const json& object, const char* key)
{
    const json* outer = member(object, key);
    if (!outer || !outer->is_object())
        return std::nullopt;
    const json* inner = member(*outer, "text");
    return inner && !inner->is_null() ? std::optional<QString>(text(*inner)) : std::nullopt;
}

// Keeps the prediction's plain texts equal to those in its formatting. The copies must be taken
// before the move in the last line, which may leave the formatting's strings empty.
void setFormatting(Prediction& prediction, StructuredFormatting formatting)
{
    prediction.mainText = formatting.mainText;
    prediction.secondaryText = formatting.secondaryText.value_or(QString());
    prediction.structuredFormatting = std::move(formatting);
}

Prediction readNewPrediction(const json& item)
{
    Prediction prediction;
    prediction.description = nestedText(item, "text");
    // The id may come as a resource name: "places/abc" loses its 7-character prefix and gives
    // "abc". Without that prefix "placeId" is used, and the id is empty when that is missing too.
    const QString place = optionalText(item, "place").value_or(QString());
    if (place.startsWith(QLatin1String("places/")))
        prediction.placeId = place.mid(7);
    else
        prediction.placeId = optionalText(item, "placeId").value_or(QString());
    // The matches lie inside the text object, beside the text they refer to, not in the prediction
    // itself.
    if (const json* textObject = member(item, "text"); textObject && textObject->is_object())
        prediction.matchedSubstrings = matchesAt(*textObject, "matches", readNewMatches);
    if (const json* format = member(item, "structuredFormat"); format && format->is_object()) {
        StructuredFormatting formatting;
        formatting.mainText = nestedText(*format, "mainText");
        formatting.secondaryText = nestedOptionalText(*format, "secondaryText");
        if (const json* main = member(*format, "mainText"); main && main->is_object())
            formatting.mainTextMatches = matchesAt(*main, "matches", readNewMatches);
        if (const json* secondary = member(*format, "secondaryText"); secondary && secondary->is_object())
            formatting.secondaryTextMatches = matchesAt(*secondary, "matches", readNewMatches);
        setFormatting(prediction, std::move(formatting));
    }
    return prediction;
}

// Description, id and, with formatting, the main text are required: at() throws without them.
// readPredictions does not catch this, so one bad item makes remotePredictions answer with an
// empty list.
Prediction readLegacyPrediction(const json& item)
{
    Prediction prediction;
    prediction.description = text(item.at("description"));
    prediction.placeId = text(item.at("place_id"));
    prediction.matchedSubstrings = matchesAt(item, "matched_substrings", readLegacyMatches);
    if (const json* format = member(item, "structured_formatting"); format && !format->is_null()) {
        StructuredFormatting formatting;
        formatting.mainText = text(format->at("main_text"));
        formatting.secondaryText = optionalText(*format, "secondary_text");
        formatting.mainTextMatches = matchesAt(*format, "main_text_matched_substrings", readLegacyMatches);
        formatting.secondaryTextMatches = matchesAt(*format, "secondary_text_matched_substrings", readLegacyMatches);
        setFormatting(prediction, std::move(formatting));
    }
    return prediction;
}

const json& asObject(const json& answer)
{
    static const json empty = json::object();
    return answer.is_object() ? answer : empty;
}

// A missing key or a value that is no array gives a lasting empty list, so callers can loop over
// the result directly.
const json& listOf(const json& object, const char* key)
{
    static const json empty = json::array();
    const json* list = member(object, key);
    return list && list->is_array() ? *list : empty;
}

// Adds ".0" to a number written with neither a point nor an exponent, so 10 becomes "10.0"; a text
// with an exponent stays as it is.
QString shortestDecimal(double value)
{
    QString out = shortestDecimalText(value);
    if (!out.contains(QLatin1Char('.')) && !out.contains(QLatin1Char('e')))
        out += QLatin1String(".0");
    return out;
}

QString roundedCoordinate(double value)
{
    return shortestDecimal(std::round(value * 1e6) / 1e6);
}

} // namespace backend_places

using namespace backend_places;

// What the look-ups share. Their coroutines hold a plain pointer to it, so it must live until the
// last of them has ended, and nothing here locks against other threads.
struct BackendLocationService::State
{
    State(PlaceProcedureCall call, std::shared_ptr<DeviceLocation> d) : callProcedure(std::move(call)), device(std::move(d))
    {
    }

    PlaceProcedureCall callProcedure;
    std::shared_ptr<DeviceLocation> device;
    // The three kinds share this map and its capacity, so a burst of searches can push out place
    // details.
    std::map<QString, CacheEntry> cache;
    // Typing displaces the searches still waiting; every other caller, such as drafting or
    // the search agent, gets the answer to its own question.
    SequentialLock<std::vector<Prediction>> typedLock{{true, true}};
    // Separate from typedLock so that typing cannot displace these callers, yet both store under
    // the same keys: an answer found while typing also serves a later getPredictions.
    SequentialLock<std::vector<Prediction>> predictionsLock{{false, true}};
    SequentialLock<std::optional<PlaceDetails>> detailsLock{{false, true}};
    SequentialLock<std::vector<ReverseGeocodeEntry>> geocodeLock{{false, true}};

    // Returns a copy, so later evictions cannot touch what the caller holds.
    template<typename T>
    std::optional<T> cached(const QString& key)
    {
        const auto it = cache.find(key);
        if (it == cache.end())
            return std::nullopt;
        // An entry exactly 5 minutes old is still served; an older one is erased here, when it is
        // next asked for.
        if (async::Clock::now() - it->second.storedAt > kCacheLifetime) {
            cache.erase(it);
            return std::nullopt;
        }
        // get_if gives null instead of throwing if the entry holds another kind of answer. The key
        // prefixes keep the kinds apart, so the type should match.
        if (const T* value = std::get_if<T>(&it->second.answer))
            return *value;
        return std::nullopt;
    }

    // Makes room before inserting: at 30 entries, 30 / 4 gives 7 to remove, which leaves 23, then
    // 24 with the new one. Removing several at once spares the next few insertions the sort.
    void store(const QString& key, Answer answer)
    {
        if (cache.size() >= kCacheCapacity) {
            // Sorts iterators, not entries. Erasing from a std::map invalidates only the iterator
            // of the erased element, so the remaining ones stay usable in the loop below.
            std::vector<std::map<QString, CacheEntry>::iterator> byAge;
            for (auto it = cache.begin(); it != cache.end(); ++it)
                byAge.push_back(it);
            std::stable_sort(byAge.begin(), byAge.end(),
                             [](const auto& a, const auto& b) { return a->second.storedAt < b->second.storedAt; });
            const std::size_t removed = cache.size() / 4;
            for (std::size_t i = 0; i < removed; ++i)
                cache.erase(byAge[i]);
            qCInfo(lcPlaces).noquote()
                << QStringLiteral("LOCATION REPOSITORY: Evicted %1 old cache entries").arg(removed);
        }
        // Storing under a key that is already there replaces its answer and restarts its lifetime.
        cache.insert_or_assign(key, CacheEntry{std::move(answer), async::Clock::now()});
    }
};

namespace backend_places {

// Takes its parameters by value, because the coroutine may still be waiting when its caller's
// arguments are gone. Returns the first answer that arrives, or throws the error of the last
// attempt.
Future<json> retryRpc(PlaceProcedureCall call, QString name, json params, QString retryName)
{
    for (int attempt = 1;; ++attempt) {
        // Kept outside the try because co_await is not allowed in a catch handler: the handlers
        // only record the error, and the pause follows after them.
        std::exception_ptr error;
        bool timedOut = false;
        try {
            // The time limit starts anew with each attempt, so a call that keeps timing out takes
            // about 3 × 15 s plus two pauses of 0.5 s, 46 s in all. The parameters are copied, so
            // a retry sends the same ones.
            Future<json> answer = async::withTimeout(call(name, params), BackendLocationService::kCallLimit,
                                                     "place procedure timed out");
            json value = co_await answer;
            co_return value;
        } catch (const TimeoutError&) {
            timedOut = true;
            error = std::current_exception();
        } catch (...) {
            error = std::current_exception();
        }
        qCWarning(lcPlaces).noquote() << QStringLiteral("LOCATION REMOTE: Attempt %1 %2 for %3")
                                             .arg(attempt)
                                             .arg(timedOut ? QStringLiteral("timed out") : QStringLiteral("failed"), retryName);
        // Tested before the pause, so the last failure is reported without a further wait.
        if (attempt >= BackendLocationService::kAttempts)
            std::rethrow_exception(error);
        Future<void> pause = async::delay(BackendLocationService::kRetryPause);
        co_await pause;
    }
}

// Reading the answer is inside the try too, so an unreadable one is logged and gives an empty list
// like a failed call. It is not retried, since retryRpc has already returned by then.
Future<std::vector<Prediction>> remotePredictions(PlaceProcedureCall call, QString input)
{
    try {
        // Sends the text trimmed but in its own case, although the cache key is lower case.
        Future<json> answer = retryRpc(std::move(call), QStringLiteral("google_location_autocomplete"),
                                       json{{"p_body", {{"input", input.trimmed().toStdString()}}}},
                                       QStringLiteral("autocomplete"));
        const json value = co_await answer;
        co_return BackendLocationService::readPredictions(value);
    } catch (const std::exception& e) {
        qCCritical(lcPlaces).noquote() << "LOCATION REMOTE: API error for autocomplete: " + input << e.what();
    }
    co_return std::vector<Prediction>{};
}

// None stands for a failure as well as for an answer without a place; the caller cannot tell them
// apart and stores neither.
Future<std::optional<PlaceDetails>> remoteDetails(PlaceProcedureCall call, QString placeId)
{
    try {
        Future<json> answer = retryRpc(std::move(call), QStringLiteral("google_location_details"),
                                       json{{"p_place_id", placeId.trimmed().toStdString()}},
                                       QStringLiteral("place_details"));
        const json value = co_await answer;
        co_return BackendLocationService::readPlaceDetails(value);
    } catch (const std::exception& e) {
        qCCritical(lcPlaces).noquote() << "LOCATION REMOTE: API error for place details: " + placeId << e.what();
    }
    co_return std::nullopt;
}

Future<std::vector<ReverseGeocodeEntry>> remoteReverseGeocode(PlaceProcedureCall call, double latitude,
                                                              double longitude)
{
    // The desktop has no reverse geocoder of its own, so the procedure always answers.
    qCInfo(lcPlaces).noquote()
        << "LOCATION REMOTE: Native reverse geocoding failed (no reverse geocoder on this platform), falling back to RPC";
    try {
        // The coordinates are sent unrounded; only the cache key is rounded. A cached answer may
        // therefore have been asked for a point a fraction of a millionth of a degree away.
        Future<json> answer = retryRpc(std::move(call), QStringLiteral("google_location_reverse_geocode"),
                                       json{{"p_lat", latitude}, {"p_lng", longitude}},
                                       QStringLiteral("reverse_geocode"));
        const json value = co_await answer;
        co_return BackendLocationService::readReverseGeocode(value);
    } catch (const std::exception& e) {
        qCCritical(lcPlaces).noquote() << "LOCATION REMOTE: RPC error for reverse geocode: " + shortestDecimal(latitude)
                                              + ", " + shortestDecimal(longitude)
                                       << e.what();
    }
    co_return std::vector<ReverseGeocodeEntry>{};
}

} // namespace backend_places

BackendLocationService::BackendLocationService(PlaceProcedureCall callProcedure, std::shared_ptr<DeviceLocation> device)
    : m(std::make_unique<State>(std::move(callProcedure), std::move(device)))
{
}

// Defined here because the unique_ptr needs the complete State to delete it.
BackendLocationService::~BackendLocationService() = default;

std::size_t BackendLocationService::cachedCount() const
{
    return m->cache.size();
}

// "Paris " and "paris" both give "autocomplete:paris:", so they share an entry.
QString BackendLocationService::predictionsKey(const QString& input)
{
    return QStringLiteral("autocomplete:") + input.trimmed().toLower() + QLatin1Char(':');
}

// Trimmed like the id that is sent, but with its case kept, so ids that differ only in case have
// separate entries.
QString BackendLocationService::detailsKey(const QString& placeId)
{
    return QStringLiteral("details:") + placeId.trimmed();
}

QString BackendLocationService::reverseGeocodeKey(double latitude, double longitude)
{
    return QStringLiteral("reverse_geocode:") + roundedCoordinate(latitude) + QLatin1Char(':')
           + roundedCoordinate(longitude);
}

namespace backend_places {

// The common path of both searches; the lock passed in decides whether a waiting look-up can be
// displaced.
Future<std::vector<Prediction>> predictions(BackendLocationService::State* state, SequentialLock<std::vector<Prediction>>& lock,
                                            const QString& input)
{
    // A blank search is answered at once, without touching the cache, the lock or the backend.
    if (input.trimmed().isEmpty())
        return Future<std::vector<Prediction>>::ready({});
    const QString key = BackendLocationService::predictionsKey(input);
    // A hit is answered before queueing, so it need not wait for slower look-ups.
    if (auto hit = state->cached<std::vector<Prediction>>(key)) {
        qCDebug(lcPlaces).noquote() << "LOCATION REPOSITORY: Cache hit for predictions: " + input;
        return Future<std::vector<Prediction>>::ready(std::move(*hit));
    }
    // The work is done by an inner lambda without captures, whose parameters are copied into the
    // coroutine's frame. A coroutine that used the outer lambda's captures would lose them if that
    // lambda were destroyed while it is suspended.
    return lock.run([state, key, input]() -> Future<std::vector<Prediction>> {
        return [](BackendLocationService::State* state, QString key, QString input) -> Future<std::vector<Prediction>> {
            // Looks again because an earlier look-up for the same text may have stored its answer
            // while this one waited; without this, equal requests in the queue would each call the
            // backend.
            if (auto hit = state->cached<std::vector<Prediction>>(key))
                co_return std::move(*hit);
            Future<std::vector<Prediction>> asked = remotePredictions(state->callProcedure, input);
            std::vector<Prediction> found = co_await asked;
            // An empty list may be a failure, so it is not kept and the next equal search asks
            // again.
            if (!found.empty())
                state->store(key, found);
            co_return found;
        }(state, key, input);
    });
}

} // namespace backend_places

Future<std::vector<Prediction>> BackendLocationService::getPredictions(const QString& input)
{
    return backend_places::predictions(m.get(), m->predictionsLock, input);
}

Future<std::vector<Prediction>> BackendLocationService::getPredictionsAsTyped(const QString& input)
{
    return backend_places::predictions(m.get(), m->typedLock, input);
}

// Follows the same steps as a search: blank input, cache, lock, cache again, backend.
Future<std::optional<PlaceDetails>> BackendLocationService::getLocationFromPlaceId(const QString& placeId)
{
    if (placeId.trimmed().isEmpty())
        return Future<std::optional<PlaceDetails>>::ready(std::nullopt);
    const QString key = detailsKey(placeId);
    if (auto hit = m->cached<PlaceDetails>(key)) {
        qCDebug(lcPlaces).noquote() << "LOCATION REPOSITORY: Cache hit for place details: " + placeId;
        return Future<std::optional<PlaceDetails>>::ready(std::move(hit));
    }
    return m->detailsLock.run([state = m.get(), key, placeId]() -> Future<std::optional<PlaceDetails>> {
        return [](State* state, QString key, QString placeId) -> Future<std::optional<PlaceDetails>> {
            if (auto hit = state->cached<PlaceDetails>(key))
                co_return std::move(hit);
            Future<std::optional<PlaceDetails>> asked = remoteDetails(state->callProcedure, placeId);
            std::optional<PlaceDetails> found = co_await asked;
            // Stores a copy, because the found details are also returned.
            if (found)
                state->store(key, *found);
            co_return found;
        }(state, key, placeId);
    });
}

Future<std::vector<ReverseGeocodeEntry>> BackendLocationService::getLocationFromGeocode(double latitude,
                                                                                       double longitude)
{
    // The key is computed once and used for both cache checks and for storing, so they agree on
    // the rounded position.
    const QString key = reverseGeocodeKey(latitude, longitude);
    if (auto hit = m->cached<std::vector<ReverseGeocodeEntry>>(key)) {
        qCDebug(lcPlaces).noquote() << "LOCATION REPOSITORY: Cache hit for reverse geocode: " + shortestDecimal(latitude)
                                           + ", " + shortestDecimal(longitude);
        return Future<std::vector<ReverseGeocodeEntry>>::ready(std::move(*hit));
    }
    return m->geocodeLock.run([state = m.get(), key, latitude, longitude]() -> Future<std::vector<ReverseGeocodeEntry>> {
        return [](State* state, QString key, double latitude,
                  double longitude) -> Future<std::vector<ReverseGeocodeEntry>> {
            // Position requests may queue for the same rounded point; the later ones find the
            // first one's answer here.
            if (auto hit = state->cached<std::vector<ReverseGeocodeEntry>>(key))
                co_return std::move(*hit);
            Future<std::vector<ReverseGeocodeEntry>> asked =
                remoteReverseGeocode(state->callProcedure, latitude, longitude);
            std::vector<ReverseGeocodeEntry> found = co_await asked;
            if (!found.empty())
                state->store(key, found);
            co_return found;
        }(state, key, latitude, longitude);
    });
}

namespace backend_places {

// Holds the device by shared pointer across the waits, but the service by plain pointer, so the
// service must outlive this coroutine.
Future<std::optional<ReverseGeocodeEntry>> currentLocation(BackendLocationService* places, std::shared_ptr<DeviceLocation> device)
{
    if (!device) {
        qCInfo(lcPlaces).noquote() << "LOCATION DEVICE: Location services disabled";
        co_return std::nullopt;
    }
    Future<std::optional<DevicePosition>> locating = device->getCurrentPosition();
    const std::optional<DevicePosition> position = co_await locating;
    // Without a position there is nothing to name, so reverse geocoding is not asked.
    if (!position)
        co_return std::nullopt;
    Future<std::vector<ReverseGeocodeEntry>> naming = places->getLocationFromGeocode(position->latitude, position->longitude);
    std::vector<ReverseGeocodeEntry> named = co_await naming;
    // The first entry is taken, so the order in which readReverseGeocode returns them matters.
    if (!named.empty())
        co_return std::move(named.front());
    // Reached when no address was found or the look-up failed. The coordinates serve as the
    // address, for example "(48.858370, 2.294481)", so the caller still has something to show.
    ReverseGeocodeEntry entry;
    entry.formattedAddress = u'(' + QString::number(position->latitude, 'f', 6) + QStringLiteral(", ")
                             + QString::number(position->longitude, 'f', 6) + u')';
    entry.location = LatLng{position->latitude, position->longitude};
    co_return entry;
}

} // namespace backend_places

Future<std::optional<ReverseGeocodeEntry>> BackendLocationService::getCurrentLocation()
{
    return backend_places::currentLocation(this, m->device);
}

std::vector<Prediction> BackendLocationService::readPredictions(const json& answer)
{
    std::vector<Prediction> predictions;
    if (answer.is_null())
        return predictions;
    const json& object = asObject(answer);
    // The key that is present picks the shape; with "suggestions" there, "predictions" is not
    // read, even if the suggestions turn out empty.
    if (member(object, "suggestions")) {
        // Suggestions without a "placePrediction" object are passed over rather than treated as
        // errors, unlike the older shape's items, which throw when unreadable.
        for (const json& item : listOf(object, "suggestions"))
            if (const json* place = item.is_object() ? member(item, "placePrediction") : nullptr; place && place->is_object())
                predictions.push_back(readNewPrediction(*place));
    } else if (member(object, "predictions")) {
        for (const json& item : listOf(object, "predictions"))
            predictions.push_back(readLegacyPrediction(item));
    }
    return predictions;
}

std::optional<PlaceDetails> BackendLocationService::readPlaceDetails(const json& answer)
{
    if (answer.is_null())
        return std::nullopt;
    const json& object = asObject(answer);
    // The snake-case answer wraps the place in "result", and a null there means no place. Without
    // that key the answer itself is taken as the place.
    if (const json* result = member(object, "result")) {
        if (result->is_null())
            return std::nullopt;
        return readDetailsObject(asObject(*result));
    }
    return readDetailsObject(object);
}

std::vector<ReverseGeocodeEntry> BackendLocationService::readReverseGeocode(const json& answer)
{
    std::vector<ReverseGeocodeEntry> entries;
    if (answer.is_null())
        return entries;
    // A missing list gives no entries, and items that are not objects are skipped. The rest keep
    // the answer's order.
    for (const json& item : listOf(asObject(answer), "results")) {
        if (!item.is_object())
            continue;
        ReverseGeocodeEntry entry;
        if (const json* geometry = member(item, "geometry")) {
            const Geometry read = readGeometry(*geometry);
            entry.location = read.location;
            entry.viewport = read.viewport;
        }
        // An entry is kept even without an address or a geometry; those fields then stay absent.
        entry.formattedAddress = optionalText(item, "formatted_address");
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace pellum::location
