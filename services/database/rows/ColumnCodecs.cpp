#include "services/database/rows/ColumnCodecs.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTimeZone>

#include <cmath>

namespace pellum::database::codecs {

namespace {

bool isEmptyJson(const QString& text, const char* empty)
{
    const auto t = text.trimmed();
    return t.isEmpty() || t == QLatin1String("null") || t == QLatin1String(empty);
}

QJsonDocument parse(const QString& text, const char* what)
{
    QJsonParseError error;
    auto doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatError(std::string("Stored ") + what + " is not valid JSON: " + error.errorString().toStdString());
    return doc;
}

QString compact(const QJsonDocument& doc)
{
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

} // namespace

Value Millis::toValue(const T& v)
{
    // Floor, so that a time just before the epoch is stored as -1 rather than 0.
    return Value(static_cast<std::int64_t>(v.toMSecsSinceEpoch()));
}

QDateTime Millis::fromValue(const Value& v)
{
    return QDateTime::fromMSecsSinceEpoch(v.toInt(), Qt::UTC);
}

Value Seconds::toValue(const T& v)
{
    const auto ms = v.toMSecsSinceEpoch();
    return Value(static_cast<std::int64_t>(std::floor(static_cast<double>(ms) / 1000.0)));
}

QDateTime Seconds::fromValue(const Value& v)
{
    return QDateTime::fromSecsSinceEpoch(v.toInt()).toLocalTime();
}

QJsonValue Blob::toJson(const T& v)
{
    QJsonArray bytes;
    for (auto b : v)
        bytes.append(static_cast<int>(static_cast<unsigned char>(b)));
    return bytes;
}

QString Blob::toText(const T& v)
{
    return QStringLiteral("[") + QString::fromLatin1(v.toHex(' ')) + QStringLiteral("]");
}

Value StringList::toValue(const T& v)
{
    return Value(compact(QJsonDocument(QJsonArray::fromStringList(v))));
}

QStringList StringList::fromValue(const Value& v)
{
    const auto text = v.toQString();
    if (isEmptyJson(text, "[]"))
        return {};
    const auto doc = parse(text, "string list");
    if (!doc.isArray())
        throw FormatError("Stored string list is not a JSON array");
    QStringList out;
    for (const auto& element : doc.array())
        out.append(element.toVariant().toString());
    return out;
}

QJsonValue StringList::toJson(const T& v)
{
    return QJsonArray::fromStringList(v);
}

void reportUnreadableJson(const char* error)
{
    qCInfo(lcChatData).noquote() << logging::text(std::string("CHAT EVENTS: unreadable JSON column read as absent - ")
                                                  + error);
}

Value JsonMap::toValue(const T& v)
{
    return Value(compact(QJsonDocument(v)));
}

QJsonObject JsonMap::fromValue(const Value& v)
{
    const auto text = v.toQString();
    if (isEmptyJson(text, "{}"))
        return {};
    const auto doc = parse(text, "object");
    if (!doc.isObject())
        throw FormatError("Stored object is not a JSON object");
    return doc.object();
}

Value MapList::toValue(const T& v)
{
    QJsonArray array;
    for (const auto& o : v)
        array.append(o);
    return Value(compact(QJsonDocument(array)));
}

std::vector<QJsonObject> MapList::fromValue(const Value& v)
{
    const auto text = v.toQString();
    if (isEmptyJson(text, "[]"))
        return {};
    const auto doc = parse(text, "object list");
    if (!doc.isArray())
        throw FormatError("Stored object list is not a JSON array");
    std::vector<QJsonObject> out;
    for (const auto& element : doc.array()) {
        if (!element.isObject())
            throw FormatError("Stored object list holds a value that is not an object");
        out.push_back(element.toObject());
    }
    return out;
}

QJsonValue MapList::toJson(const T& v)
{
    QJsonArray array;
    for (const auto& o : v)
        array.append(o);
    return array;
}

} // namespace pellum::database::codecs
