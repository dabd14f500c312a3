#pragma once

#include <QtCore/QDateTime>

#include <chrono>
#include <cstdint>

namespace pellum::database {

//! \brief A date-time in the form of app.sqlite's own time columns: whole seconds since
//! 1970-01-01T00:00:00Z, the form their DEFAULT (now) writes.
//!
//! Every writer and every bound compared with such a column goes through here, so that
//! rows written by the program, rows defaulted by SQLite and query bounds agree.
class EpochSecondsConverter
{
public:
    using Type = QDateTime;
    using Stored = std::int64_t;

    //! The largest distance from the epoch a date-time may have, either way.
    static constexpr std::int64_t kMaxSeconds = 8'640'000'000'000;

    //! Rounded towards negative infinity: one millisecond before the epoch is -1.
    static std::int64_t toSql(const QDateTime& value);
    template<typename Duration>
    static std::int64_t toSql(std::chrono::time_point<std::chrono::system_clock, Duration> value)
    {
        return std::chrono::floor<std::chrono::seconds>(value).time_since_epoch().count();
    }
    //! The instant in UTC; std::out_of_range beyond kMaxSeconds either side of the epoch.
    static QDateTime fromSql(std::int64_t seconds);
    //! fromSql as a point in time, with the same range, for readers of many rows that need
    //! no QDateTime.
    static std::chrono::sys_seconds timePointFromSql(std::int64_t seconds);

private:
    static std::int64_t checked(std::int64_t seconds);
};

} // namespace pellum::database
