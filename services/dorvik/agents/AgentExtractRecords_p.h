#pragma once

#include "services/dorvik/agents/AgentExtractRecords.h"
#include "services/extraction/models/ExtractionReportItems.h"

#include <optional>
#include <vector>

namespace pellum::dorvik {

//! The agent's inputs and the working state its tools change.
struct AgentExtractRecords::State
{
    Inputs in;
    std::vector<extraction::ExtractionUnmatched> unmatched;
    int searchesUsed = 0;
    int draftCalls = 0;
    int draftCallsEmpty = 0;
    bool hitCap = false;
    std::optional<extraction::ExtractionReport> filed;

    bool severalChats() const { return in.roomIds.size() > 1; }
    int searchLimit() const
    {
        return kSearches + std::min(std::max(in.forwardedCount, 0), kForwardedSearches);
    }
};

} // namespace pellum::dorvik
