/*
 * Converts single column values between their database form and the optional, time and JSON types
 * of the models. An absent optional and SQL NULL stand for each other in both directions, and
 * values that cannot be represented raise FormatError.
 */
#include "services/collection/data/tables/StoredColumns_p.h"

#include "core/errors/Errors.h"
#include "services/database/convert/EpochSecondsConverter.h"

#include <nlohmann/json.hpp>

#include <chrono>

namespace pellum::collection::storedcolumn {

std::int64_t seconds(utils::Instant time)
{
    return database::EpochSecondsConverter::toSql(time);
}

database::Value seconds(const std::optional<utils::Instant>& time)
{
    return time ? database::Value(seconds(*time)) : database::Value();
}

utils::Instant instant(const database::Value& value)
{
    const std::int64_t s = value.toInt();
    // The raw number is tested before it becomes an Instant. Both ends are included, so exactly
    // kMaxSeconds still passes and one more throws.
    if (s > database::EpochSecondsConverter::kMaxSeconds || s < -database::EpochSecondsConverter::kMaxSeconds)
        throw FormatError("A stored time is out of range: " + std::to_string(s));
    return utils::Instant(std::chrono::seconds(s));
}

std::optional<utils::Instant> optionalInstant(const database::Value& value)
{
    if (value.isNull())
        return std::nullopt;
    return instant(value);
}

database::Value text(const std::optional<QString>& text)
{
    // Only an absent text becomes NULL; an empty string is stored as an empty string and comes
    // back as one.
    return text ? database::Value(*text) : database::Value();
}

std::optional<QString> optionalText(const database::Value& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toQString();
}

std::optional<std::int64_t> optionalInteger(const database::Value& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toInt();
}

database::Value integer(const std::optional<std::int64_t>& value)
{
    return value ? database::Value(*value) : database::Value();
}

Json parse(const database::Value& value, const char* column)
{
    const std::string text = value.toText();
    // JSON null is the result for both texts, so a caller that must tell a NULL column from them
    // has to check the value first.
    if (text.empty() || text == "null")
        return Json();
    try {
        return Json::parse(text);
    } catch (const Json::exception& error) {
        // The parser's own exception is turned into FormatError, so callers have one error type to
        // handle for bad stored data.
        throw FormatError(std::string("The column ") + column + " holds no JSON: " + error.what());
    }
}

} // namespace pellum::collection::storedcolumn
