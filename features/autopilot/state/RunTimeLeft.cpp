/*
 * Two values live on between calls: the smoothed time per chunk and the seconds last shown.
 * `describe` calls `estimate`, which first takes newly finished chunks into the average and then
 * prices the remaining ones; `describe` eases the shown value towards the result. Both methods
 * change this state.
 */
#include "features/autopilot/state/RunTimeLeft.h"

#include "services/extraction/models/ExtractionRun.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace pellum::autopilot {

namespace {

using Ms = std::chrono::milliseconds;

double msBetween(utils::Instant from, utils::Instant to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

//! The progress document's `remaining.chunks` when it is a whole number.
std::optional<int> remainingChunks(const extraction::ExtractionRun& run)
{
    const extraction::Json& progress = run.progress();
    if (!progress.is_object())
        return std::nullopt;
    const auto remaining = progress.find("remaining");
    if (remaining == progress.end() || !remaining->is_object())
        return std::nullopt;
    const auto chunks = remaining->find("chunks");
    // A number written as 3.0 is a float to the JSON library and gives no estimate.
    if (chunks == remaining->end() || !chunks->is_number_integer())
        return std::nullopt;
    return chunks->get<int>();
}

} // namespace

std::optional<Ms> RunTimeLeft::estimate(const extraction::ExtractionRun& run, utils::Instant now)
{
    const std::optional<int> remaining = remainingChunks(run);
    if (!remaining)
        return std::nullopt;
    // Failed chunks count as finished, since they took up time as well.
    const int finished = run.chunksDone() + run.chunksFailed();
    const utils::Instant continued = run.lastContinuedAt().value_or(run.startedAt());
    if (finished > m_chunksCounted) {
        const utils::Instant since = m_countedAt.value_or(run.startedAt());
        const double measured = msBetween(since, continued) / double(finished - m_chunksCounted);
        // The first measurement replaces the default outright; later ones are blended. Two chunks
        // in 60 s measure 30,000 ms each, which moves an average of 20,000 to 20,000 + 0.35 *
        // 10,000 = 23,500.
        m_perChunkMs = m_perChunkMs ? *m_perChunkMs + kSmoothing * (measured - *m_perChunkMs) : measured;
        m_chunksCounted = finished;
        m_countedAt = continued;
    }
    const double perChunk = m_perChunkMs.value_or(double(kDefaultPerChunk.count()));
    const double elapsed = msBetween(continued, now);
    // A chunk that overruns the average is given half its elapsed time again, so the estimate does
    // not run down to zero. At 20,000 ms per chunk with 3 remaining, 5,000 elapsed gives 40,000 +
    // 15,000, and 24,000 elapsed gives 40,000 + 12,000.
    const double inHand = elapsed < perChunk ? perChunk - elapsed : elapsed / 2;
    return Ms(std::llround(perChunk * std::max(*remaining - 1, 0) + inHand));
}

std::optional<double> RunTimeLeft::describe(const extraction::ExtractionRun& run, utils::Instant now)
{
    const std::optional<Ms> next = estimate(run, now);
    if (!next)
        return std::nullopt;
    const double estimated = double(next->count()) / 1000.0;
    if (!m_shownSeconds) {
        m_shownSeconds = estimated;
    } else {
        // A clock that went backwards counts as no time passed.
        const double t = std::max(0.0, msBetween(m_shownAt, now) / 1000.0);
        const double projected = std::max(0.0, *m_shownSeconds - t);
        // With 60 s shown one second ago, the projection is 59. An estimate of 49 then shows 59 -
        // 10 * 0.15 = 57.5, while an estimate of 70 shows 70.
        m_shownSeconds = estimated > projected ? estimated
                                               : projected + (estimated - projected) * (1.0 - std::pow(kEasePerSecond, t));
    }
    m_shownAt = now;
    return m_shownSeconds;
}

} // namespace pellum::autopilot
