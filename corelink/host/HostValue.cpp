/*
 * Compares host values and renders them as text; both work on the variant inside and recurse
 * through lists and maps.
 */
#include "corelink/host/HostValue.h"

#include <QtCore/QStringList>

namespace pellum::corelink::host {

bool operator==(const HostValue& a, const HostValue& b)
{
    // Values of different types are never equal: the integer 1 differs from the double 1.0, and an
    // int32 list from an int64 list with the same numbers.
    return a.value == b.value;
}

bool operator==(const HostMapEntry& a, const HostMapEntry& b)
{
    // Maps are vectors of entries, so two maps are equal only with the same entries in the same
    // order.
    return a.key == b.key && a.value == b.value;
}

namespace {

template<typename T>
QString describeNumbers(const std::vector<T>& numbers)
{
    QStringList parts;
    for (T n : numbers)
        parts << QString::number(n);
    return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
}

} // namespace

// The text is for people and can't be read back: strings are quoted without escaping, bytes show
// only their count, and doubles keep six significant digits, so 1234567.0 becomes 1.23457e+06. The
// last branch takes the four number vectors.
QString describe(const HostValue& v)
{
    return std::visit(
        [](const auto& x) -> QString {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return QStringLiteral("null");
            else if constexpr (std::is_same_v<T, bool>)
                return x ? QStringLiteral("true") : QStringLiteral("false");
            else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, double>)
                return QString::number(x);
            else if constexpr (std::is_same_v<T, QString>)
                return QLatin1Char('"') + x + QLatin1Char('"');
            else if constexpr (std::is_same_v<T, QByteArray>)
                return QStringLiteral("bytes(%1)").arg(x.size());
            else if constexpr (std::is_same_v<T, HostList>) {
                QStringList parts;
                for (const HostValue& e : x)
                    parts << describe(e);
                return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
            } else if constexpr (std::is_same_v<T, HostMap>) {
                QStringList parts;
                for (const HostMapEntry& e : x)
                    parts << describe(e.key) + QStringLiteral(": ") + describe(e.value);
                return QStringLiteral("{") + parts.join(QStringLiteral(", ")) + QStringLiteral("}");
            } else if constexpr (std::is_same_v<T, PermissionStatus> || std::is_same_v<T, AlertResult>)
                return toString(x);
            else
                return describeNumbers(x);
        },
        v.value);
}

} // namespace pellum::corelink::host
