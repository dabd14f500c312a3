/*
 * Holds analytics values as a variant and converts them to and from JSON and QVariant. Lists and
 * maps nest, so the conversions recurse: a value is dispatched on its type, and each list item or
 * map entry goes through the same conversion again. An absent value survives the trip to JSON as
 * null, but is dropped by `withoutAbsent` and on the way to a QVariantMap. Property maps are
 * vectors of pairs, which keeps their order and makes each key lookup a linear search.
 */
#include "services/analytics/models/AnalyticsValue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <ostream>

namespace pellum::analytics {

using Json = nlohmann::ordered_json;

namespace analytics_value_local {

// Declared ahead because the map overload and the `ToJson` visitor call it before its definition,
// which in turn needs the visitor.
Json toJson(const AnalyticsValue& value);

// Relies on `ordered_json`, which keeps insertion order; plain `nlohmann::json` would sort the
// keys and lose the sender's order.
Json toJson(const AnalyticsProperties& map)
{
    Json out = Json::object();
    for (const auto& [key, value] : map)
        out[key.toStdString()] = toJson(value);
    return out;
}

// Visitor with one overload for each alternative of `AnalyticsValue::Variant`. A new alternative
// needs its own overload here and in `ToVariant`.
struct ToJson
{
    Json operator()(std::monostate) const { return nullptr; }
    Json operator()(const QString& text) const { return text.toStdString(); }
    Json operator()(std::int64_t number) const { return number; }
    Json operator()(double number) const { return number; }
    Json operator()(bool flag) const { return flag; }
    Json operator()(const AnalyticsValue::List& list) const
    {
        Json out = Json::array();
        for (const auto& v : list)
            out.push_back(toJson(v));
        return out;
    }
    Json operator()(const AnalyticsProperties& map) const { return toJson(map); }
};

Json toJson(const AnalyticsValue& value)
{
    return std::visit(ToJson{}, value.variant());
}

// Inverse of `toJson`: JSON integers become `std::int64_t` and JSON reals stay `double`, so 1 and
// 1.0 read back as different, unequal values.
AnalyticsValue fromJson(const Json& json)
{
    switch (json.type()) {
    case Json::value_t::string:
        return QString::fromStdString(json.get<std::string>());
    case Json::value_t::boolean:
        return json.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return static_cast<long long>(json.get<std::int64_t>());
    case Json::value_t::number_float:
        return json.get<double>();
    case Json::value_t::array: {
        AnalyticsValue::List list;
        for (const auto& item : json)
            list.push_back(fromJson(item));
        return list;
    }
    case Json::value_t::object: {
        AnalyticsProperties map;
        for (const auto& [key, item] : json.items())
            map.set(QString::fromStdString(key), fromJson(item));
        return map;
    }
    // JSON null lands here and becomes an absent value, matching how `toJson` writes one.
    default:
        return {};
    }
}

// Rebuilds maps and lists without their absent members, at every depth. Later list items move up,
// so [1, absent, 2] becomes [1, 2]. A container left empty is kept as an empty container, and a
// top-level absent value is returned as it is.
AnalyticsValue withoutAbsent(const AnalyticsValue& value)
{
    if (const auto* map = std::get_if<AnalyticsProperties>(&value.variant()))
        return map->withoutAbsent();
    if (const auto* list = std::get_if<AnalyticsValue::List>(&value.variant())) {
        AnalyticsValue::List kept;
        for (const auto& item : *list)
            if (!item.isAbsent())
                kept.push_back(withoutAbsent(item));
        return kept;
    }
    return value;
}

} // namespace analytics_value_local

// Goes through `set`, so a key repeated in the braces keeps its first position and takes its last
// value.
AnalyticsProperties::AnalyticsProperties(std::initializer_list<Entry> entries)
{
    for (const auto& [key, value] : entries)
        set(key, value);
}

void AnalyticsProperties::set(const QString& key, AnalyticsValue value)
{
    // Searching before appending is what keeps keys unique, a rule that `value` and
    // `withoutAbsent` rely on. Setting "a" to 3 in {a: 1, b: 2} gives {a: 3, b: 2}.
    for (auto& entry : m_entries)
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    m_entries.emplace_back(key, std::move(value));
}

void AnalyticsProperties::merge(const AnalyticsProperties& more)
{
    for (const auto& [key, value] : more)
        set(key, value);
}

void AnalyticsProperties::remove(const QString& key)
{
    std::erase_if(m_entries, [&](const Entry& e) { return e.first == key; });
}

bool AnalyticsProperties::contains(const QString& key) const
{
    // A key stored with an absent value counts as contained, so this tells it apart from a missing
    // key where `value` can't.
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
}

AnalyticsValue AnalyticsProperties::value(const QString& key) const
{
    for (const auto& entry : m_entries)
        if (entry.first == key)
            return entry.second;
    return {};
}

AnalyticsProperties AnalyticsProperties::withoutAbsent() const
{
    AnalyticsProperties out;
    // Appends directly instead of calling `set`: the source keys are already unique, so no search
    // is needed.
    for (const auto& [key, value] : m_entries)
        if (!value.isAbsent())
            out.m_entries.emplace_back(key, analytics_value_local::withoutAbsent(value));
    return out;
}

std::vector<QString> AnalyticsProperties::keys() const
{
    std::vector<QString> out;
    for (const auto& entry : m_entries)
        out.push_back(entry.first);
    return out;
}

// Order matters here: {a: 1, b: 2} and {b: 2, a: 1} are unequal even though they hold the same
// entries.
bool AnalyticsProperties::operator==(const AnalyticsProperties& other) const
{
    return m_entries == other.m_entries;
}

// `dump` without an indent gives compact, single-line text; the library writes NaN and infinities
// as null.
QByteArray AnalyticsProperties::toJson() const
{
    return QByteArray::fromStdString(analytics_value_local::toJson(*this).dump());
}

std::optional<AnalyticsProperties> AnalyticsProperties::fromJson(const QByteArray& json)
{
    // The `false` turns parse exceptions off: malformed text yields a discarded value, which the
    // object check below rejects together with valid non-objects such as "[1]".
    const Json parsed = Json::parse(json.toStdString(), nullptr, false);
    if (!parsed.is_object())
        return std::nullopt;
    // `std::get` can't throw here, since a JSON object is converted to an `AnalyticsProperties`.
    return std::get<AnalyticsProperties>(analytics_value_local::fromJson(parsed).variant());
}

// Converts by the stored type rather than by what QVariant could convert to, so the text "5" stays
// text and isn't turned into a number.
AnalyticsValue analyticsValueOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return static_cast<long long>(value.toLongLong());
    // Only the 64-bit unsigned types can exceed the signed range. 18446744073709551615 is above
    // 9223372036854775807, so it becomes a double, rounded to 18446744073709551616.
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Above the largest integer the wire carries, the number goes as a real.
        if (value.toULongLong() > static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max()))
            return value.toDouble();
        return static_cast<long long>(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        AnalyticsValue::List list;
        // An item of an unsupported type becomes an absent entry instead of being skipped, so
        // positions still match the source list at this point.
        for (const QVariant& item : value.toList())
            list.push_back(analyticsValueOf(item));
        return list;
    }
    case QMetaType::QVariantMap:
        return analyticsPropertiesOf(value.toMap());
    default:
        return {};
    }
}

// Recurses with `analyticsValueOf` for nested maps. A key whose value can't be converted stays in
// the result with an absent value.
AnalyticsProperties analyticsPropertiesOf(const QVariantMap& map)
{
    AnalyticsProperties out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.set(it.key(), analyticsValueOf(it.value()));
    return out;
}

namespace analytics_value_local {

struct ToVariant
{
    // Needed for `std::visit` to compile; the list overload and `variantMapOf` both filter out
    // absent values before visiting.
    QVariant operator()(std::monostate) const { return {}; }
    QVariant operator()(const QString& text) const { return text; }
    // Names the type explicitly because `std::int64_t` is `long` on some platforms, for which
    // QVariant's constructors would be ambiguous.
    QVariant operator()(std::int64_t number) const { return QVariant::fromValue<qlonglong>(number); }
    QVariant operator()(double number) const { return number; }
    QVariant operator()(bool flag) const { return flag; }
    QVariant operator()(const AnalyticsValue::List& list) const
    {
        QVariantList out;
        for (const auto& item : list)
            if (!item.isAbsent())
                out.append(std::visit(ToVariant{}, item.variant()));
        return out;
    }
    QVariant operator()(const AnalyticsProperties& map) const { return variantMapOf(map); }
};

} // namespace analytics_value_local

// Works with `ToVariant` in mutual recursion, so absent values are dropped at each nesting level
// and not just at the top.
QVariantMap variantMapOf(const AnalyticsProperties& properties)
{
    QVariantMap out;
    for (const auto& [key, value] : properties)
        if (!value.isAbsent())
            out.insert(key, std::visit(analytics_value_local::ToVariant{}, value.variant()));
    return out;
}

QByteArray AnalyticsValue::toJson() const
{
    return QByteArray::fromStdString(analytics_value_local::toJson(*this).dump());
}

// An empty string is still text and is returned as such; numbers and booleans aren't converted and
// give none.
std::optional<QString> AnalyticsValue::text() const
{
    if (const auto* t = std::get_if<QString>(&m_value))
        return *t;
    return std::nullopt;
}

// GoogleTest finds this overload through the argument's namespace and uses it in place of its byte
// dump.
void PrintTo(const AnalyticsValue& value, std::ostream* out)
{
    *out << value.toJson().constData();
}

void PrintTo(const AnalyticsProperties& properties, std::ostream* out)
{
    *out << properties.toJson().constData();
}

} // namespace pellum::analytics
