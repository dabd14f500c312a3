/*
 * Makes the text that leaves an export: encoded rows, plain numbers and the file name.
 * encodeExportChunk sends each CSV cell through csvGuard and then csvEscape, or hands whole rows
 * to rowXml with a running row number. affixed builds on rawNum, and exportFileName joins the base
 * name, the stamp and the format name. Nothing is kept between calls but compiled patterns, so the
 * caller must carry the row number from chunk to chunk.
 */
#include "services/collection/export/ExportText.h"

#include "services/collection/export/XlsxPackage.h"

#include <QtCore/QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace pellum::collection::recordexport {

QString formatName(RecordExportFormat format)
{
    return format == RecordExportFormat::xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv");
}

QString csvGuard(const QString& text)
{
    if (text.isEmpty())
        return text;
    const QChar first = text.front();
    if (!QStringView(u"=+-@\t\r").contains(first))
        return text;
    // "-12.5" and "+44 (0)20" match and stay as they are; "-1+2" does not, since a plus may only
    // lead, and becomes "'-1+2".
    static const QRegularExpression numberLike(QStringLiteral(R"(^[+-]?\(?\d[\d\s().-]*$)"));
    if (numberLike.match(text).hasMatch())
        return text;
    return QLatin1Char('\'') + text;
}

QString csvEscape(const QString& text)
{
    bool quote = false;
    for (const QChar c : text)
        if (c == u'"' || c == u',' || c == u'\n' || c == u'\r') {
            quote = true;
            break;
        }
    if (!quote)
        return text;
    QString doubled = text;
    // The text a "b" becomes "a ""b""" once the outer quotes are added.
    doubled.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QByteArray encodeExportChunk(const std::vector<QStringList>& rows, bool xlsx, int firstRow)
{
    QString text;
    int number = firstRow;
    for (const QStringList& row : rows) {
        if (xlsx) {
            // The next chunk has to start at firstRow plus the number of rows given here.
            text += rowXml(row, number++);
            continue;
        }
        for (int i = 0; i < row.size(); ++i) {
            if (i > 0)
                text += QLatin1Char(',');
            // The guard must come first: escaping can put a double quote in front, which would
            // hide the leading sign from it. =A1,B1 ends up as "'=A1,B1".
            text += csvEscape(csvGuard(row.at(i)));
        }
        // The last row gets its line end too, so chunks can be written one after another with
        // nothing between them.
        text += QLatin1String("\r\n");
    }
    return text.toUtf8();
}

QString rawNum(double number)
{
    if (!std::isfinite(number))
        return QString::number(number);
    // The bound keeps the cast within the range of long long, beyond which it is undefined. Zero
    // also leaves here, so the exponent branch never sees it.
    if (number == std::trunc(number) && std::fabs(number) < 9.2e18)
        return QString::number(static_cast<long long>(number));
    char buffer[64];
    const bool tiny = std::fabs(number) < 1e-6;
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number,
                                      tiny ? std::chars_format::scientific : std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (tiny) {
        // to_chars pads the exponent to two digits ("1e-07").
        const auto e = text.find('e');
        // Skips the "e" and the minus sign, which is there because the number is below 1e-6.
        // "2.5e-07" becomes "2.5e-7", and the loop leaves at least one digit.
        std::string exponent = text.substr(e + 2);
        while (exponent.size() > 1 && exponent.front() == '0')
            exponent.erase(0, 1);
        text = text.substr(0, e + 2) + exponent;
    }
    return QString::fromStdString(text);
}

// The output order is prefix, number, unit, suffix, while the parameters name the suffix before
// the unit. Absent and blank parts both drop out without leaving a double blank.
QString affixed(double number, const std::optional<QString>& prefix, const std::optional<QString>& suffix,
                const std::optional<QString>& unit)
{
    QStringList parts;
    const auto add = [&parts](const std::optional<QString>& part) {
        const QString trimmed = part.value_or(QString()).trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    };
    add(prefix);
    parts.append(rawNum(number));
    add(unit);
    add(suffix);
    return parts.join(QLatin1Char(' '));
}

QString exportBaseName(const QString& collectionName)
{
    // Trimming comes before blanks turn into underscores, or outer blanks would survive as "_". "
    // Field notes: 2 " becomes "Field_notes__2".
    QString base = underscored(collectionName, u"\\/:*?\"<>|").trimmed();
    if (base.isEmpty())
        base = QStringLiteral("records");
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    base.replace(blanks, QStringLiteral("_"));
    return cutAtCodePoints(base, 40);
}

QString exportStamp(const QDateTime& localTime)
{
    return localTime.toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

// The stamp stops at seconds, so two exports of one collection in the same format within a second
// get the same name.
QString exportFileName(const QString& collectionName, const QDateTime& localTime, RecordExportFormat format)
{
    return exportBaseName(collectionName) + QLatin1Char('_') + exportStamp(localTime) + QLatin1Char('.') +
           formatName(format);
}

} // namespace pellum::collection::recordexport
