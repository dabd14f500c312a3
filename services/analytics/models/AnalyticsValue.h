#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pellum::analytics {

class AnalyticsValue;

//! \brief An ordered object of analytics values: the properties of an event, a person or a
//! map value. Keys keep the order they were first set in; setting a key again replaces its
//! value in place.
class AnalyticsProperties
{
public:
    using Entry = std::pair<QString, AnalyticsValue>;

    AnalyticsProperties() = default;
    AnalyticsProperties(std::initializer_list<Entry> entries);

    void set(const QString& key, AnalyticsValue value);
    //! Sets each entry of \a more in its order (the keys already here keep their place).
    void merge(const AnalyticsProperties& more);
    void remove(const QString& key);
    bool contains(const QString& key) const;
    //! The value of \a key; an absent value when there is none.
    AnalyticsValue value(const QString& key) const;
    //! The entries in order, those with absent values left out (nested maps and lists too).
    AnalyticsProperties withoutAbsent() const;

    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_entries.end(); }
    std::vector<QString> keys() const;

    bool operator==(const AnalyticsProperties& other) const;

    //! The JSON object text, keys in order; absent values are written as null.
    QByteArray toJson() const;
    //! The object of \a json; none when it is no JSON object.
    static std::optional<AnalyticsProperties> fromJson(const QByteArray& json);

private:
    std::vector<Entry> m_entries;
};

//! \brief One analytics value: absent, text, integer, real, boolean, a list or a map.
class AnalyticsValue
{
public:
    using List = std::vector<AnalyticsValue>;
    using Variant = std::variant<std::monostate, QString, std::int64_t, double, bool, List, AnalyticsProperties>;

    //! An absent value: dropped before it is sent.
    AnalyticsValue() = default;
    AnalyticsValue(std::nullopt_t) {}
    AnalyticsValue(QString text) : m_value(std::move(text)) {}
    AnalyticsValue(const char* text) : m_value(QString::fromUtf8(text)) {}
    AnalyticsValue(const std::string& text) : m_value(QString::fromStdString(text)) {}
    AnalyticsValue(bool flag) : m_value(flag) {}
    AnalyticsValue(int number) : m_value(std::int64_t(number)) {}
    AnalyticsValue(long number) : m_value(std::int64_t(number)) {}
    AnalyticsValue(long long number) : m_value(std::int64_t(number)) {}
    AnalyticsValue(unsigned number) : m_value(std::int64_t(number)) {}
    AnalyticsValue(unsigned long number) : m_value(std::int64_t(number)) {}
    AnalyticsValue(double number) : m_value(number) {}
    AnalyticsValue(List list) : m_value(std::move(list)) {}
    AnalyticsValue(AnalyticsProperties map) : m_value(std::move(map)) {}
    template<typename T>
    AnalyticsValue(const std::optional<T>& value)
    {
        if (value)
            *this = AnalyticsValue(*value);
    }

    bool isAbsent() const { return std::holds_alternative<std::monostate>(m_value); }
    const Variant& variant() const { return m_value; }
    //! The text, or none when this is no text.
    std::optional<QString> text() const;
    //! The JSON text of the value ("null" when absent), for logs.
    QByteArray toJson() const;

    bool operator==(const AnalyticsValue& other) const { return m_value == other.m_value; }

private:
    Variant m_value;
};

//! \a value as an analytics value: texts, booleans, integers, reals, lists and maps; a null or
//! invalid value, or one of another type, is absent.
AnalyticsValue analyticsValueOf(const QVariant& value);
//! \a map as properties (in key order: a QVariantMap keeps no other).
AnalyticsProperties analyticsPropertiesOf(const QVariantMap& map);
//! \a properties as a QVariantMap for QML and the ports that take one (its order is lost
//! there), absent values left out.
QVariantMap variantMapOf(const AnalyticsProperties& properties);

//! The JSON text, for test failures.
void PrintTo(const AnalyticsValue& value, std::ostream* out);
void PrintTo(const AnalyticsProperties& properties, std::ostream* out);

} // namespace pellum::analytics
