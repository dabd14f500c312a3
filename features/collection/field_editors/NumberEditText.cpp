#include "features/collection/field_editors/NumberEditText.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

#include <cmath>

namespace pellum::collection::numbertext {

QString editText(double number)
{
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15)
        return QString::number(static_cast<qint64>(number));
    // The shortest form that reads back to the same double.
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> parse(const QString& text)
{
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    const QString trimmed = text.trimmed();
    if (!decimal.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double number = QLocale::c().toDouble(trimmed, &ok);
    // An exponent too large for a double gives infinity (and ok false): refused like any
    // text that is no number.
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace pellum::collection::numbertext
