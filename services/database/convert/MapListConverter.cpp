/*
 * Stores a list of JSON objects as one compact array text; the text forms add parsing and writing
 * around the array forms, which do the element work.
 */
#include "services/database/convert/MapListConverter.h"

#include "core/errors/Errors.h"
#include "services/database/convert/JsonText_p.h"

namespace pellum::database {

QString MapListConverter::toSql(const QList<QJsonObject>& value)
{
    return json_text::compact(toJson(value));
}

QList<QJsonObject> MapListConverter::fromSql(const QString& text)
{
    // Empty text and null are read as an empty list here because parseArray would throw on both.
    if (text.isEmpty() || text == QLatin1String("null") || text == QLatin1String("[]"))
        return {};
    return fromJson(json_text::parseArray(text));
}

QList<QJsonObject> MapListConverter::fromJson(const QJsonArray& list)
{
    QList<QJsonObject> out;
    out.reserve(list.size());
    for (const auto& element : list) {
        // One wrong element fails the whole list: the exception discards the objects gathered so
        // far, so callers never get a shortened list.
        if (!element.isObject())
            throw FormatError("Stored JSON list holds an element that is not an object");
        out.append(element.toObject());
    }
    return out;
}

QJsonArray MapListConverter::toJson(const QList<QJsonObject>& value)
{
    QJsonArray array;
    for (const auto& object : value)
        array.append(object);
    return array;
}

} // namespace pellum::database
