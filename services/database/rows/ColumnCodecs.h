#pragma once

#include "services/database/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>
#include <vector>

//! \file
//! How each kind of row field travels to and from its SQLite column, its JSON form, its
//! text form and its hash. Every codec has the same static members so that the row
//! templates can treat all fields alike.

namespace pellum::database::codecs {


//! Combines \a value into \a seed (boost's recipe).
inline std::size_t combine(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

struct Text
{
    using T = QString;
    static Value toValue(const T& v) { return Value(v); }
    static T fromValue(const Value& v) { return v.toQString(); }
    static QJsonValue toJson(const T& v) { return v; }
    static QString toText(const T& v) { return v; }
    static std::size_t hash(const T& v) { return qHash(v); }
};

struct Integer
{
    using T = std::int64_t;
    static Value toValue(const T& v) { return Value(v); }
    static T fromValue(const Value& v) { return v.toInt(); }
    static QJsonValue toJson(const T& v) { return static_cast<qint64>(v); }
    static QString toText(const T& v) { return QString::number(v); }
    static std::size_t hash(const T& v) { return std::hash<T>{}(v); }
};

struct Real
{
    using T = double;
    static Value toValue(const T& v) { return Value(v); }
    static T fromValue(const Value& v) { return v.toReal(); }
    static QJsonValue toJson(const T& v) { return v; }
    static QString toText(const T& v) { return QString::number(v, 'g', 17); }
    static std::size_t hash(const T& v) { return std::hash<T>{}(v); }
};

//! INTEGER 0 or 1.
struct Bool
{
    using T = bool;
    static Value toValue(const T& v) { return Value(v); }
    static T fromValue(const Value& v) { return v.toInt() != 0; }
    static QJsonValue toJson(const T& v) { return v; }
    static QString toText(const T& v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    static std::size_t hash(const T& v) { return std::hash<T>{}(v); }
};

//! INTEGER milliseconds since the epoch, floored; read back in UTC.
struct Millis
{
    using T = QDateTime;
    static Value toValue(const T& v);
    static T fromValue(const Value& v);
    static QJsonValue toJson(const T& v) { return static_cast<qint64>(toValue(v).toInt()); }
    static QString toText(const T& v) { return v.toUTC().toString(Qt::ISODateWithMs); }
    static std::size_t hash(const T& v) { return std::hash<qint64>{}(v.toMSecsSinceEpoch()); }
};

//! INTEGER whole seconds since the epoch (a fraction is lost); read back in local time.
struct Seconds
{
    using T = QDateTime;
    static Value toValue(const T& v);
    static T fromValue(const Value& v);
    static QJsonValue toJson(const T& v) { return static_cast<qint64>(v.toMSecsSinceEpoch()); }
    static QString toText(const T& v) { return v.toString(Qt::ISODateWithMs); }
    static std::size_t hash(const T& v) { return std::hash<qint64>{}(v.toMSecsSinceEpoch()); }
};

struct Blob
{
    using T = QByteArray;
    static Value toValue(const T& v) { return Value::blob(v); }
    static T fromValue(const Value& v) { return v.toByteArray(); }
    static QJsonValue toJson(const T& v);
    static QString toText(const T& v);
    static std::size_t hash(const T& v) { return qHash(v); }
};

//! A JSON array of strings; "", "null" and "[]" read as the empty list.
struct StringList
{
    using T = QStringList;
    static Value toValue(const T& v);
    static T fromValue(const Value& v);
    static QJsonValue toJson(const T& v);
    static QString toText(const T& v) { return QStringLiteral("[") + v.join(QStringLiteral(", ")) + QStringLiteral("]"); }
    static std::size_t hash(const T& v) { return qHash(v); }
};

//! A JSON object; "", "null" and "{}" read as the empty object. Any other shape fails the
//! read (FormatError).
struct JsonMap
{
    using T = QJsonObject;
    static Value toValue(const T& v);
    static T fromValue(const Value& v);
    static QJsonValue toJson(const T& v) { return v; }
    static QString toText(const T& v) { return toValue(v).toQString(); }
    static std::size_t hash(const T& v) { return qHash(toValue(v).toQString()); }
};

//! A JSON array of objects; "", "null" and "[]" read as the empty list.
struct MapList
{
    using T = std::vector<QJsonObject>;
    static Value toValue(const T& v);
    static T fromValue(const Value& v);
    static QJsonValue toJson(const T& v);
    static QString toText(const T& v) { return toValue(v).toQString(); }
    static std::size_t hash(const T& v) { return qHash(toValue(v).toQString()); }
};

//! The nullable form of \a C: SQL NULL and no value map to each other.
template<class C>
struct Opt
{
    using T = std::optional<typename C::T>;
    static constexpr bool kNullable = true;
    static Value toValue(const T& v) { return v ? C::toValue(*v) : Value(); }
    static T fromValue(const Value& v)
    {
        if (v.isNull())
            return std::nullopt;
        return C::fromValue(v);
    }
    static QJsonValue toJson(const T& v) { return v ? C::toJson(*v) : QJsonValue(QJsonValue::Null); }
    static QString toText(const T& v) { return v ? C::toText(*v) : QStringLiteral("null"); }
    static std::size_t hash(const T& v) { return v ? combine(1, C::hash(*v)) : 0; }
};

//! Writes the warning line for a JSON column that could not be read.
void reportUnreadableJson(const char* error);

//! The nullable form of a JSON codec for columns that another program fills: text that
//! does not decode, or decodes to the wrong shape, reads as no value with a warning line,
//! so that one foreign row cannot fail a whole query.
template<class C>
struct Lenient : Opt<C>
{
    static typename Opt<C>::T fromValue(const Value& v)
    {
        try {
            return Opt<C>::fromValue(v);
        } catch (const std::exception& e) {
            reportUnreadableJson(e.what());
            return std::nullopt;
        }
    }
};

template<class C>
constexpr bool isNullable()
{
    if constexpr (requires { C::kNullable; })
        return C::kNullable;
    else
        return false;
}

} // namespace pellum::database::codecs
