/*
 * Defines the variant that carries a channel message's data, with implicit constructors so that
 * replies can be written as plain brace lists. Lists and maps hold further HostValues, which makes
 * the type recursive and dictates the order of declarations here. Readers test for a type with
 * get() or isNull().
 */
#pragma once

#include "corelink/host/PermissionStatus.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstddef>
#include <variant>
#include <vector>

namespace pellum::corelink::host {

// Declared ahead because the two vector aliases name these types before they are complete.
struct HostValue;
struct HostMapEntry;
using HostList = std::vector<HostValue>;
using HostMap = std::vector<HostMapEntry>;

//! \brief One value of a host channel message.
struct HostValue
{
    using Storage = std::variant<std::monostate, bool, qint64, double, QString, QByteArray, std::vector<qint32>,
                                 std::vector<qint64>, std::vector<float>, std::vector<double>, HostList, HostMap,
                                 PermissionStatus, AlertResult>;
    // The first alternative is std::monostate, so a default-constructed value is null.
    Storage value;

    // Special members and constructors are defined below HostMapEntry: a map holds
    // HostValues, and every one of these needs the map's element type complete.
    HostValue();
    // Takes a literal nullptr as null; the const char* overload would otherwise be a candidate for
    // it.
    HostValue(std::nullptr_t);
    HostValue(bool b);
    // Without this overload an int would be ambiguous between bool, qint64 and double.
    HostValue(int i);
    HostValue(qint64 i);
    HostValue(double d);
    HostValue(QString s);
    // Without this overload a string literal would turn into a bool, as a pointer converts to bool
    // before any class type is tried.
    HostValue(const char* s);
    HostValue(QByteArray bytes);
    HostValue(HostList list);
    HostValue(HostMap map);
    HostValue(PermissionStatus status);
    HostValue(AlertResult result);
    // Serves the four number vectors in Storage; for HostList and HostMap the non-template
    // overloads win.
    template<typename T>
    HostValue(std::vector<T> numbers);
    HostValue(const HostValue&);
    // Being noexcept lets a growing vector move its elements instead of copying whole trees.
    HostValue(HostValue&&) noexcept;
    HostValue& operator=(const HostValue&);
    HostValue& operator=(HostValue&&) noexcept;
    ~HostValue();

    bool isNull() const { return std::holds_alternative<std::monostate>(value); }
    // Matches the exact type without converting: on a value holding the integer 3, get<double>()
    // gives null. The pointer refers into this object, so it must not outlive it or a change of
    // its value.
    template<typename T>
    const T* get() const
    {
        return std::get_if<T>(&value);
    }
};

struct HostMapEntry
{
    HostValue key;
    HostValue value;
};

inline HostValue::HostValue() = default;
inline HostValue::HostValue(std::nullptr_t) {}
inline HostValue::HostValue(bool b) : value(b) {}
inline HostValue::HostValue(int i) : value(qint64(i)) {}
inline HostValue::HostValue(qint64 i) : value(i) {}
inline HostValue::HostValue(double d) : value(d) {}
inline HostValue::HostValue(QString s) : value(std::move(s)) {}
inline HostValue::HostValue(const char* s) : value(QString::fromUtf8(s)) {}
inline HostValue::HostValue(QByteArray bytes) : value(std::move(bytes)) {}
inline HostValue::HostValue(HostList list) : value(std::move(list)) {}
inline HostValue::HostValue(HostMap map) : value(std::move(map)) {}
inline HostValue::HostValue(PermissionStatus status) : value(status) {}
inline HostValue::HostValue(AlertResult result) : value(result) {}
template<typename T>
HostValue::HostValue(std::vector<T> numbers) : value(std::move(numbers))
{
}
inline HostValue::HostValue(const HostValue&) = default;
inline HostValue::HostValue(HostValue&&) noexcept = default;
inline HostValue& HostValue::operator=(const HostValue&) = default;
inline HostValue& HostValue::operator=(HostValue&&) noexcept = default;
inline HostValue::~HostValue() = default;

bool operator==(const HostValue& a, const HostValue& b);
bool operator==(const HostMapEntry& a, const HostMapEntry& b);

//! A short text form for messages and test output.
QString describe(const HostValue& value);

} // namespace pellum::corelink::host
