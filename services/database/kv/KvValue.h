#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <cstdint>
#include <string>
#include <variant>

namespace pellum::database {

//! \brief A value of a key-value table in memory: yes/no, integer, real, date-time, text,
//! map or list. `std::monostate` is the JSON null that a "json" row may hold.
using KvValue = std::variant<std::monostate, bool, std::int64_t, double, QDateTime, QString, QJsonObject, QJsonArray>;

//! The kinds a value can be read back as.
enum class KvKind { Bool, Int, Double, DateTime, Text, Map, List };

//! The name of a requested kind: "bool", "int" and "double" equal their tags; the others
//! are "DateTime", "String", "Map" and "List".
std::string kindName(KvKind kind);
//! The name of the type a value holds at run time ("Null" for the JSON null).
std::string typeName(const KvValue& value);
bool holdsKind(const KvValue& value, KvKind kind);

template<typename T>
struct KvKindOf;
template<> struct KvKindOf<bool> { static constexpr KvKind kKind = KvKind::Bool; };
template<> struct KvKindOf<std::int64_t> { static constexpr KvKind kKind = KvKind::Int; };
template<> struct KvKindOf<double> { static constexpr KvKind kKind = KvKind::Double; };
template<> struct KvKindOf<QDateTime> { static constexpr KvKind kKind = KvKind::DateTime; };
template<> struct KvKindOf<QString> { static constexpr KvKind kKind = KvKind::Text; };
template<> struct KvKindOf<QJsonObject> { static constexpr KvKind kKind = KvKind::Map; };
template<> struct KvKindOf<QJsonArray> { static constexpr KvKind kKind = KvKind::List; };

//! \brief A decoded value together with the tag it was stored under.
struct TypedKeyValue
{
    KvValue value;
    std::string valueType;

    //! The value of a row's text under \a tag. Throws FormatError when an "int", "double",
    //! "datetime" or "json" text does not parse.
    static TypedKeyValue fromRow(const std::string& text, const std::string& tag);
};

//! The row form of \a value: its text and its tag.
struct KvRowText
{
    std::string value;
    std::string valueType;
};
KvRowText toRow(const KvValue& value);

//! Shortest text that reads back to \a value; whole numbers keep ".0", exponents from
//! 1e21 and below 1e-6, "NaN", "Infinity", "-Infinity".
std::string formatDouble(double value);
double parseDouble(const std::string& text);
std::int64_t parseInt(const std::string& text);
//! YYYY-MM-DDTHH:MM:SS.mmm, "Z" for UTC and nothing for local time.
std::string formatDateTime(const QDateTime& value);
//! With "Z" or an offset a UTC date-time, without one a local date-time.
QDateTime parseDateTime(const std::string& text);

} // namespace pellum::database
