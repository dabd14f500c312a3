#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

namespace pellum::database {

//! \brief A list of maps from text to JSON value, stored as a compact JSON array of
//! objects.
class MapListConverter
{
public:
    using Type = QList<QJsonObject>;
    using Stored = QString;

    static QString toSql(const QList<QJsonObject>& value);
    //! "", "null" and "[]" are the empty list. FormatError on text that is not JSON, not
    //! a JSON array, or an array with an element that is not an object.
    static QList<QJsonObject> fromSql(const QString& text);
    //! FormatError when an element is not a JSON object.
    static QList<QJsonObject> fromJson(const QJsonArray& list);
    static QJsonArray toJson(const QList<QJsonObject>& value);
};

} // namespace pellum::database
