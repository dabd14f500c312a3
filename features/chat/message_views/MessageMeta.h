#pragma once

#include "core/utils/FileSize.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace pellum::chatui {

//! The chat screens' file sizes are the shared ones, so a size reads the same in a bubble
//! and in the text a model is given.
using utils::formatFileSize;

//! "mm:ss" of a duration in milliseconds; none, zero or less reads "00:00". Hours are not
//! shown and fractions of a second are cut.
QString formatMediaDuration(std::optional<std::int64_t> milliseconds);
//! The percentage written on an upload ring: the fraction × 100, whole ("43" for 0.426).
QString uploadRingLabel(double fraction);

} // namespace pellum::chatui
