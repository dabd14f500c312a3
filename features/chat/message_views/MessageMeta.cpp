#include "features/chat/message_views/MessageMeta.h"

#include <cmath>

namespace pellum::chatui {

QString formatFileSize(std::int64_t bytes)
{
    constexpr std::int64_t kKb = 1024;
    constexpr std::int64_t kMb = kKb * 1024;
    constexpr std::int64_t kGb = kMb * 1024;
    if (bytes < kKb)
        return QString::number(bytes) + QStringLiteral(" B");
    const auto oneDecimal = [bytes](std::int64_t unit) { return QString::number(double(bytes) / double(unit), 'f', 1); };
    if (bytes < kMb)
        return oneDecimal(kKb) + QStringLiteral(" KB");
    if (bytes < kGb)
        return oneDecimal(kMb) + QStringLiteral(" MB");
    return oneDecimal(kGb) + QStringLiteral(" GB");
}

QString formatMediaDuration(std::optional<std::int64_t> milliseconds)
{
    if (!milliseconds || *milliseconds <= 0)
        return QStringLiteral("00:00");
    const std::int64_t seconds = *milliseconds / 1000;
    const auto two = [](std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two((seconds / 60) % 60) + u':' + two(seconds % 60);
}

QString uploadRingLabel(double fraction)
{
    return QString::number(std::llround(fraction * 100));
}

} // namespace pellum::chatui
