#pragma once

#include "core/async/Future.h"
#include "core/utils/IsoTime.h"
#include "services/extraction/models/ExtractionAgent.h"

#include <QtCore/QString>

#include <functional>
#include <map>
#include <optional>

namespace pellum::extraction {

//! Per collection uid, the instant from which each room (by id) is read.
using StartsByCollection = std::map<QString, std::map<QString, utils::Instant>>;

//! \brief Where catch-up starts come from and go to: the starts the watches had before
//! their catch-up was raised, and the save of the starts a catch-up computed.
struct ExtractionStartStore
{
    std::function<Future<StartsByCollection>()> priorStarts;
    std::function<Future<void>(StartsByCollection)> save;

    //! The autopilot agent's store: reads the prior starts of the current agent's watches
    //! and saves new starts into them through \a saveAgent, only when that changes the
    //! agent. Without an agent it reads none and saves nothing.
    static ExtractionStartStore agentStore(std::function<std::optional<ExtractionAgent>()> agent,
                                           std::function<Future<ExtractionAgent>(ExtractionAgent)> saveAgent);
    //! Reads like agentStore and keeps nothing: for reads whose starts must not become the
    //! agent's.
    static ExtractionStartStore notKept(std::function<std::optional<ExtractionAgent>()> agent);

    //! The non-empty prior starts of \a agent's watches, by collection uid.
    static StartsByCollection priorStartsOf(const ExtractionAgent& agent);
    //! \a agent with \a starts merged into its watches' room starts (a new start replaces an
    //! old one) and the rooms that got one dropped from their prior starts.
    static ExtractionAgent withStarts(const ExtractionAgent& agent, const StartsByCollection& starts);
};

} // namespace pellum::extraction
