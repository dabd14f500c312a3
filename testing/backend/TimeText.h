#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pellum::backend {

//! Timestamps as the API writes them: UTC with microseconds, "2024-05-01T10:00:00.123456+00:00".
//! Stored in this form, they sort as text in time order.
namespace timetext {

std::int64_t nowMicros();
std::string format(std::int64_t microsSinceEpoch);
std::string now();
//! Reads ISO-8601 with or without fraction and zone ("Z", "+02:00"; none means UTC).
std::optional<std::int64_t> parse(const std::string& text);
//! The stored form of \a text, or none when it is not a timestamp.
std::optional<std::string> canonical(const std::string& text);

} // namespace timetext

} // namespace pellum::backend
