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

//! ISO-8601 date-time text: "YYYY-MM-DD", then "T" or a space and "HH:MM", optional
//! seconds and a fraction of any length (digits beyond microseconds are cut), then "Z",
//! an offset "+HH", "+HHMM" or "+HH:MM", or nothing, which counts as UTC. None for
//! anything else, including fields out of range.
std::optional<Instant> parseIsoTime(std::string_view text);

//! UTC with milliseconds and "Z" ("2024-05-01T07:30:00.000Z"); three more digits when
//! the microseconds are not zero ("2024-05-01T07:30:00.000250Z").
std::string isoTimeText(Instant time);

} // namespace pellum::utils
