#pragma once

#include "core/utils/IsoTime.h"

#include <chrono>
#include <optional>

namespace pellum::extraction {
class ExtractionRun;
}

namespace pellum::autopilot {

//! \brief The steady time left of one running run: it measures the time per chunk as
//! chunks finish (smoothed), estimates what is left from the chunks that remain, and moves
//! the shown value towards a lower estimate gradually while showing a higher one at once.
//!
//! `describe` moves the estimator, so it is asked once per rebuild of a view.
class RunTimeLeft
{
public:
    //! The time a chunk is taken to need before the first one finished.
    static constexpr std::chrono::milliseconds kDefaultPerChunk{25'000};
    //! How much of a new measurement enters the smoothed time per chunk.
    static constexpr double kSmoothing = 0.35;
    //! The share of the gap to a lower estimate left after one second.
    static constexpr double kEasePerSecond = 0.85;

    explicit RunTimeLeft(utils::Instant createdAt) : m_shownAt(createdAt) {}

    //! The remaining time of \a run at \a now; none without remaining chunks in its progress.
    std::optional<std::chrono::milliseconds> estimate(const extraction::ExtractionRun& run, utils::Instant now);
    //! The time left to show at \a now, in seconds; none while there is no estimate.
    std::optional<double> describe(const extraction::ExtractionRun& run, utils::Instant now);

private:
    std::optional<double> m_shownSeconds;
    utils::Instant m_shownAt;
    std::optional<double> m_perChunkMs;
    int m_chunksCounted = 0;
    std::optional<utils::Instant> m_countedAt;
};

} // namespace pellum::autopilot
