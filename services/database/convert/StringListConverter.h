#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pellum::database {

//! \brief A list of texts, stored as compact JSON array text.
class StringListConverter
{
public:
    using Type = QStringList;
    using Stored = QString;

    static QString toSql(const QStringList& value);
    //! "", "null" and "[]" are the empty list. FormatError on text that is not JSON or
    //! not a JSON array.
    static QStringList fromSql(const QString& text);
    //! Each element's display text: texts as they are, 3 as "3", 2.5 as "2.5", true
    //! and false as "true" and "false", null as "null", objects and arrays as JSON.
    static QStringList fromJson(const QJsonArray& list);
    static QStringList toJson(const QStringList& value) { return value; }
};

} // namespace pellum::database
