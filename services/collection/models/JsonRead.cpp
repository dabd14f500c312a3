/*
 * Reads typed members out of a JSON object and throws FormatError when the type is wrong. The
 * keyed reads go through find(), which makes a missing key and null the same; optional reads pass
 * that on as none, required ones throw. Only integers are converted from other forms.
 */
#include "services/collection/models/JsonRead_p.h"

#include "core/errors/Errors.h"

#include <cmath>

namespace pellum::collection::jsonread {

namespace {

// Being noreturn lets a reader end in this call without a return value after it.
[[noreturn]] void wrongType(const char* key, const char* expected)
{
    throw FormatError(std::string("\"") + key + "\" must be " + expected);
}

// The pointer looks into \a json and lasts only as long as that does. On something other than an
// object the library's find() gives end(), so every key counts as missing.
const Json* find(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return nullptr;
    return &*it;
}

} // namespace

const Json& object(const Json& json, const char* what)
{
    if (!json.is_object())
        throw FormatError(std::string(what) + " must be a JSON object");
    return json;
}

QString text(const Json& json, const char* key)
{
    const Json* v = find(json, key);
    if (!v || !v->is_string())
        wrongType(key, "text");
    return QString::fromStdString(v->get_ref<const std::string&>());
}

std::optional<QString> optionalText(const Json& json, const char* key)
{
    const Json* v = find(json, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongType(key, "text or null");
    return QString::fromStdString(v->get_ref<const std::string&>());
}

std::optional<std::int64_t> optionalInteger(const Json& json, const char* key)
{
    const Json* v = find(json, key);
    if (!v)
        return std::nullopt;
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    // 42.0 is taken and 42.5 falls through to the error.
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // The bound lies just under 2^63, about 9.223e18; casting a double beyond the range of the
        // target type is undefined.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
            return static_cast<std::int64_t>(d);
    }
    if (v->is_string()) {
        bool ok = false;
        // Text must be a whole number apart from outer spaces: " 42 " gives 42, "42.0" fails.
        const qlonglong n = QString::fromStdString(v->get_ref<const std::string&>()).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    wrongType(key, "an integer");
}

std::int64_t integer(const Json& json, const char* key)
{
    if (auto v = optionalInteger(json, key))
        return *v;
    wrongType(key, "an integer");
}

std::optional<double> optionalNumber(const Json& json, const char* key)
{
    const Json* v = find(json, key);
    if (!v)
        return std::nullopt;
    // Stricter than optionalInteger(): a number written as text throws.
    if (!v->is_number())
        wrongType(key, "a number");
    return v->get<double>();
}

std::optional<bool> optionalBool(const Json& json, const char* key)
{
    const Json* v = find(json, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        wrongType(key, "a boolean");
    return v->get<bool>();
}

std::optional<utils::Instant> optionalTime(const Json& json, const char* key)
{
    const Json* v = find(json, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongType(key, "ISO-8601 text");
    auto parsed = utils::parseIsoTime(v->get_ref<const std::string&>());
    if (!parsed)
        throw FormatError(std::string("\"") + key + "\" is not an ISO-8601 time");
    return parsed;
}

utils::Instant time(const Json& json, const char* key)
{
    // Only a missing key or null gets past this; text that doesn't parse has already thrown.
    if (auto t = optionalTime(json, key))
        return *t;
    wrongType(key, "ISO-8601 text");
}

// Returns a pointer into \a json, not a copy, so the caller must keep \a json alive and unchanged
// while using it.
const Json* optionalObject(const Json& json, const char* key)
{
    const Json* v = find(json, key);
    if (v && !v->is_object())
        wrongType(key, "a JSON object or null");
    return v;
}

const Json* optionalArray(const Json& json, const char* key)
{
    const Json* v = find(json, key);
    if (v && !v->is_array())
        wrongType(key, "a list or null");
    return v;
}

Json textValue(const QString& text)
{
    return text.toStdString();
}

Json optionalTextValue(const std::optional<QString>& text)
{
    // None is written as an explicit null, which the optional reads take back as none.
    return text ? Json(text->toStdString()) : Json(nullptr);
}

} // namespace pellum::collection::jsonread
