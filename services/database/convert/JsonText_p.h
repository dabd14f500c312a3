#pragma once

// Parsing and writing of the JSON texts the converters store.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>

namespace pellum::database::json_text {

//! Any one JSON value; FormatError when \a text is not JSON.
QJsonValue parse(const QString& text);
//! The array \a text holds; FormatError when it is not JSON or not an array.
QJsonArray parseArray(const QString& text);
QString compact(const QJsonObject& object);
QString compact(const QJsonArray& array);

} // namespace pellum::database::json_text
