#pragma once

#include <QtCore/QDateTime>

#include <chrono>
#include <cstdint>

namespace pellum::database {

//! \brief A date-time, stored as whole milliseconds since 1970-01-01T00:00:00Z.
class EpochMillisConverter
{
public:
    using Type = QDateTime;
    using Stored = std::int64_t;

    //! The largest distance from the epoch a date-time may have, either way.
    static constexpr std::int64_t kMaxMillis = 8'640'000'000'000'000;

    static std::int64_t toSql(const QDateTime& value) { return value.toMSecsSinceEpoch(); }
    //! Rounded towards negative infinity: one microsecond before the epoch is -1.
    template<typename Duration>
    static std::int64_t toSql(std::chrono::time_point<std::chrono::system_clock, Duration> value)
    {
        return std::chrono::floor<std::chrono::milliseconds>(value).time_since_epoch().count();
    }
    //! The instant in UTC; std::out_of_range beyond kMaxMillis either side of the epoch.
    static QDateTime fromSql(std::int64_t millis);
};

} // namespace pellum::database
