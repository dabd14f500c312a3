/*
 * Turns a list of texts into compact JSON array text and back. Reading parses the text into an
 * array and then maps its elements one by one to display text, so elements that were not texts
 * lose their type: a stored [1] is read as "1" and would be written back as ["1"].
 */
#include "services/database/convert/StringListConverter.h"

#include "services/database/convert/JsonText_p.h"

#include <QtCore/QLocale>

#include <cmath>

namespace pellum::database {

namespace {

QString displayText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // The strict bound keeps the cast well inside qint64. 3.0 becomes "3", while 2.5 and 1e15
        // itself go on to the shortest form below.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Object:
        return json_text::compact(value.toObject());
    case QJsonValue::Array:
        return json_text::compact(value.toArray());
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

} // namespace

QString StringListConverter::toSql(const QStringList& value)
{
    return json_text::compact(QJsonArray::fromStringList(value));
}

QStringList StringListConverter::fromSql(const QString& text)
{
    // Matched exactly; other spellings such as "[ ]" go through the parser.
    if (text.isEmpty() || text == QLatin1String("null") || text == QLatin1String("[]"))
        return {};
    return fromJson(json_text::parseArray(text));
}

QStringList StringListConverter::fromJson(const QJsonArray& list)
{
    QStringList out;
    out.reserve(list.size());
    for (const auto& element : list)
        out.append(displayText(element));
    return out;
}

} // namespace pellum::database
