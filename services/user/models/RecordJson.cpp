/*
 * Reads typed values out of JSON rows, and converts times and optional values back to JSON or to
 * SQL seconds. The optional readers take a missing key and null alike as none, and throw
 * FormatError for any other unusable value. id and time build on them and turn none into an error
 * too. Times are handed out as local time and written to JSON in UTC.
 */
#include "services/user/models/RecordJson.h"

#include "core/errors/Errors.h"

#include <QtCore/QJsonValue>

#include <cmath>

namespace pellum::user {

namespace recordjson {

namespace {

[[noreturn]] void wrongType(const char* key, const char* expected)
{
    throw FormatError(std::string("\"") + key + "\" must be " + expected);
}

bool absent(const QJsonValue& v)
{
    return v.isUndefined() || v.isNull();
}

// Spaces around the digits are accepted: " 42 " gives 42. Empty text, "42.0" and numbers beyond 64
// bits give none, which optionalId turns into FormatError.
std::optional<std::int64_t> parseInteger(const QString& text)
{
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

} // namespace

std::optional<std::int64_t> optionalId(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (absent(v))
        return std::nullopt;
    std::optional<std::int64_t> parsed;
    if (v.isString()) {
        parsed = parseInteger(v.toString());
    } else if (v.isDouble()) {
        const double d = v.toDouble();
        // Infinity equals its own floor, so the finiteness test is needed as well: 42.0 gives 42,
        // while 42.5 leaves parsed unset and throws below.
        if (std::isfinite(d) && d == std::floor(d))
            parsed = static_cast<std::int64_t>(d);
    }
    if (!parsed)
        throw FormatError(std::string("\"") + key + "\" is not an integer");
    return parsed;
}

std::int64_t id(const QJsonObject& json, const char* key)
{
    auto parsed = optionalId(json, key);
    if (!parsed)
        throw FormatError(std::string("\"") + key + "\" is missing");
    return *parsed;
}

QString text(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isString())
        wrongType(key, "text");
    return v.toString();
}

std::optional<QString> optionalText(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (absent(v))
        return std::nullopt;
    if (!v.isString())
        wrongType(key, "text or null");
    return v.toString();
}

QDateTime time(const QJsonObject& json, const char* key)
{
    auto t = optionalTime(json, key);
    // A missing key and null both arrive here as none; malformed text has already thrown in
    // optionalTime.
    if (!t)
        wrongType(key, "a time");
    return *t;
}

std::optional<QDateTime> optionalTime(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (absent(v))
        return std::nullopt;
    if (!v.isString())
        wrongType(key, "ISO-8601 text");
    QDateTime parsed = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    // Empty text does not count as absent: it fails to parse and throws here.
    if (!parsed.isValid())
        throw FormatError(std::string("\"") + key + "\" is not an ISO-8601 time");
    return parsed.toLocalTime();
}

QJsonObject object(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isObject())
        wrongType(key, "a JSON object");
    return v.toObject();
}

bool boolean(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isBool())
        wrongType(key, "a boolean");
    return v.toBool();
}

QString timeText(const QDateTime& time)
{
    // The Z is appended as a plain character, so the conversion to UTC must come first: 01:30 on 1
    // May at UTC+2 becomes 23:30 on 30 April.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QJsonValue timeValue(const std::optional<QDateTime>& time)
{
    return time ? QJsonValue(timeText(*time)) : QJsonValue(QJsonValue::Null);
}

QJsonValue textValue(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace recordjson

namespace timecolumn {

std::int64_t toSql(const QDateTime& time)
{
    // Milliseconds are dropped: 10:00:00.750 is read back as 10:00:00, so a time can differ from
    // its stored copy.
    return time.toSecsSinceEpoch();
}

QDateTime fromSql(std::int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
}

} // namespace timecolumn

} // namespace pellum::user
