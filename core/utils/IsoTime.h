#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace pellum::utils {

//! An instant with the microsecond precision of the backend's timestamps.
using Instant = std::chrono::sys_time<std::chrono::microseconds>;

//! The wall clock, to the microsecond.
Instant nowInstant();

//! \brief A wall clock ahead of the system's, for a walkthrough that starts the program
//! as if that much time had passed since its last run (the stand-ins' clocks moved on as
//! far). While one lives, nowInstant counts it. One at a time.
class WallClockAhead
{
public:
    explicit WallClockAhead(std::chrono::seconds ahead);
    ~WallClockAhead();
    WallClockAhead(const WallClockAhead&) = delete;
    WallClockAhead& operator=(const WallClockAhead&) = delete;
};

//! ISO-8601 date-time text: "YYYY-MM-DD", then "T" or a space and "HH:MM", optional
//! seconds and a fraction of any length (digits beyond microseconds are cut), then "Z",
//! an offset "+HH", "+HHMM" or "+HH:MM", or nothing, which counts as UTC. None for
//! anything else, including fields out of range.
std::optional<Instant> parseIsoTime(std::string_view text);

//! UTC with milliseconds and "Z" ("2024-05-01T07:30:00.000Z"); three more digits when
//! the microseconds are not zero ("2024-05-01T07:30:00.000250Z").
std::string isoTimeText(Instant time);

} // namespace pellum::utils
