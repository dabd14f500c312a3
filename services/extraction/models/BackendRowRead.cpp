/*
 * Turns JSON values into message times and back. Both readers share one path: optionalMillis finds
 * the key, lenientMillis makes a count of the value, and fromEpochMillis checks the range and
 * builds the instant. Text that is no number thus ends as no value, while a number out of range
 * throws.
 */
#include "services/extraction/models/BackendRowRead_p.h"

#include "services/extraction/models/JsonFields_p.h"

#include <nlohmann/json.hpp>

#include <QtCore/QHashFunctions>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace pellum::extraction::rowread {

namespace {

//! A decimal integer, the whole text, optional sign; none otherwise.
std::optional<std::int64_t> decimal(const std::string& text)
{
    std::int64_t value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars accepts a minus sign but no plus sign, so a plus is stepped over first.
    if (begin != end && *begin == '+')
        ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // The number must reach the last character: "12a" and "1.5" give none. Digits too large for 64
    // bits also give none, so such text is unreadable, not out of range.
    if (ec != std::errc() || ptr != end || begin == end)
        return std::nullopt;
    return value;
}

//! The lenient reading shared by millis and optionalMillis; none when unreadable.
std::optional<std::int64_t> lenientMillis(const Json& value)
{
    if (value.is_number_integer()) {
        // Without this check a huge unsigned value would wrap in the conversion below:
        // 18446744073709551615 would become -1 and pass the range check in fromEpochMillis.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(kMaxMillis))
            throw std::out_of_range("Message time out of range: " + value.dump());
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // Checked before the cast, since casting NaN, infinity or too large a double to an integer
        // is undefined.
        if (!std::isfinite(d) || std::fabs(d) > double(kMaxMillis))
            throw std::out_of_range("Message time out of range: " + value.dump());
        return static_cast<std::int64_t>(d);
    }
    return decimal(value.is_string() ? value.get_ref<const std::string&>() : value.dump());
}

} // namespace

utils::Instant millis(const Json& json, const char* key)
{
    return optionalMillis(json, key).value_or(utils::Instant{});
}

std::optional<utils::Instant> optionalMillis(const Json& json, const char* key)
{
    const Json* value = jsonfield::find(json, key);
    if (!value)
        return std::nullopt;
    const std::optional<std::int64_t> ms = lenientMillis(*value);
    if (!ms)
        return std::nullopt;
    return fromEpochMillis(*ms);
}

std::int64_t epochMillis(utils::Instant time)
{
    // Half a millisecond before the epoch gives -1; a truncating cast would give 0.
    return std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
}

utils::Instant fromEpochMillis(std::int64_t millis)
{
    if (millis > kMaxMillis || millis < -kMaxMillis)
        throw std::out_of_range("Message time out of range: " + std::to_string(millis));
    return utils::Instant(std::chrono::milliseconds(millis));
}

std::size_t identityHash(std::size_t seed, const QString& uid, const std::optional<std::int64_t>& id,
                         const std::optional<utils::Instant>& updatedAt)
{
    // The has_value flags feed the hash different input for a missing id and for id 0.
    return qHashMulti(seed, uid, static_cast<qint64>(id.value_or(0)), id.has_value(),
                      static_cast<qint64>(updatedAt ? updatedAt->time_since_epoch().count() : 0),
                      updatedAt.has_value());
}

Json millisOrNull(const std::optional<utils::Instant>& time)
{
    return time ? Json(epochMillis(*time)) : Json(nullptr);
}

} // namespace pellum::extraction::rowread
