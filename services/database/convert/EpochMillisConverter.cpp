/*
 * Turns stored milliseconds into a UTC date-time, refusing values outside the permitted range.
 */
#include "services/database/convert/EpochMillisConverter.h"

#include <QtCore/QTimeZone>

#include <stdexcept>
#include <string>

namespace pellum::database {

QDateTime EpochMillisConverter::fromSql(std::int64_t millis)
{
    // Both limits are themselves accepted; the test comes before the QDateTime is built.
    if (millis > kMaxMillis || millis < -kMaxMillis)
        throw std::out_of_range("Stored time " + std::to_string(millis) + " ms is outside the range of a date-time");
    return QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc());
}

} // namespace pellum::database
