#pragma once

#include "services/collection/models/Collection.h"
#include "services/collection/models/MediaPolicy.h"
#include "services/collection/models/Record.h"
#include "services/dorvik/agents/DorvikAgent.h"
#include "services/dorvik/agents/PromptAssets.h"
#include "services/extraction/models/ExtractionReport.h"
#include "services/extraction/runner/ChunkChats.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik {

class RecordLookups;
struct DraftRecordsBudget;

//! \brief The agent that reads one chunk of chat messages for a set of collections and
//! drafts records from it with `draft_records`, searches what exists with
//! `find_records`, counts what fits no collection with `flag_unmatched` and files the
//! chunk's report with `report`.
//!
//! One agent serves one chunk conversation. Its counters only grow and are read by the
//! runner once the conversation has ended; the tools share the agent's state, so the
//! agent may be dropped before them.
class AgentExtractRecords : public DorvikAgent
{
public:
    //! The most assistant messages before drafting and searching are refused.
    static constexpr std::size_t kTurnCap = 15;
    //! The searches every chunk has, and the most extra ones forwarded messages add.
    static constexpr int kSearches = 5;
    static constexpr int kForwardedSearches = 5;
    static constexpr int kQueryWords = 8;
    static constexpr std::size_t kMatches = 10;
    //! The longest skip rule of another collection shown.
    static constexpr int kSkipRuleCap = 300;

    //! Everything the agent is built with; never changed afterwards.
    struct Inputs
    {
        //! The chunk's record budget, shared with draftTool. Required.
        std::shared_ptr<DraftRecordsBudget> budget;
        //! The workspace's AI business context (trimmed; blank counts as none).
        std::optional<QString> aiContext;
        //! What earlier stretches of the chats left behind; empty for refills.
        QString carryIn;
        std::vector<extraction::ChunkChats::Chat> chats;
        //! This run's instructions by collection name.
        std::map<QString, QString> collectionInstructions;
        //! The chunk's target collections.
        std::vector<collection::Collection> collections;
        //! The `draft_records` tool built for the chunk. Required.
        std::optional<DorvikLlmTool> draftTool;
        //! Messages of the chunk forwarded from another chat.
        int forwardedCount = 0;
        //! The known-records block of the chunk.
        QString knownRecords;
        //! Told of the records each search returned; unset for refills.
        std::function<void(const std::vector<collection::Record>&)> onFound;
        //! The workspace's name.
        QString organisationName;
        //! The workspace's collections that are not targets of the chunk.
        std::vector<collection::Collection> otherCollections;
        collection::MediaPolicy mediaPolicy;
        //! Other collections that read these same chats themselves in this run.
        QSet<QString> readingItself;
        bool refill = false;
        //! This stretch was read before.
        bool readBefore = false;
        //! The room ids of the chunk's chats, in chunk order.
        std::vector<QString> roomIds;
        std::optional<QString> runInstructions;
        //! Where `find_records` searches. Required unless refill.
        std::shared_ptr<RecordLookups> lookups;
        //! What `find_records` shows the found records' values with. Required unless refill.
        std::shared_ptr<const collection::CollectionEnvironment> environment;
    };

    //! Throws ArgumentError without the budget or the draft tool, or without lookups or an
    //! environment for an ordinary chunk.
    explicit AgentExtractRecords(Inputs inputs);

    //! The template filled with promptValues, the drafting rules read first.
    Future<std::string> systemPrompt() override;
    //! The capped `draft_records`; unless refill, `find_records` and `flag_unmatched`;
    //! last `report`.
    std::vector<DorvikLlmTool> tools() const override;
    std::string spanName() const override { return agent_templates::kExtractRecordsSpan; }

    //! The template values other than the drafting rules, with \a draftingRules under
    //! "draftingRules".
    PromptValues promptValues(std::string draftingRules) const;
    //! The fixed rules on updating what already exists.
    static std::string updateRules();
    //! The attachments line for \a policy.
    static std::string mediaLine(const collection::MediaPolicy& policy);

    //! The first user message: the read-before note, the room note, the carry-in and the
    //! known records, blank lines between; empty when there is nothing to say.
    QString chunkBrief() const;
    //! The note on the chunk's chats; empty for a chunk of one room without its facts.
    QString roomNote() const;

    //! The filed report with the flagged items added after its own; none until `report`
    //! was filed.
    std::optional<extraction::ExtractionReport> report() const;
    bool hitCap() const;
    //! Records asked for in all `draft_records` calls, and those that gave no record.
    int draftCalls() const;
    int draftCallsEmpty() const;
    int searchesUsed() const;
    //! 5 plus the forwarded messages, at most 10.
    int searchLimit() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace pellum::dorvik
