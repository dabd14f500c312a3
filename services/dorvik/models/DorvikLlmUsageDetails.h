#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace pellum::dorvik {

//! \brief Token counts of one model call.
//!
//! The provider formats fill them; a provider without a figure gives 0. A run of the agent
//! loop answers one record per model call, and there is deliberately no addition: callers
//! read what they need.
struct DorvikLlmUsageDetails
{
    //! All input, cached input included.
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t totalTokens = 0;
    std::int64_t reasoningTokens = 0;
    std::int64_t cacheCreationTokens = 0;
    std::int64_t cacheReadTokens = 0;

    bool operator==(const DorvikLlmUsageDetails&) const = default;

    //! "Usage(in: 1, out: 2, total: 3, reasoning: 0, cacheCreate: 0, cacheRead: 0)".
    std::string toString() const;
    std::size_t hash() const;
};

std::ostream& operator<<(std::ostream& out, const DorvikLlmUsageDetails& usage);

} // namespace pellum::dorvik

template<>
struct std::hash<pellum::dorvik::DorvikLlmUsageDetails>
{
    std::size_t operator()(const pellum::dorvik::DorvikLlmUsageDetails& usage) const noexcept { return usage.hash(); }
};
