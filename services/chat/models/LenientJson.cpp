/*
 * Reads single fields from a JSON object while tolerating wrong types. The typed readers share one
 * path: an absent or null field gives none silently, a field of another type gives none after a
 * log line from reject, and the rest is converted. Whole numbers go through asInteger, which also
 * serves callers that hold a bare value.
 */
#include "services/chat/models/LenientJson_p.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

#include <QtCore/QVariant>

#include <cmath>

namespace pellum::chat::detail {

std::optional<std::int64_t> asInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // A number kept as a 64-bit integer is taken directly, because a double would round it:
    // 9007199254740993 would become 9007199254740992.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    // Numbers held as doubles pass only when whole and in range: 5.0 gives 5, while 5.5 gives
    // none. The range test has to come before the cast, which is undefined for values that do not
    // fit.
    const double d = value.toDouble();
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(d);
}

void LenientJson::reject(const QString& key, const char* expected) const
{
    // The value itself stays out of the line: it is message content of a user.
    qCInfo(lcChatModels).noquote() << logging::text("CHAT MODELS: ignored \"" + key.toStdString() + "\" in "
                                                    + m_what.toStdString() + ": expected " + expected);
}

std::optional<QString> LenientJson::text(const QString& key) const
{
    const auto v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString()) {
        reject(key, "a text");
        return std::nullopt;
    }
    return v.toString();
}

std::optional<std::int64_t> LenientJson::integer(const QString& key) const
{
    const auto v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    // A fraction or an oversized number is logged as well, not only a value of another type.
    auto i = asInteger(v);
    if (!i)
        reject(key, "an integer");
    return i;
}

std::optional<double> LenientJson::real(const QString& key) const
{
    const auto v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble()) {
        reject(key, "a number");
        return std::nullopt;
    }
    return v.toDouble();
}

std::optional<bool> LenientJson::boolean(const QString& key) const
{
    const auto v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isBool()) {
        reject(key, "a boolean");
        return std::nullopt;
    }
    return v.toBool();
}

std::optional<QJsonObject> LenientJson::object(const QString& key) const
{
    const auto v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isObject()) {
        reject(key, "an object");
        return std::nullopt;
    }
    return v.toObject();
}

std::optional<QJsonArray> LenientJson::array(const QString& key) const
{
    const auto v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isArray()) {
        reject(key, "a list");
        return std::nullopt;
    }
    return v.toArray();
}

} // namespace pellum::chat::detail
