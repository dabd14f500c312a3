#pragma once

#include "bridge/host/PermissionStatus.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstddef>
#include <variant>
#include <vector>

namespace pellum::bridge::host {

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
    Storage value;

    HostValue() = default;
    HostValue(std::nullptr_t) {}
    HostValue(bool b) : value(b) {}
    HostValue(int i) : value(qint64(i)) {}
    HostValue(qint64 i) : value(i) {}
    HostValue(double d) : value(d) {}
    HostValue(QString s) : value(std::move(s)) {}
    HostValue(const char* s) : value(QString::fromUtf8(s)) {}
    HostValue(QByteArray bytes) : value(std::move(bytes)) {}
    HostValue(HostList list) : value(std::move(list)) {}
    HostValue(HostMap map) : value(std::move(map)) {}
    HostValue(PermissionStatus status) : value(status) {}
    HostValue(AlertResult result) : value(result) {}
    template<typename T>
    HostValue(std::vector<T> numbers) : value(std::move(numbers))
    {
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(value); }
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

bool operator==(const HostValue& a, const HostValue& b);
bool operator==(const HostMapEntry& a, const HostMapEntry& b);

//! A short text form for messages and test output.
QString describe(const HostValue& value);

} // namespace pellum::bridge::host
