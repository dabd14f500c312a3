#pragma once

#include "services/dorvik/agents/DorvikAgent.h"
#include "services/dorvik/agents/SubAgentCall.h"
#include "services/location/service/LocationService.h"

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik {

class VarnelSubAgentCache;

//! \brief Where a place described in words lies: the payload of find_precise_location.
struct LocationSearchResult
{
    double latitude = 0;
    double longitude = 0;
    //! The place's formatted address.
    QString address;

    bool operator==(const LocationSearchResult& other) const = default;
};

//! \brief The sub-agent that turns a place described in words into coordinates and an
//! address: it searches place predictions with `search_locations` and picks one with
//! `respond`, whose place details give the position.
//!
//! Offered to a model as the tool `find_precise_location` (asTool); each call runs one agent
//! in a conversation of its own, tied to the calling conversation so that stopping the
//! caller stops it. The agent's state lives as long as its tools: the agent object itself
//! may go once its conversation is made.
class AgentSearchLocation : public DorvikAgent
{
public:
    //! \a environment gives the progress lines' texts. Throws ArgumentError without a
    //! location service or an environment.
    AgentSearchLocation(std::shared_ptr<location::LocationService> locationService,
                        std::shared_ptr<const collection::CollectionEnvironment> environment);

    //! \brief The tool `find_precise_location`, whose payload is a LocationSearchResult when
    //! a place was found (none otherwise). \a dorvikService runs each call's sub-agent; the
    //! finished sub-agent conversation goes into \a subAgentCache under the call id. A
    //! failing run of the sub-agent fails the call after its listeners are gone. Throws
    //! ArgumentError when one of them is missing.
    static DorvikLlmTool asTool(CompleteConversation dorvikService,
                                std::shared_ptr<location::LocationService> locationService,
                                std::shared_ptr<VarnelSubAgentCache> subAgentCache,
                                std::shared_ptr<const collection::CollectionEnvironment> environment);

    Future<std::string> systemPrompt() override;
    //! `search_locations`, then `respond` (which ends the sub-agent's loop).
    std::vector<DorvikLlmTool> tools() const override;
    std::string spanName() const override { return agent_templates::kSearchLocationSpan; }

    //! The predictions of the last search, empty at first.
    const std::vector<location::Prediction>& predictions() const;
    //! Set by a `respond` that selected a place with details.
    const std::optional<LocationSearchResult>& result() const;
    //! Absent until `respond` runs; then its message, or an empty text.
    const std::optional<std::string>& message() const;

    //! "Found: <address> (<latitude>, <longitude>)", each number in its shortest text that
    //! reads back as the same value, a whole number with ".0".
    static std::string foundText(const LocationSearchResult& result);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace pellum::dorvik
