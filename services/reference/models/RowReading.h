#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>

#include <cstddef>
#include <optional>

namespace pellum::reference {

//! \brief Strict reads of the catalogue rows' numbers and flags (the texts and times are
//! read with the account records' readers). A value of the wrong type fails with
//! FormatError naming its key.
namespace rowreading {

//! Any JSON number.
double number(const QJsonObject& json, const char* key);
//! Absent or null gives none.
std::optional<double> optionalNumber(const QJsonObject& json, const char* key);
//! A JSON number that is a whole number within int.
int wholeNumber(const QJsonObject& json, const char* key);
bool flag(const QJsonObject& json, const char* key);
//! \a seed combined with whether \a time is set and its milliseconds.
std::size_t hashTime(std::size_t seed, const std::optional<QDateTime>& time);

} // namespace rowreading

} // namespace pellum::reference
