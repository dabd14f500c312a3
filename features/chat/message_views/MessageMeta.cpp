/*
 * Formats the short number labels of media bubbles, durations and upload percentages, without any
 * state.
 */
#include "features/chat/message_views/MessageMeta.h"

#include <cmath>

namespace pellum::chatui {

QString formatMediaDuration(std::optional<std::int64_t> milliseconds)
{
    if (!milliseconds || *milliseconds <= 0)
        return QStringLiteral("00:00");
    const std::int64_t seconds = *milliseconds / 1000;
    const auto two = [](std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Minutes wrap at the hour: 3,725,000 ms is 3725 s, or 62 minutes and 5 seconds, and reads
    // "02:05".
    return two((seconds / 60) % 60) + u':' + two(seconds % 60);
}

QString uploadRingLabel(double fraction)
{
    return QString::number(std::llround(fraction * 100));
}

} // namespace pellum::chatui
