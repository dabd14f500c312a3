#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace pellum::user {

//! \brief Strict reads of the backend rows of the account records. A value of the wrong
//! type fails the whole record with FormatError; nothing is guessed.
namespace recordjson {

//! The key's value as text, parsed as a 64-bit integer: 42 and "42" are the same id.
std::int64_t id(const QJsonObject& json, const char* key);
//! As id, but a missing or null value is none.
std::optional<std::int64_t> optionalId(const QJsonObject& json, const char* key);
QString text(const QJsonObject& json, const char* key);
//! Missing or null gives none.
std::optional<QString> optionalText(const QJsonObject& json, const char* key);
//! ISO-8601 text, with or without offset (none means UTC), as local time.
QDateTime time(const QJsonObject& json, const char* key);
std::optional<QDateTime> optionalTime(const QJsonObject& json, const char* key);
//! A JSON object under \a key; FormatError for anything else.
QJsonObject object(const QJsonObject& json, const char* key);
bool boolean(const QJsonObject& json, const char* key);

//! UTC ISO-8601 with milliseconds and "Z": "2024-05-01T10:00:00.000Z".
QString timeText(const QDateTime& time);
QJsonValue timeValue(const std::optional<QDateTime>& time);
QJsonValue textValue(const std::optional<QString>& text);

} // namespace recordjson

//! \brief Local time columns: whole seconds since the Unix epoch.
namespace timecolumn {

std::int64_t toSql(const QDateTime& time);
QDateTime fromSql(std::int64_t seconds);

} // namespace timecolumn

} // namespace pellum::user
