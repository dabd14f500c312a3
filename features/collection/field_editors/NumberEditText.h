#pragma once

#include <QtCore/QString>

#include <optional>

namespace pellum::collection::numbertext {

//! The edit text of a stored number: whole numbers without a fraction ("12"), any other
//! number in the shortest decimal that reads back to it ("12.5", "0.1").
QString editText(double number);

//! \a text, trimmed, read as a decimal number: an optional sign, digits with an optional
//! "." and fraction, and an optional exponent ("1.5e3"). None for anything else (a comma,
//! a group separator, letters, an empty text) and for a number too large to hold
//! ("1e999"), which would read as infinity.
std::optional<double> parse(const QString& text);

} // namespace pellum::collection::numbertext
