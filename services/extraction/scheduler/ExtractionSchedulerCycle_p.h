#pragma once

#include "services/extraction/scheduler/ExtractionScheduler.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::extraction {

//! \brief One cycle of the scheduler: what the check handed it and what it found so far.
struct ExtractionScheduler::Cycle
{
    ExtractionAgent agent{QString(), QString(), ExtractionAgent::Make{}, [] { return utils::Instant{}; }};
    bool manual = false;
    QString org;
    //! The run the claim named to carry on.
    std::optional<QString> carryOn;
    QString token;
    std::optional<QString> device;
    std::optional<WakeReason> wakeReason;

    async::Clock::Duration startedAt{0};
    //! The wall time the cycle started at: a new run's boundary.
    utils::Instant startedWall{};
    std::optional<QString> outcome;
    bool completed = false;
    int chats = 0;
    int collectionCount = 0;
    int autoCollectionCount = 0;
    //! The cycle reached its session (steps 19 on).
    bool sessionPhase = false;
    ExtractionRunPtr resumed;
    std::shared_ptr<ExtractionCycleSession> session;
    ExtractionCycleTotals totals;
};

} // namespace pellum::extraction
