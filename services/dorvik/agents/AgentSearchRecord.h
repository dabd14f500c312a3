#pragma once

#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/dorvik/agents/DorvikAgent.h"
#include "services/dorvik/agents/PromptAssets.h"
#include "services/dorvik/agents/RecordSearch.h"
#include "services/dorvik/agents/SubAgentCall.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pellum::location {
class LocationService;
}

namespace pellum::dorvik {

class RecordLookups;
class VarnelSubAgentCache;

//! \brief The sub-agent behind `search_records`: it turns what the user describes into field
//! filters and at most one text query of one collection, watching the match count after each
//! step, and reports with `finish` what it could not apply.
//!
//! Each call of the tool builds one agent and one conversation; the agent's state moves only
//! through its tools and lives as long as they do. The tool then counts and samples the
//! matches and tells the assistant exactly which criteria were applied, changed, dropped or
//! left out; a search that lost a stated date, number, price or location is not shown.
class AgentSearchRecord : public DorvikAgent
{
public:
    //! What the agent and the location search it offers work with.
    struct Services
    {
        //! Runs the sub-agent conversations (the AI service's completeConversation).
        CompleteConversation dorvikService;
        std::shared_ptr<location::LocationService> locationService;
        std::shared_ptr<VarnelSubAgentCache> subAgentCache;
        //! The counts and samples of the collection's records.
        std::shared_ptr<RecordLookups> lookups;
        //! What the filters are read, written and shown with.
        std::shared_ptr<const collection::CollectionEnvironment> environment;
    };

    //! What the assistant hands asTool; every member is required unless marked optional.
    struct ToolPorts
    {
        Services services;
        //! The workspace's collections.
        std::function<std::vector<collection::Collection>()> collections;
        //! The tool's name ("search_records").
        std::string name = "search_records";
        //! The conversation's known records, by uid; every sampled record is added.
        std::shared_ptr<KnownRecords> knownRecords;
        //! Shows a search on the user's screen and answers a sentence saying what happened.
        std::function<Future<std::string>(RecordSearch search)> show;
        //! The time a call begins, for the prompt. Optional: unset, the current time.
        std::function<QDateTime()> now;
    };

    //! \a pinCounts by location field uid; \a recordCount the collection's records (0 when
    //! \a pinCounts is empty). Throws ArgumentError without lookups or an environment.
    AgentSearchRecord(collection::Collection collection, Services services, QDateTime now,
                      std::map<QString, int> pinCounts, int recordCount);

    //! \brief The assistant's record-search tool: its payload is the RecordSearch (a
    //! not-searched one when the search lost a criterion), none for a stopped call. A collection that does not exist
    //! fails as a validation error; a sub-agent that never called `finish`, and a failing
    //! run of it, fail the call after its listeners are gone. Throws ArgumentError when a
    //! port is missing.
    static DorvikLlmTool asTool(ToolPorts ports);

    Future<std::string> systemPrompt() override;
    //! `find_precise_location` (only when a location field has pins), `set_filter`,
    //! `remove_filter`, `set_text_query`, `finish`.
    std::vector<DorvikLlmTool> tools() const override;
    std::string spanName() const override { return agent_templates::kSearchRecordSpan; }

    //! The values of the template's placeholders.
    PromptValues promptValues() const;

    //! \brief One line for a found record, "- \"<title>\" — record_uid `<uid>`", marked as a
    //! draft when it is not reviewed, with its creation time; and, when it has other values
    //! to show, a second line of them, "  <field name>: <display> · ...".
    static std::string renderRecord(const collection::Collection& collection, const collection::Record& record,
                                    const collection::CollectionEnvironment& environment);

    struct State;
    //! The agent's working state, which its tools change.
    State& state() const { return *m_state; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace pellum::dorvik
