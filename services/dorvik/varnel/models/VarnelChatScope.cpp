#include "services/dorvik/varnel/models/VarnelChatScope.h"

#include <array>
#include <utility>

namespace pellum::dorvik::varnel {

namespace varnel_chat_scope {

constexpr std::array<std::pair<VarnelSpan, const char*>, 4> kSpans{{
    {VarnelSpan::onlyNew, "only_new"},
    {VarnelSpan::last7Days, "last_7_days"},
    {VarnelSpan::last30Days, "last_30_days"},
    {VarnelSpan::since, "since"},
}};

QDateTime localMidnight(const QDate& date)
{
    return QDateTime(date, QTime(0, 0), Qt::LocalTime);
}

} // namespace varnel_chat_scope

QString varnelSpanValue(VarnelSpan span)
{
    for (const auto& [value, wire] : varnel_chat_scope::kSpans) {
        if (value == span)
            return QString::fromLatin1(wire);
    }
    return QStringLiteral("only_new");
}

std::optional<VarnelSpan> varnelSpanFromValue(const QString& value)
{
    for (const auto& [span, wire] : varnel_chat_scope::kSpans) {
        if (value == QLatin1String(wire))
            return span;
    }
    return std::nullopt;
}

std::optional<QDateTime> varnelSpanStart(VarnelSpan span, const QDateTime& now, std::optional<QDate> day)
{
    const QDate today = now.toLocalTime().date();
    switch (span) {
    case VarnelSpan::onlyNew:
        return std::nullopt;
    case VarnelSpan::last7Days:
        return varnel_chat_scope::localMidnight(today.addDays(-7));
    case VarnelSpan::last30Days:
        return varnel_chat_scope::localMidnight(today.addDays(-30));
    case VarnelSpan::since:
        if (!day)
            return std::nullopt;
        return varnel_chat_scope::localMidnight(*day);
    }
    return std::nullopt;
}

} // namespace pellum::dorvik::varnel
