/*
 * Stores a JSON object as compact text and reads it back through the shared JSON helpers.
 */
#include "services/database/convert/JsonMapConverter.h"

#include "core/errors/Errors.h"
#include "services/database/convert/JsonText_p.h"

namespace pellum::database {

QString JsonMapConverter::toSql(const QJsonObject& value)
{
    return json_text::compact(value);
}

QJsonObject JsonMapConverter::fromSql(const QString& text)
{
    // Must precede parsing: empty text would fail there as no value, and null would fail the
    // object test below.
    if (text.isEmpty() || text == QLatin1String("null") || text == QLatin1String("{}"))
        return {};
    const QJsonValue value = json_text::parse(text);
    if (!value.isObject())
        throw FormatError("Stored JSON is not an object");
    return value.toObject();
}

} // namespace pellum::database
