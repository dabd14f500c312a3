#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace pellum::collection::recordexport {

//! The two file formats of an export; their names are what analytics is sent.
enum class RecordExportFormat { csv, xlsx };

//! "csv" or "xlsx".
QString formatName(RecordExportFormat format);

//! A cell text that a spreadsheet would read as a formula (a leading = + - @, TAB or CR)
//! gets an apostrophe in front, unless the whole text is a number or a phone number
//! (an optional sign, an optional "(", a digit, then digits, blanks, ( ) . -).
QString csvGuard(const QString& text);
//! A text holding a double quote, a comma, LF or CR between double quotes, inner double
//! quotes doubled; any other text as it is.
QString csvEscape(const QString& text);

//! The cell texts of a chunk: CSV lines (each cell guarded, then escaped, joined with ","
//! and ended with CR LF), or, with \a xlsx, the sheet's `row` elements numbered from
//! \a firstRow; UTF-8. Pure: it runs on a worker thread.
QByteArray encodeExportChunk(const std::vector<QStringList>& rows, bool xlsx, int firstRow);

//! A whole number without a decimal point ("12"); any other as the shortest decimal that
//! reads back to the same double ("12.5", "0.1"), in exponent form below 1e-6 ("1e-7").
QString rawNum(double number);
//! The non-empty of the trimmed prefix, the number (rawNum), the trimmed unit and the
//! trimmed suffix, joined with single blanks ("$ 12.5", "2.5 kg net").
QString affixed(double number, const std::optional<QString>& prefix, const std::optional<QString>& suffix,
                const std::optional<QString>& unit);

//! The file name's base from the collection's name: \ / : * ? " < > | as "_", trimmed
//! ("records" when empty), runs of white space as one "_", at most 40 units.
QString exportBaseName(const QString& collectionName);
//! "yyyyMMdd_HHmmss" of \a localTime.
QString exportStamp(const QDateTime& localTime);
//! "<base>_<stamp>.<csv|xlsx>".
QString exportFileName(const QString& collectionName, const QDateTime& localTime, RecordExportFormat format);

} // namespace pellum::collection::recordexport
