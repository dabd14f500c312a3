#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace pellum::database {

//! \brief A map from text to any JSON value, stored as compact JSON object text.
class JsonMapConverter
{
public:
    using Type = QJsonObject;
    using Stored = QString;

    static QString toSql(const QJsonObject& value);
    //! "", "null" and "{}" are the empty map. FormatError on text that is not JSON or
    //! not a JSON object.
    static QJsonObject fromSql(const QString& text);
    static QJsonObject toJson(const QJsonObject& value) { return value; }
};

} // namespace pellum::database
