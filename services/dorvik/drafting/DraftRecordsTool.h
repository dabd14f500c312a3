#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/dorvik/drafting/DraftBatchResolver.h"
#include "services/dorvik/drafting/DraftRequest.h"
#include "services/dorvik/models/DorvikLlmTool.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::contact {
class ContactStaging;
}

namespace pellum::dorvik {

class DorvikLlmConversation;
class UnlistedValues;

//! \brief A count of records shared by every call of the tools given it.
struct DraftRecordsBudget
{
    int limit = 0;
    int spent = 0;
    bool reached = false;

    //! limit - spent, never below 0.
    int remaining() const { return limit > spent ? limit - spent : 0; }
    int spend(int n) { return spent += n; }
    //! Never below 0.
    int refund(int n) { return spent = spent > n ? spent - n : 0; }
    //! Once reached, always reached.
    void markReached() { reached = true; }
};

//! \brief What one `draft_records` call gave: an outcome per request that reached the
//! batch resolver, in request order, and a line per item refused before it.
struct DraftRecordsResult
{
    std::vector<DraftOutcome> outcomes;
    std::vector<std::string> problems;

    //! The outcomes that carry a record (new or changed).
    std::vector<const DraftOutcome*> drafted() const;
    //! The model must read this answer: a problem, an outcome without a record, or one
    //! with problems of its own.
    bool needsReading() const;
};

//! \brief The record an update names, or why there is none.
struct DraftTarget
{
    std::optional<collection::Record> record;
    std::optional<std::string> refusal;
};

//! \brief The `draft_records` tool: new records and changes to existing ones proposed by a
//! model, checked item by item and handed to the batch resolver.
class DraftRecordsTool
{
public:
    static constexpr const char* kRulesAsset = "lib/services/dorvik/drafting/drafting_rules.md";
    static constexpr int kPerCall = 8;

    //! The drafting rules both users of the tool put into their system prompts: the rules
    //! template, read anew on every call, with its four notes filled for the two switches.
    //! \a forExtraction: the background extraction agent, whose messages carry the
    //! readings of their files (else the assistant, which opens files itself).
    //! \a strictSources: senders, locations and files come only from the cited messages.
    //! Fails with the asset's error when the template cannot be read.
    static Future<std::string> rules(bool forExtraction, bool strictSources = true);

    //! The rules filled into \a text, the template already read.
    static std::string fillRules(std::string text, bool forExtraction, bool strictSources);

    //! What asTool builds a tool from.
    struct Inputs
    {
        //! The collections drafted for: read at build time and for every change.
        std::function<std::vector<collection::Collection>()> collections;
        std::function<std::shared_ptr<contact::ContactStaging>()> stagingOf;
        //! The signed-in user's uid, read at every call that reaches the resolver.
        std::function<std::optional<QString>()> me;
        //! The chat messages the model may cite in the calling conversation.
        std::function<DraftMessages(const std::shared_ptr<DorvikLlmConversation>&)> messagesOf;
        std::string toolName = "draft_records";
        QString organisationUid;
        //! Shared with the caller and the resolver.
        std::shared_ptr<KnownRecords> knownRecords = std::make_shared<KnownRecords>();
        std::optional<QString> userId;
        //! Shared run budget; without it only the per-call cap applies.
        std::shared_ptr<DraftRecordsBudget> budget;
        std::optional<QHash<QString, QString>> chatPartners;
        QHash<QString, QString> chatPhones;
        std::function<void(const std::vector<collection::Record>&)> onFound;
        bool oneRoomPerRecord = false;
        //! Refill mode: only changes, and only to these field uids.
        std::optional<QSet<QString>> onlyFields;
        bool strictSources = true;
        //! Finds the record a change names; the default looks in knownRecords.
        std::function<Future<DraftTarget>(QString uid)> target;
        bool typedFields = true;
        //! The batch resolver's dependencies; the tool keeps one resolver for its life.
        DraftBatchResolver::Deps resolver;
        //! Where option values that fit no option are filed.
        std::shared_ptr<UnlistedValues> unlisted;
    };

    //! The tool, its schemas built once.
    static DorvikLlmTool asTool(Inputs inputs);

    //! The model-facing key of each collection, in order: the name lower-cased, every run
    //! of characters other than a-z and 0-9 one "_", edges trimmed, "collection" when
    //! nothing is left, "_2", "_3" … on clashes.
    static CollectionKeys collectionKeys(const std::vector<collection::Collection>& collections);

    //! The text the model reads for \a result, its titles read with \a environment.
    static std::string render(const DraftRecordsResult& result, const collection::CollectionEnvironment& environment);

    //! The record's title: its primary field's value in model form, trimmed, when that is a
    //! text that is not blank.
    static std::optional<std::string> titleOf(const collection::Record& record, const collection::Collection& collection,
                                              const collection::CollectionEnvironment& environment);
    //! The repeat key of a new record, or none without a title or message ids.
    static std::optional<std::string> repeatKey(const collection::Record& record, const DraftRequest& request,
                                                const collection::CollectionEnvironment& environment);
    //! \a value with every object's keys sorted at every depth, encoded as JSON.
    static std::string canonicalJson(const Json& value);
};

} // namespace pellum::dorvik
