// The assistant's search_records tool: it finds the collection, runs the record-search
// sub-agent in a conversation of its own and reports what it searched.
#include "services/dorvik/agents/AgentSearchRecord.h"

#include "core/errors/Errors.h"
#include "services/dorvik/agents/AgentSearchRecord_p.h"
#include "services/dorvik/agents/RecordLookups.h"
#include "services/dorvik/agents/VarnelSubAgentCache.h"
#include "services/dorvik/models/DorvikUuid.h"

namespace pellum::dorvik {

using collection::Collection;
using collection::FieldType;

namespace agent_search_record_tool_local {

using utils::JsonParameterType;
using utils::JsonSchema;

//! The collection named exactly \a name, else the only one named so ignoring case.
std::optional<Collection> collectionNamed(const std::vector<Collection>& collections, const QString& name)
{
    // The exact pass comes first so that "Orders" and "orders" can exist side by side and each
    // still be found by its own spelling.
    for (const Collection& collection : collections) {
        if (collection.name() == name)
            return collection;
    }
    // Ignoring case, a second hit makes the name ambiguous. With "Orders" and "ORDERS" present,
    // "orders" gives none, so the caller is told the existing names and no collection is picked by
    // chance.
    std::optional<Collection> found;
    for (const Collection& collection : collections) {
        if (collection.name().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (found)
            return std::nullopt;
        found = collection;
    }
    return found;
}

// Does not return, and searchRecords relies on that when it dereferences the found collection
// right after. The names are listed so that the model can correct its next call.
[[noreturn]] void refuse(const std::vector<Collection>& collections, const QString& name)
{
    std::string names;
    for (const Collection& collection : collections)
        names += (names.empty() ? "" : ", ") + collection.name().toStdString();
    throw ToolValidationException(
        {"Collection `" + name.toStdString() + "` does not exist. Existing collections: " + (names.empty() ? "none" : names)});
}

//! The last "Tool call failed" result of \a conversation, when there is one.
std::optional<std::string> lastFailure(const DorvikLlmConversation& conversation)
{
    // Walks from the newest message back, so the failure nearest to the stop is the one reported.
    // Messages without a tool result are passed over.
    for (auto it = conversation.messages.rbegin(); it != conversation.messages.rend(); ++it) {
        const ToolResultPart* result = (*it)->toolResult();
        if (!result)
            continue;
        std::string text = result->output().readText();
        // Searching backwards from position 0 can only match at the start, so a result that merely
        // mentions the phrase further on does not count.
        if (text.rfind("Tool call failed", 0) == 0)
            return text;
    }
    return std::nullopt;
}

//! Counts the pins of the collection's location fields and, when some were counted, all
//! of its records.
Future<std::pair<std::map<QString, int>, int>> pinsAndRecords(std::shared_ptr<RecordLookups> lookups, Collection collection)
{
    std::vector<collection::SchemaFieldPtr> locations;
    for (const collection::SchemaFieldPtr& field : collection.fields()) {
        if (field->type() == FieldType::location)
            locations.push_back(field);
    }
    // Without location fields no lookup is made at all. An empty pin map also skips the second
    // count and leaves 0, the value the agent's constructor expects in that case.
    std::map<QString, int> pins;
    int records = 0;
    if (!locations.empty())
        pins = co_await lookups->countPins(collection, locations);
    if (!pins.empty())
        records = co_await lookups->countRecords(collection, {}, std::nullopt);
    co_return std::make_pair(std::move(pins), records);
}

// The parameters are taken by value because the coroutine outlives the call that starts it: its
// frame needs its own copies across the waits, where references from the tool callback could have
// ended.
Future<ToolAnswer> searchRecords(AgentSearchRecord::ToolPorts ports, std::string callId, std::optional<Json> arguments,
                                 ToolPreviewCallback preview, ConversationPtr caller)
{
    const QString name = QString::fromStdString(textArgument(arguments, "collection")).trimmed();
    const std::string instructions = textArgument(arguments, "instructions");
    const std::vector<Collection> collections = ports.collections();
    const std::optional<Collection> found = collectionNamed(collections, name);
    // The name is checked before anything is counted or any conversation is started, so a misspelt
    // collection costs no model run.
    if (!found)
        refuse(collections, name);
    const Collection collection = *found;

    SubAgentCall call(caller, callId);
    // Cancellation is tested here, before the counting, and again after the sub-agent has run.
    // Both answers carry an empty payload.
    if (caller->isCancelled())
        co_return ToolAnswer{kUserCancelledProcess, {}};
    showProgress(preview, *ports.services.environment, "varnel.progress.checking_database");
    // The time is read once and handed to the agent, so the prompt keeps the same "now" even if
    // the run takes long.
    const QDateTime now = ports.now ? ports.now() : QDateTime::currentDateTime();
    auto [pins, records] = co_await pinsAndRecords(ports.services.lookups, collection);

    // The agent stays in this coroutine's frame while the child conversation runs. Its tools write
    // the filters and flags into the state, which is read from here once the run is over.
    AgentSearchRecord agent(collection, ports.services, now, std::move(pins), records);
    ConversationPtr child = co_await agent.asConversation();
    // The child takes over the caller's autopilot setting and preview callback before it runs, so
    // its progress appears under the same tool call.
    child->isAutopilot = caller->isAutopilot;
    child->reasoningEffort = "medium";
    child->onToolPreview = preview;
    child->addMessage(DorvikLlmMessage::user("Find records in \"" + collection.name().toStdString() + "\" matching: \""
                                             + instructions + "\""));
    co_await call.runChild(child, ports.services.dorvikService, preview);
    // The conversation is stored before the second cancellation test, so a stopped run is kept as
    // well; a run that throws never gets here.
    ports.services.subAgentCache->add(callId, child);
    if (caller->isCancelled())
        co_return ToolAnswer{kUserCancelledProcess, {}};

    AgentSearchRecord::State& state = agent.state();
    // The filters count only once `finished` is set. Without it they may be half built, so the
    // call fails and adds the latest tool error, if there is one, to explain why.
    if (!state.finished) {
        std::string message = "The search agent stopped before reporting its result, so nothing was searched and no "
                              "results were shown to the user.";
        if (const std::optional<std::string> failure = lastFailure(*child))
            message += " Its last error: " + *failure;
        throw ToolErrorException(message);
    }
    // One id serves both outcomes below. The notes keep only the criterion texts; their reasons
    // appear in the report.
    const std::string id = newUuidV4();
    std::vector<std::string> notes;
    for (const NotApplied& entry : state.notApplied)
        notes.push_back(entry.criterion);
    // This is decided before the search is created. A search whose criteria were applied but match
    // nothing is not caught here: it goes on and reports 0 matches.
    if (const std::optional<std::string> reason = state.notSearchedReason()) {
        RecordSearch search = RecordSearch::notSearched(ports.knownRecords, ports.services.lookups, collection, instructions,
                                                        std::move(notes), id);
        co_return ToolAnswer{state.notSearchedReport(*reason), search};
    }
    showProgress(preview, *ports.services.environment, "varnel.progress.counting_matches");
    // Takes the filters and text query as the sub-agent left them, which are the same values its
    // last status was counted with.
    RecordSearch search = co_await RecordSearch::create(ports.knownRecords, ports.services.lookups, collection, instructions,
                                                        state.filterValues(), std::move(notes), id, state.textQuery);
    const std::vector<collection::Record> shown = co_await search.sample();
    std::string text = state.report(search, shown);
    // Only a real JSON true counts: a missing value, null or the string "true" leaves the screen
    // alone. The type test has to stand before get<bool>(), which would throw on another type.
    const bool show = arguments && arguments->is_object() && arguments->contains("show") && (*arguments)["show"].is_boolean()
                      && (*arguments)["show"].get<bool>();
    // The callback runs after the report is built, so its sentence about the screen becomes the
    // last line of the answer.
    if (show) {
        const std::string sentence = co_await ports.show(search);
        text += "\n" + sentence;
    }
    co_return ToolAnswer{std::move(text), search};
}

} // namespace agent_search_record_tool_local

DorvikLlmTool AgentSearchRecord::asTool(ToolPorts ports)
{
    using namespace agent_search_record_tool_local;
    const Services& services = ports.services;
    // Checking the ports when the tool is built lets searchRecords use them without further tests.
    // `now` is not checked because it has a fallback.
    if (!ports.collections || !services.dorvikService || !services.locationService || !services.subAgentCache
        || !services.lookups || !services.environment || !ports.knownRecords || !ports.show)
        throw ArgumentError("search_records needs the collections, the AI service, places, a sub-agent cache, the "
                            "record lookups, the collection environment, the known records and the show callback");
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"collection", JsonSchema(JsonParameterType::String,
                                  JsonSchema::Fields().withDescription("The exact name of the collection to search.").withRequired())},
        {"instructions",
         JsonSchema(JsonParameterType::String,
                    JsonSchema::Fields()
                        .withDescription("What the user is looking for, keeping their dates, periods, times, amounts, "
                                         "names and references in their own words, plus criteria carried forward from "
                                         "earlier in the conversation (refinements build on prior criteria unless "
                                         "explicitly changed). Restate anything that comes from a chat message, with "
                                         "its relative dates made absolute.")
                        .withRequired())},
        {"show", JsonSchema(JsonParameterType::Boolean,
                            JsonSchema::Fields().withDescription("True when the user asked to see, show, narrow or "
                                                                 "filter the records, not when they asked a question "
                                                                 "about them."))},
    };
    // Copied out first because the callback below moves `ports`, and the order in which the
    // arguments are evaluated is not fixed: reading `ports.name` there could find it already moved
    // from.
    std::string name = ports.name;
    return DorvikLlmTool(
        std::move(name),
        "FIND records in one collection that match what the user describes: dates and periods, times, amounts, "
        "statuses, places, names or references. One collection per call — to search several, call once per "
        "collection, in parallel. The result states exactly which criteria were applied, and lists up to 20 matching "
        "records with their field values. The user sees the matches as a card. With `show`, their screen changes to "
        "the matches: the collection's page they have open is filtered to them, or the collection opens filtered to "
        "them.",
        [ports = std::move(ports)](const std::string& callId, const std::optional<Json>& arguments,
                                   const ToolPreviewCallback& preview, const ConversationPtr& caller) {
            // Each call gets its own copy of the ports, so parallel searches share only what the
            // pointers and callbacks in it refer to.
            return searchRecords(ports, callId, arguments, preview, caller);
        },
        std::move(options));
}

} // namespace pellum::dorvik
