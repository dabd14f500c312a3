#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <optional>

namespace pellum::utils {

//! \brief The local date and time of many instants, the system's time zone read once.
//!
//! Each QDateTime::toLocalTime() goes to the C library, which looks at the zone's file again
//! on every call; this reads the system's zone once and converts each instant in memory.
//! One is meant for one batch of instants: the system's zone may change between batches.
//! Where the system's zone is not one the zone database names, or its offset now is not the
//! local one, each instant goes through toLocalTime() instead.
class LocalTimes
{
public:
    LocalTimes();

    //! \a instant at the local date and time (the same instant; in the system's named zone
    //! rather than Qt::LocalTime, so its texts show the same date and time).
    QDateTime of(const QDateTime& instant) const;

private:
    std::optional<QTimeZone> m_zone;
};

} // namespace pellum::utils
