#include "core/utils/LocalTimes.h"

namespace pellum::utils {

LocalTimes::LocalTimes()
{
    QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.isValid())
        return;
    // The zone Qt names and the one the C library reads agree, checked where both are
    // cheap to ask: now.
    const QDateTime now = QDateTime::currentDateTime();
    if (zone.offsetFromUtc(now) == now.offsetFromUtc())
        m_zone = std::move(zone);
}

QDateTime LocalTimes::of(const QDateTime& instant) const
{
    return m_zone ? instant.toTimeZone(*m_zone) : instant.toLocalTime();
}

} // namespace pellum::utils
