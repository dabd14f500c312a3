#pragma once

#include <QtCore/QString>

#include <array>
#include <optional>

namespace pellum::collection {

//! \brief The fourteen kinds of schema field. The order is fixed: the index dispatches
//! on the kind. Only the stored values travel; the member names are never stored.
enum class FieldType {
    text,
    number,
    price,
    boolean,
    select,
    multiSelect,
    status,
    date,
    location,
    file,
    contact,
    multiContact,
    person,
    multiPerson,
};

inline constexpr std::array kAllFieldTypes{
    FieldType::text,     FieldType::number,  FieldType::price,    FieldType::boolean,      FieldType::select,
    FieldType::multiSelect, FieldType::status, FieldType::date,   FieldType::location,     FieldType::file,
    FieldType::contact,  FieldType::multiContact, FieldType::person, FieldType::multiPerson,
};

//! The text written into backend JSON, the schema table and SQL ("multi_select", ...).
QString storedValue(FieldType type);

//! The kind whose stored value is exactly \a value (case-sensitive), or none.
std::optional<FieldType> tryFieldTypeFromValue(const QString& value);

//! As tryFieldTypeFromValue; ArgumentError 'Unknown FieldType: "x". This field type is
//! not supported.' for any other text.
FieldType fieldTypeFromValue(const QString& value);

//! Text, number, price and contact fields can be unique; no other kind.
bool canBeUnique(FieldType type);

//! \brief Whether a date field holds a calendar day or a day with a time of day.
enum class DateType { date, datetime };

QString storedValue(DateType type);
//! "datetime" gives datetime; every other text, "Datetime" included, gives date.
DateType dateTypeFromValue(const QString& value);

} // namespace pellum::collection
