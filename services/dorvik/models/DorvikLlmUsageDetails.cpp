/*
 * Writes a usage record as one line of text and folds its six counts into a hash. The stream
 * operator goes through toString(), so both give the same text.
 */
#include "services/dorvik/models/DorvikLlmUsageDetails.h"

#include <functional>
#include <ostream>

namespace pellum::dorvik {

std::string DorvikLlmUsageDetails::toString() const
{
    return "Usage(in: " + std::to_string(inputTokens) + ", out: " + std::to_string(outputTokens)
        + ", total: " + std::to_string(totalTokens) + ", reasoning: " + std::to_string(reasoningTokens)
        + ", cacheCreate: " + std::to_string(cacheCreationTokens) + ", cacheRead: " + std::to_string(cacheReadTokens)
        + ")";
}

std::size_t DorvikLlmUsageDetails::hash() const
{
    std::size_t seed = 0;
    // Each step mixes the seed so far into the next, so position counts: in 1, out 2 and in 2, out
    // 1 normally hash differently.
    for (std::int64_t count : {inputTokens, outputTokens, totalTokens, reasoningTokens, cacheCreationTokens,
                               cacheReadTokens})
        seed ^= std::hash<std::int64_t>{}(count) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

std::ostream& operator<<(std::ostream& out, const DorvikLlmUsageDetails& usage)
{
    return out << usage.toString();
}

} // namespace pellum::dorvik
