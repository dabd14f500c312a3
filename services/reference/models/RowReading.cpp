/*
 * Reads one key of a JSON object with a strict type check, and holds one hash helper. The readers
 * check the JSON type before converting, because Qt's own conversions quietly give 0 or false for
 * a wrong type; a mismatch ends in wrongType, which throws.
 */
#include "services/reference/models/RowReading.h"

#include "core/errors/Errors.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QJsonValue>

#include <cmath>
#include <limits>
#include <string>

namespace pellum::reference::rowreading {

namespace {

[[noreturn]] void wrongType(const char* key, const char* expected)
{
    throw FormatError(std::string("\"") + key + "\" must be " + expected);
}

} // namespace

double number(const QJsonObject& json, const char* key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isDouble())
        wrongType(key, "a number");
    return value.toDouble();
}

std::optional<double> optionalNumber(const QJsonObject& json, const char* key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    // A missing key reads as undefined. Anything else that is not null goes through number, so a
    // text here still throws.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return number(json, key);
}

int wholeNumber(const QJsonObject& json, const char* key)
{
    const double value = number(json, key);
    // The range is checked before the cast, which is undefined outside int: 3.0 gives 3, while 2.5
    // and 2147483648 throw.
    if (value != std::floor(value) || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        wrongType(key, "an integer");
    return static_cast<int>(value);
}

bool flag(const QJsonObject& json, const char* key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isBool())
        wrongType(key, "true or false");
    return value.toBool();
}

std::size_t hashTime(std::size_t seed, const std::optional<QDateTime>& time)
{
    QtPrivate::QHashCombine combine;
    // Mixing in has_value keeps no time (false, 0) apart from the epoch itself (true, 0).
    return combine(combine(seed, time.has_value()), time ? time->toMSecsSinceEpoch() : qint64(0));
}

} // namespace pellum::reference::rowreading
