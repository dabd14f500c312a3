/*
 * Converts between date-times and whole seconds; both readers pass through one range check, so
 * they accept the same values.
 */
#include "services/database/convert/EpochSecondsConverter.h"

#include <stdexcept>
#include <string>

namespace pellum::database {

std::int64_t EpochSecondsConverter::toSql(const QDateTime& value)
{
    // Worked through: -1 ms gives -(1000 / 1000) = -1, -1000 gives -(1999 / 1000) = -1, and -1001
    // gives -(2000 / 1000) = -2.
    const std::int64_t millis = value.toMSecsSinceEpoch();
    // Integer division rounds towards zero; times before the epoch must round down.
    return millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000);
}

// Returns its argument unchanged when in range, limits included, so callers can use it inline.
std::int64_t EpochSecondsConverter::checked(std::int64_t seconds)
{
    if (seconds > kMaxSeconds || seconds < -kMaxSeconds)
        throw std::out_of_range("Stored time " + std::to_string(seconds) + " s is outside the range of a date-time");
    return seconds;
}

QDateTime EpochSecondsConverter::fromSql(std::int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(checked(seconds), Qt::UTC);
}

std::chrono::sys_seconds EpochSecondsConverter::timePointFromSql(std::int64_t seconds)
{
    return std::chrono::sys_seconds(std::chrono::seconds(checked(seconds)));
}

} // namespace pellum::database
