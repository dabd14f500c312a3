#include "services/database/convert/JsonText_p.h"

#include "core/errors/Errors.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>

namespace pellum::database::json_text {

QJsonValue parse(const QString& text)
{
    // A document holds only objects and arrays; wrapping lets a stored scalar parse
    // too, so that it fails as the wrong kind of value rather than as no JSON.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QStringLiteral("[%1]").arg(text).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        throw FormatError("Stored JSON could not be read: " + error.errorString().toStdString());
    return document.array().first();
}

QJsonArray parseArray(const QString& text)
{
    const QJsonValue value = parse(text);
    if (!value.isArray())
        throw FormatError("Stored JSON is not an array");
    return value.toArray();
}

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString compact(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace pellum::database::json_text
