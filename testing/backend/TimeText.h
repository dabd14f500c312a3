#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pellum::backend {

//! Timestamps as the API writes them: UTC with microseconds, "2024-05-01T10:00:00.123456+00:00".
//! Stored in this form, they sort as text in time order.
namespace timetext {

//! The clock's time moved by the test offset.
std::int64_t nowMicros();
//! Moves the stand-in's clock by \a micros (tests: leases lapse and runs come due at once).
//! One offset per process; a new server starts it at 0.
void setOffsetMicros(std::int64_t micros);
std::string format(std::int64_t microsSinceEpoch);
std::string now();
//! Reads ISO-8601 with or without fraction and zone ("Z", "+02:00"; none means UTC).
std::optional<std::int64_t> parse(const std::string& text);
//! The stored form of \a text, or none when it is not a timestamp.
std::optional<std::string> canonical(const std::string& text);

} // namespace timetext

} // namespace pellum::backend
