#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace pellum::chatui {

//! A byte count in steps of 1024 with one decimal from KB on ("512 B", "1.5 KB"). The
//! unit is chosen on the raw count, so 1,048,575 bytes read "1024.0 KB".
QString formatFileSize(std::int64_t bytes);
//! "mm:ss" of a duration in milliseconds; none, zero or less reads "00:00". Hours are not
//! shown and fractions of a second are cut.
QString formatMediaDuration(std::optional<std::int64_t> milliseconds);
//! The percentage written on an upload ring: the fraction × 100, whole ("43" for 0.426).
QString uploadRingLabel(double fraction);

} // namespace pellum::chatui
