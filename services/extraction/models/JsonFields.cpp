/*
 * Reads typed values out of JSON objects for the models and supplies their hash and time helpers.
 * The readers go through one lookup that treats a null like an absent key, then either return no
 * value or throw a FormatError naming the key when the content does not fit. Only the lenient time
 * reader stays silent on bad content. Date-times without a zone are taken as local time.
 */
#include "services/extraction/models/JsonFields_p.h"

#include "core/errors/Errors.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <functional>
#include <string>

namespace pellum::extraction {

// The returned function reads the clock at each call, not once when it is made.
WallClock systemWallClock()
{
    return [] { return utils::nowInstant(); };
}

} // namespace pellum::extraction

namespace pellum::extraction::jsonfield {

// The pointer leads into the given JSON, so it is valid only while that object lives and is not
// changed.
const Json* find(const Json& json, const char* key)
{
    if (!json.is_object())
        return nullptr;
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Always throws; callers rely on it not returning.
void wrongKind(const char* key, const char* expected)
{
    throw FormatError(std::string("\"") + key + "\" must be " + expected);
}

std::optional<std::int64_t> optionalInteger(const Json& json, const char* key)
{
    const Json* v = find(json, key);
    if (!v)
        return std::nullopt;
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // Accepts a float that is a whole number: 3.0 gives 3, while 3.5 is refused. The size
        // limit lies below the 64-bit maximum, so the cast cannot overflow.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
            return static_cast<std::int64_t>(d);
    }
    wrongKind(key, "an integer or null");
}

std::optional<std::int64_t> optionalBigInteger(const Json& json, const char* key)
{
    const Json* v = find(json, key);
    if (!v)
        return std::nullopt;
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    // Also takes digits held as text, so "42" gives 42. A float goes through its JSON text, so 3.0
    // is refused here although the plain integer reader accepts it.
    const std::string form = v->is_string() ? v->get_ref<const std::string&>() : v->dump();
    std::int64_t out = 0;
    const char* end = form.data() + form.size();
    const auto [ptr, ec] = std::from_chars(form.data(), end, out);
    // The parse must use up the whole text: "42a" stops at the letter and throws, as does a number
    // too large for 64 bits.
    if (form.empty() || ec != std::errc() || ptr != end)
        throw FormatError(std::string("\"") + key + "\" is not an integer: " + form);
    return out;
}

std::optional<utils::Instant> parseTime(std::string_view text)
{
    const auto parsed = utils::parseIsoTime(text);
    // A text of up to 10 characters, such as a plain date, is returned as parsed. The check also
    // keeps the cut at position 11 within the text.
    if (!parsed || text.size() <= 10)
        return parsed;
    // A text without a zone is a local time: read its fields again in the local zone.
    const std::string_view clock = text.substr(11);
    // Searched only after the date, whose own hyphens would otherwise pass for an offset sign.
    if (clock.find_first_of("Zz+-") != std::string_view::npos)
        return parsed;
    // Rounds down, so the fraction put back at the end is not negative, even for times before
    // 1970.
    const auto whole = std::chrono::floor<std::chrono::seconds>(*parsed);
    const std::time_t asUtc = static_cast<std::time_t>(whole.time_since_epoch().count());
    std::tm fields{};
    gmtime_r(&asUtc, &fields);
    // Lets the C library decide whether summer time applies on that date. In a zone two hours
    // ahead of UTC, 12:00 without a zone becomes 10:00 UTC.
    fields.tm_isdst = -1;
    const std::time_t local = mktime(&fields);
    return utils::Instant(std::chrono::seconds(local)) + (*parsed - whole);
}

std::optional<utils::Instant> optionalTime(const Json& json, const char* key)
{
    const Json* v = find(json, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongKind(key, "a date-time text or null");
    const auto parsed = parseTime(v->get_ref<const std::string&>());
    if (!parsed)
        throw FormatError(std::string("\"") + key + "\" is not a date-time: " + v->get_ref<const std::string&>());
    return parsed;
}

utils::Instant time(const Json& json, const char* key)
{
    // Rules out an absent or null key first, so the optional read below always holds a value or
    // has thrown.
    if (!find(json, key))
        wrongKind(key, "a date-time text");
    return *optionalTime(json, key);
}

std::optional<utils::Instant> lenientTime(const Json* value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    return parseTime(value->get_ref<const std::string&>());
}

// The result depends on the order of the calls, so equal objects must mix their fields in the same
// sequence.
void mixHash(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::size_t timeHash(const std::optional<utils::Instant>& time)
{
    return time ? std::hash<std::int64_t>{}(time->time_since_epoch().count()) : 0;
}

// An absent time becomes a JSON null, which the optional reader turns back into no value.
Json timeValue(const std::optional<utils::Instant>& time)
{
    if (!time)
        return nullptr;
    return utils::isoTimeText(*time);
}

} // namespace pellum::extraction::jsonfield
