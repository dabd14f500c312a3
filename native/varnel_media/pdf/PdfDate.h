#pragma once
// Dates of the document information dictionary.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::pdf {

//! \brief Seconds since the Unix epoch of a PDF date text.
//!
//! Accepts "D:YYYY[MM[DD[hh[mm[ss]]]]]" followed by nothing, "Z", or "+HH'mm" / "-HH'mm"
//! (minutes and the quotes optional); a date without a zone reads as UTC. Nothing for other
//! texts, impossible fields, and times at or before the epoch.
std::optional<int64_t> parsePdfDate(std::string_view text);

//! The time as "%Y-%m-%dT%H:%M:%SZ" in UTC.
std::string formatUtcDate(int64_t seconds);

} // namespace varnel::pdf
