// The record-extraction agent's tools: the capped draft_records, find_records,
// flag_unmatched and report, and the room check they share.
#include "services/dorvik/agents/AgentExtractRecords.h"

#include "core/utils/IsoTime.h"
#include "services/dorvik/agents/AgentExtractRecords_p.h"
#include "services/dorvik/agents/RecordLookups.h"
#include "services/dorvik/drafting/DraftRecordsTool.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmMessage.h"
#include "services/extraction/runner/ExtractionKnownRecords.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pellum::dorvik {

using collection::Collection;
using extraction::ExtractionReport;
using extraction::ExtractionUnmatched;
using utils::JsonParameterType;
using utils::JsonSchema;
using ExtractAgentStatePtr = std::shared_ptr<AgentExtractRecords::State>;

namespace agent_extract_records_tools_local {

// Given back as an ordinary tool answer, not thrown, so the model reads it as its next
// instruction. The outcome and field it names have to match the `report` schema built in
// reportTool.
const char* const kTurnBudgetSpent
    = "Turn budget for this chunk is spent. Call `report` now with `outcome` \"partial\" and `stopped_after` the id of "
      "the last message you finished; the rest is read again.";
// Used when the record budget has nothing left. findRecords does not test that budget, so
// searching can go on after drafting is refused.
const char* const kRecordLimitReached
    = "Record limit for this chunk is reached. Call `report` now with `outcome` \"partial\" and `stopped_after` the id "
      "of the last message you finished; the rest is read again.";
// Appended by roomSchema to an opening phrase, so the opening must read on into the dash and carry
// no full stop of its own.
const char* const kRoomSuffix
    = " — the `room` attribute on its messages. Needed when this stretch holds more than one chat.";
// Passed to the `report` tool through its options in reportTool. It names `draft_records` and its
// `updates` field, so a rename there has to be carried into this text.
const char* const kHoldUntilRead
    = "Not filed. This reply also drafted records, and the answer is above with something to fix: a record not "
      "drafted, or a value left out. Fix what you can in one more `draft_records` call (a new draft's uid works in "
      "`updates` straight away), then call `report` alone.";

// The separator goes in only once some text has been written. An empty first part therefore leaves
// no leading separator, while an empty part in the middle still gets one: "a", "", "b" with ", "
// gives "a, , b". No parts give an empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : separator) + part;
    return out;
}

// Counts the assistant messages in the conversation and compares them strictly: if the cap were
// 20, the twentieth would still pass and the twenty-first would be refused. A missing conversation
// counts as within the cap. Messages are dereferenced unchecked, so the list must hold no null
// pointer.
bool pastTurnCap(const ConversationPtr& conversation)
{
    if (!conversation)
        return false;
    const auto assistant = std::count_if(conversation->messages.begin(), conversation->messages.end(),
                                         [](const MessagePtr& message) {
                                             return message->role() == DorvikLlmMessageRole::assistant;
                                         });
    // std::count_if returns a signed count. It is never negative, so the cast keeps its value and
    // the comparison is made on unsigned numbers.
    return static_cast<std::size_t>(assistant) > AgentExtractRecords::kTurnCap;
}

//! The target collections' names, each once, first occurrence first.
std::vector<Json> collectionNames(const std::vector<Collection>& collections)
{
    std::vector<Json> names;
    for (const Collection& collection : collections) {
        const std::string name = collection.name().toStdString();
        // Compared as Json values because the list goes straight into a schema's enum. Two
        // collections with the same name become one choice, and findRecords resolves that name to
        // the first of them.
        if (std::find(names.begin(), names.end(), Json(name)) == names.end())
            names.emplace_back(name);
    }
    return names;
}

// Text parameters are optional unless the caller passes true, so a new mandatory field has to say
// so.
JsonSchema textSchema(std::string description, bool required = false)
{
    return JsonSchema(JsonParameterType::String,
                      JsonSchema::Fields().withDescription(std::move(description)).withRequired(required));
}

// Builds a string parameter limited to the given values. With no values it becomes free text, as
// `belongs_in` does when there are no other collections.
JsonSchema enumSchema(std::vector<Json> values, std::string description, bool required)
{
    JsonSchema::Fields fields;
    fields.withDescription(std::move(description)).withRequired(required);
    // An enum with no entries would leave the model no valid value at all, so it is left out
    // instead.
    if (!values.empty())
        fields.withEnum(std::move(values));
    return JsonSchema(JsonParameterType::String, std::move(fields));
}

// The schema asks for `room` exactly when the stretch holds several chats. checkRooms applies the
// same condition, letting an entry without a room pass when there is one chat; the two must stay
// in step.
JsonSchema roomSchema(const std::string& opening, bool severalChats)
{
    return textSchema(opening + kRoomSuffix, severalChats);
}

JsonSchema idsSchema(std::string description, bool required)
{
    return JsonSchema::array(JsonSchema(JsonParameterType::String),
                             JsonSchema::ArrayFields().withDescription(std::move(description)).withRequired(required));
}

// A non-object, a missing key, a value of another type and blank text all come back as an empty
// string. Callers therefore treat a wrongly typed value as absent: a `collection` of 7 ends in
// findRecords' list of valid names.
QString trimmedText(const Json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

//! Checks the `room` of every entry against the chunk's rooms; a chat's name that names
//! exactly one of them is rewritten to its room id in place. Throws ToolErrorException
//! naming the unknown rooms and the entries without one.
void checkRooms(const AgentExtractRecords::State& state, const std::vector<Json*>& entries)
{
    // The scan finishes before anything is thrown, so one error covers the problems of all entries
    // and the model can correct them in a single further call.
    const std::vector<QString>& roomIds = state.in.roomIds;
    int missing = 0;
    std::vector<QString> unmatched;
    for (Json* entry : entries) {
        // Entries that are not objects have no `room` to check or rewrite, so they pass through
        // here untouched.
        if (!entry || !entry->is_object())
            continue;
        const auto it = entry->find("room");
        // A `room` that is not a string is treated like one that was never given.
        const QString room = it != entry->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed()
                                                                    : QString();
        // With a single chat there is no doubt which one is meant, so a missing room is accepted
        // and left missing. With several it is counted for the error text.
        if (room.isEmpty()) {
            if (state.severalChats())
                ++missing;
            continue;
        }
        // With no room ids there is nothing to compare against, so whatever room was given is
        // accepted as it stands.
        if (roomIds.empty() || std::find(roomIds.begin(), roomIds.end(), room) != roomIds.end())
            continue;
        // The model may have written the chat's name in place of its id. The comparison is exact
        // and case-sensitive, and a chat counts only if its id is among the chunk's rooms.
        std::vector<QString> named;
        for (const extraction::ChunkChats::Chat& chat : state.in.chats) {
            if (chat.name == room && std::find(roomIds.begin(), roomIds.end(), chat.roomId) != roomIds.end())
                named.push_back(chat.roomId);
        }
        // Exactly one match is needed. If two chats are both called "Sales", the name cannot tell
        // them apart, so it is reported as unknown, once however many entries use it.
        if (named.size() == 1)
            (*entry)["room"] = named.front().toStdString();
        else if (std::find(unmatched.begin(), unmatched.end(), room) == unmatched.end())
            unmatched.push_back(room);
    }
    if (unmatched.empty() && missing == 0)
        return;
    std::vector<std::string> sentences;
    if (!unmatched.empty()) {
        std::vector<std::string> quoted;
        for (const QString& room : unmatched)
            quoted.push_back("`" + room.toStdString() + "`");
        sentences.push_back("Unknown room " + joined(quoted, ", ") + ".");
    }
    // The verb follows the count: "1 has none", "3 have none".
    if (missing > 0)
        sentences.push_back("This stretch holds several chats, so every entry needs its `room`; " + std::to_string(missing)
                            + " " + (missing == 1 ? "has" : "have") + " none.");
    std::vector<std::string> ids;
    for (const QString& room : roomIds)
        ids.push_back("`" + room.toStdString() + "`");
    // The promise that nothing was recorded holds because flagUnmatched and fileReport call this
    // check before they change the state. A new caller has to keep that order.
    sentences.push_back("The chats in this chunk are " + joined(ids, ", ")
                        + ": use the `room` attribute on their messages. Nothing was recorded; call again.");
    throw ToolErrorException(joined(sentences, " "));
}

//! The entries of the list \a key of \a arguments, to check and rewrite in place.
void gatherEntries(Json& arguments, const char* key, std::vector<Json*>& into)
{
    // Adds to the list instead of replacing it, so several keys can be collected for one check. A
    // missing key or a value that is not an array adds nothing.
    if (!arguments.is_object())
        return;
    const auto it = arguments.find(key);
    if (it == arguments.end() || !it->is_array())
        return;
    // These pointers lead into the caller's Json. The array must outlive them and must not grow or
    // shrink while they are in use, or they would dangle.
    for (Json& entry : *it)
        into.push_back(&entry);
}

//! \a value written plain: a whole number without a decimal part, else its shortest
//! decimal form.
std::string plainNumber(double value)
{
    // Below 1e15 a whole double is held exactly and fits a long long, so the cast loses nothing:
    // 2500.0 becomes "2500". The finite test comes first because converting infinity or NaN to an
    // integer is undefined.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so 0.1 stays "0.1". That is far shorter than 64 characters, so the buffer cannot overflow.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the string is built from the start of the buffer and
    // the end pointer it returned.
    return std::string(buffer, written.ptr);
}

// Falls back to the creation time for a record without an update time, and to "unknown" when it
// has neither. The first ten characters of the ISO text are the date, as in 2024-05-01.
std::string lastChanged(const collection::Record& record)
{
    const collection::Record::Make& data = record.data();
    const std::optional<utils::Instant> at = data.updatedAt ? data.updatedAt : data.createdAt;
    return at ? utils::isoTimeText(*at).substr(0, 10) : std::string("unknown");
}

// Says why a record was returned, for example "2 of 3 words; the date, in Due". The word count is
// left out when no words were searched, which avoids a meaningless "0 of 0 words".
std::string matchedLine(const RankedRecord& match, bool askedWords)
{
    std::vector<std::string> parts;
    if (askedWords)
        parts.push_back(std::to_string(match.words) + " of " + std::to_string(match.wordsAsked) + " words");
    if (match.numberField)
        parts.push_back("the number, in " + match.numberField->toStdString());
    if (match.dateField)
        parts.push_back("the date, in " + match.dateField->toStdString());
    return joined(parts, "; ");
}

// Wraps the original draft handler with the chunk's limits and counts. The parameters are taken by
// value because this is a coroutine: its frame must own them across the co_await, where references
// to the caller's objects could dangle.
Future<ToolAnswer> cappedDraft(ExtractAgentStatePtr state, DorvikLlmTool::Handler inner, std::string callId,
                               std::optional<Json> arguments, ToolPreviewCallback preview, ConversationPtr conversation)
{
    if (pastTurnCap(conversation)) {
        state->hitCap = true;
        // An empty DraftRecordsResult travels with the refusal, so code that reads the payload
        // finds the same type as after a real draft.
        co_return ToolAnswer{kTurnBudgetSpent, DraftRecordsResult{}};
    }
    // Tested before the inner handler is called, so an exhausted budget drafts nothing and leaves
    // the two draft counters unchanged.
    if (state->in.budget->remaining() == 0) {
        state->hitCap = true;
        co_return ToolAnswer{kRecordLimitReached, DraftRecordsResult{}};
    }
    ToolAnswer answer = co_await inner(callId, arguments, preview, conversation);
    // The pointer form of any_cast gives null instead of throwing when the payload holds another
    // type. Such an answer is passed on uncounted.
    if (const auto* result = std::any_cast<DraftRecordsResult>(&answer.payload)) {
        state->draftCalls += static_cast<int>(result->outcomes.size());
        // Both counters count outcomes, not tool calls. A call with five outcomes, two of them
        // without a record, adds 5 to draftCalls and 2 to draftCallsEmpty.
        state->draftCallsEmpty += static_cast<int>(
            std::count_if(result->outcomes.begin(), result->outcomes.end(),
                          [](const DraftOutcome& outcome) { return outcome.record == nullptr; }));
    }
    // Read after the inner handler has finished, so a limit met during this very call is noted at
    // once and not at the next attempt.
    if (state->in.budget->reached)
        state->hitCap = true;
    co_return answer;
}

// Arguments are validated first, then the turn cap and the search limit are tested, and only then
// is a search counted. A malformed call therefore costs the model none of its searches.
Future<ToolAnswer> findRecords(ExtractAgentStatePtr state, std::optional<Json> arguments, ConversationPtr conversation)
{
    const Json args = arguments && arguments->is_object() ? *arguments : Json::object();
    const QString name = trimmedText(args, "collection");
    const Collection* target = nullptr;
    for (const Collection& collection : state->in.collections) {
        if (collection.name() == name) {
            target = &collection;
            break;
        }
    }
    // The error lists the valid names, so the model can choose one without another round of
    // guessing.
    if (!target) {
        std::vector<std::string> names;
        for (const Json& each : collectionNames(state->in.collections))
            names.push_back(each.get<std::string>());
        throw ToolValidationException({"`collection` must be one of: " + joined(names, ", ") + "."});
    }
    // The coroutine keeps its own copy for use after the co_await, so it does not rely on a
    // pointer into the shared list.
    const Collection collection = *target;

    const QString query = trimmedText(args, "query");
    std::optional<double> number;
    // A number sent as text, such as "2500", is ignored here. If it was the sole criterion, the
    // call is refused below for having none.
    if (const auto it = args.find("number"); it != args.end() && it->is_number())
        number = it->get<double>();
    const QString dateText = trimmedText(args, "date");
    std::optional<utils::Instant> date;
    if (!dateText.isEmpty()) {
        date = utils::parseIsoTime(dateText.toStdString());
        if (!date)
            throw ToolValidationException({"`date` must be YYYY-MM-DD."});
    }
    // The collection alone is not enough to search by; at least one criterion must have survived
    // the parsing above.
    if (query.isEmpty() && !number && !date)
        throw ToolValidationException({"Give `query`, `number` or `date`."});
    if (!query.isEmpty()) {
        if (const std::optional<std::string> refusal = textQueryRejection(query))
            throw ToolValidationException({*refusal});
        // Words are split on any run of white space, so "98470 12345" counts as two. The 8 in the
        // message is written out, as it is in the tool's description, so a change to kQueryWords
        // has to be made in those texts too.
        if (query.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size()
            > AgentExtractRecords::kQueryWords)
            throw ToolValidationException({"Use at most 8 words in `query`."});
    }
    if (pastTurnCap(conversation)) {
        state->hitCap = true;
        co_return ToolAnswer{kTurnBudgetSpent, {}};
    }
    // The limit is asked for on each call. The tool's description states the allowance in words,
    // so that text must follow any change to searchLimit.
    const int limit = state->searchLimit();
    if (state->searchesUsed >= limit)
        co_return ToolAnswer{"You have used the " + std::to_string(limit)
                                 + " searches for this chunk. Decide from what you have.",
                             {}};

    // Counted before the wait, so another call running meanwhile sees the search as already used.
    // A search that then fails still counts.
    ++state->searchesUsed;
    const std::string collectionName = collection.name().toStdString();
    std::vector<RankedRecord> matches;
    // Named first: a conditional's temporary inside a co_await's operands is not safe here.
    std::optional<QString> searched;
    if (!query.isEmpty())
        searched = query;
    Future<std::vector<RankedRecord>> search = state->in.lookups->findRanked(collection, date, number, searched);
    try {
        matches = co_await search;
    } catch (const std::exception&) {
        // A failed lookup is answered in plain text instead of ending the run, so the model can go
        // on drafting without the result.
        co_return ToolAnswer{"Could not search " + collectionName + " just now. Carry on without it.", {}};
    }
    // Keeps the front of the list, which relies on findRanked returning the best matches first.
    // The tool's description tells the model how many to expect, so it has to follow kMatches.
    if (matches.size() > AgentExtractRecords::kMatches)
        matches.erase(matches.begin() + AgentExtractRecords::kMatches, matches.end());

    // Repeats what was really searched, for example "kumar", number 2500, date 2024-05-01. A value
    // that was ignored as wrongly typed is missing here, which lets the model notice it.
    std::vector<std::string> criteria;
    if (!query.isEmpty())
        criteria.push_back("\"" + query.toStdString() + "\"");
    if (number)
        criteria.push_back("number " + plainNumber(*number));
    if (date)
        criteria.push_back("date " + dateText.toStdString());
    const std::string criteriaText = joined(criteria, ", ");
    if (matches.empty())
        co_return ToolAnswer{"No record in " + collectionName + " matches " + criteriaText + ".", {}};

    // Collected after the list was cut, so onFound receives exactly the records the model is about
    // to see. It is not called when nothing matched.
    std::vector<collection::Record> records;
    for (const RankedRecord& match : matches)
        records.push_back(match.record);
    if (state->in.onFound)
        state->in.onFound(records);

    std::string text = "Closest " + (matches.size() == 1 ? std::string("match") : std::to_string(matches.size()) + " matches")
                       + " in " + collectionName + " for " + criteriaText + ", most matched first:";
    for (const RankedRecord& match : matches) {
        extraction::ExtractionKnownRecords::RenderInputs inputs;
        // The date of the last change goes in as a mark on the rendered record, which helps the
        // model judge whether an old record is still the one meant.
        inputs.marks = {QString::fromStdString("Last changed: " + lastChanged(match.record))};
        text += "\n" + extraction::ExtractionKnownRecords::render(match.record, collection, inputs, *state->in.environment).toStdString()
                + "\n  Matched: " + matchedLine(match, !query.isEmpty());
    }
    co_return ToolAnswer{std::move(text), {}};
}

// Records a thing that fits none of the target collections. It goes into the shared state's
// unmatched list, and no draft is made.
Future<ToolAnswer> flagUnmatched(ExtractAgentStatePtr state, std::optional<Json> arguments)
{
    Json args = arguments && arguments->is_object() ? *arguments : Json::object();
    // The argument object is itself the single entry to check. It must be a local copy, since a
    // chat's name in `room` may be rewritten to its id.
    checkRooms(*state, {&args});
    const QString belongsIn = trimmedText(args, "belongs_in");
    if (!belongsIn.isEmpty()) {
        for (const Collection& other : state->in.otherCollections) {
            // When the named collection reads these chats in its own pass, that pass can deal with
            // the thing. Flagging it here as well would count it as fitting nowhere.
            if (other.name() == belongsIn && state->in.readingItself.contains(other.uid()))
                co_return ToolAnswer{other.name().toStdString()
                                         + " reads this chat itself in this run, so nothing was flagged: leave it to "
                                           "that pass.",
                                     {}};
        }
    }
    // Built from the checked copy, so the stored entry carries the room id even where the model
    // wrote the chat's name.
    state->unmatched.push_back(ExtractionUnmatched::fromJson(args));
    co_return ToolAnswer{"Flagged. Nothing was drafted for it.", {}};
}

// Checks the rooms in the three lists, parses the report, and stores it both in the state and in
// the answer's payload.
Future<ToolAnswer> fileReport(ExtractAgentStatePtr state, std::optional<Json> arguments)
{
    Json args = arguments ? *arguments : Json::object();
    std::vector<Json*> entries;
    gatherEntries(args, "summaries", entries);
    gatherEntries(args, "collections", entries);
    gatherEntries(args, "open_items", entries);
    // One check over all three lists gives one error for the whole report. It has to run before
    // the parsing below, because it rewrites rooms inside args.
    checkRooms(*state, entries);
    ExtractionReport report = ExtractionReport::fromToolCall(args);
    // A copy is kept in the state before the original is moved into the answer; the other way
    // round would store a moved-from report. A later report replaces an earlier one.
    state->filed = report;
    co_return ToolAnswer{"Noted.", std::move(report)};
}

// Turns a flat report into the nested form: {"outcome": "done", "summary": "x"} becomes
// {"outcome": "done", "summaries": [{"summary": "x", "digest": ""}]}. Arguments it does not
// recognise are returned unchanged.
std::optional<Json> repairReport(const std::optional<Json>& arguments, const DorvikLlmTool::NoteFix& noteFix)
{
    if (!arguments || !arguments->is_object())
        return arguments;
    const Json& args = *arguments;
    const auto summaries = args.find("summaries");
    // Any array counts as the proper form, even an empty one, so a flat summary beside it is left
    // alone.
    if (summaries != args.end() && summaries->is_array())
        return arguments;
    const bool hasSummary = args.contains("window_summary") || args.contains("summary");
    if (!hasSummary && !args.contains("digest"))
        return arguments;
    auto textOf = [&args](const char* key) {
        const auto it = args.find(key);
        return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // If both keys are present, `window_summary` wins and `summary` is dropped. A value that is
    // not a string becomes empty text.
    const std::string summary = args.contains("window_summary") ? textOf("window_summary") : textOf("summary");
    // The other keys are copied over. A `summaries` value that was not an array comes along too,
    // and is replaced when the new list is assigned below.
    Json repaired = Json::object();
    for (auto it = args.begin(); it != args.end(); ++it) {
        if (it.key() != "window_summary" && it.key() != "summary" && it.key() != "digest")
            repaired[it.key()] = it.value();
    }
    // The new entry has no `room`, as the flat form gives no chat for it. With one chat checkRooms
    // accepts that; with several it asks the model to say which chat is meant.
    Json entry = Json::object();
    entry["summary"] = summary;
    entry["digest"] = textOf("digest");
    repaired["summaries"] = Json::array({entry});
    // Called only on the path that changed something, so the early returns above leave no note.
    noteFix("`window_summary` and `digest` moved into `summaries`");
    return repaired;
}

// The collection names are fixed in the schema when the tool is built, while the handler looks the
// collection up in the state at call time. The handler holds the shared pointer, which keeps the
// state alive as long as the tool.
DorvikLlmTool findRecordsTool(const ExtractAgentStatePtr& state)
{
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"collection", enumSchema(collectionNames(state->in.collections), "The collection to search.", true)},
        {"query",
         textSchema("Up to 8 distinctive words: names, places, references and phone numbers, which are text. Write a "
                    "phone number or a reference with its digits together, without spaces (9847012345, PO-2026-0933), "
                    "or it counts as separate words. Each word is matched anywhere inside the record's text. Dates and "
                    "amounts go in `date` and `number`.")},
        {"number", JsonSchema(JsonParameterType::Number,
                              JsonSchema::Fields().withDescription(
                                  "An amount, quantity or count as a plain number, matched exactly against the "
                                  "collection's number and price fields: 2327711.82 for ₹23,27,711.82. Phone numbers "
                                  "and references are text: put them in `query`."))},
        {"date", textSchema("A date as YYYY-MM-DD, matched against the collection's date fields, a day either way.")},
    };
    return DorvikLlmTool(
        "find_records",
        "Look for records that already exist in one of the collections under COLLECTIONS, by words, a number or a date: "
        "a name, a reference or the text of a field, a contact's name, an attached file's name; an amount, quantity or "
        "count in a number or price field; a date in a date field, a day either way. It searches saved records and your "
        "own unreviewed drafts, however old, and returns the 10 that match most, each saying what it matched and with a "
        "`record_uid` you can update. A record can match some of the words, so more words widen the search and rank the "
        "closest first. You have 5 searches per chunk, and one more for each forwarded message up to 5.",
        [state](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback&,
                const ConversationPtr& conversation) { return findRecords(state, arguments, conversation); },
        std::move(options));
}

DorvikLlmTool flagUnmatchedTool(const ExtractAgentStatePtr& state)
{
    // `what_it_is`, `why` and `message_ids` are required; `belongs_in` is optional because a thing
    // may fit no collection at all.
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"room", roomSchema("Which chat it is in", state->severalChats())},
        {"what_it_is", textSchema("What the thing is, in a few words, e.g. \"supplier's quotation for 40 units\"", true)},
        {"why", textSchema("Why none of the collections fits it, in one sentence", true)},
        {"belongs_in", enumSchema(collectionNames(state->in.otherCollections),
                                  "The collection under OTHER COLLECTIONS it belongs in, when there is one. Leave out "
                                  "when no collection fits it.",
                                  false)},
        {"message_ids", idsSchema("The messages that describe it.", true)},
    };
    return DorvikLlmTool(
        "flag_unmatched",
        "Flag a real thing of this business's in these messages that belongs in none of the collections under "
        "COLLECTIONS — a bill a supplier sent when the collection holds the business's own invoices, an offer when the "
        "collection holds requests. Nothing is drafted and the user does not see what you flag: it is only counted, and "
        "an organise from Ask AI tells them how many things fit no collection. Use it instead of filing the thing into "
        "the closest collection. Not for chatter, and not for a thing you are unsure fits: the collection's When unsure "
        "line decides that. Only for a real thing: never to say there is nothing, and never for a collection OTHER "
        "COLLECTIONS marks as reading these chats itself.",
        [state](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback&,
                const ConversationPtr&) { return flagUnmatched(state, arguments); },
        std::move(options));
}

DorvikLlmTool reportTool(const ExtractAgentStatePtr& state)
{
    // Read once and used for the three nested schemas, so their `room` fields are all required or
    // all optional together.
    const bool several = state->severalChats();
    const std::vector<Json> names = collectionNames(state->in.collections);
    const JsonSchema summary(
        JsonParameterType::Object,
        JsonSchema::Fields().withProperties({
            {"room", roomSchema("Which chat this is about", several)},
            {"summary",
             textSchema("What happened in this chat in this stretch, a few sentences: the records you drafted and the "
                        "things still open. Tables or things you chose not to draft: one line each, with why. Never say "
                        "a photo, voice note or document was \"left off\" or \"not tied to a record\": a file that "
                        "belongs to a record you drafted is on it, and one you could not place is an open item with "
                        "its message ids.",
                        true)},
            {"digest",
             textSchema("What this chat is like — who posts, what they post, how they post it (for example \"photos "
                        "first, then the listing text\") — written whether or not you drafted anything. Describe the "
                        "chat only. Never write what you left out, skipped or decided not to draft, and never a rule "
                        "about what to skip: the next stretch reads its own messages and decides for itself. If you "
                        "were given one for this chat above, rewrite it to take account of this stretch rather than "
                        "repeating it: it replaces the one above.",
                        true)},
        }));
    // A note for one collection replaces the chat's digest there instead of adding to it, so its
    // text has to stand on its own.
    const JsonSchema collectionNote(
        JsonParameterType::Object,
        JsonSchema::Fields().withProperties({
            {"room", roomSchema("Which chat this note is about", several)},
            {"collection", enumSchema(names, "The collection name.", true)},
            {"digest", textSchema("What this chat is like for this collection only, where that differs from the chat's "
                                  "digest. It replaces the chat's digest for this collection.",
                                  true)},
        }));
    // Unlike `flag_unmatched`, message ids are optional here, so an open item can be filed from
    // its summary alone.
    const JsonSchema openItem(JsonParameterType::Object,
                              JsonSchema::Fields().withProperties({
                                  {"room", roomSchema("Which chat it is in", several)},
                                  {"collection", enumSchema(names, "The collection it would belong to.", true)},
                                  {"summary", textSchema("What is known so far and what is missing.", true)},
                                  {"message_ids", idsSchema("The messages it has been described in so far.", false)},
                              }));
    DorvikLlmTool::Options options;
    // `stopped_after` and `note` are needed with some outcomes only. The schema cannot express
    // that, so they are optional and their descriptions state the condition.
    options.parameters = DorvikLlmTool::Properties{
        {"outcome", enumSchema({"done", "partial", "blocked"},
                               "`done`: you went through every message in this stretch. `partial`: you stopped before "
                               "the end; give `stopped_after`. `blocked`: something kept you from the work; say what in "
                               "`note`.",
                               true)},
        {"stopped_after", textSchema("With `partial`: the id of the last message you went through.")},
        {"note", textSchema("With `partial` or `blocked`: one line, in the language of the chat, saying why.")},
        {"summaries", JsonSchema::array(summary, JsonSchema::ArrayFields()
                                                     .withDescription("One entry for each chat in this stretch, about "
                                                                      "that chat only, for a colleague who will read "
                                                                      "the next part of that chat and must not draft "
                                                                      "the same records again.")
                                                     .withRequired())},
        {"collections",
         JsonSchema::array(collectionNote,
                           JsonSchema::ArrayFields().withDescription(
                               "Notes on this chat for one collection, only when that collection needs more than the "
                               "chat's digest. Leave it empty otherwise: the chat's digest already reaches every "
                               "collection."))},
        {"open_items",
         JsonSchema::array(openItem,
                           JsonSchema::ArrayFields().withDescription(
                               "Things the chat started but did not finish: too little to draft, worth remembering. "
                               "Include files someone said are coming for a record (\"sending pics now\", \"documents "
                               "tonight\"): name the record and who will send them; and a run of files at the edge of "
                               "this stretch you could not place, with its message ids. Leave empty when there are "
                               "none."))},
    };
    options.stopAfterCall = true;
    // A plain function is enough here, since the repair works on the arguments alone and needs
    // nothing from the state.
    options.repairArguments = &repairReport;
    options.holdUntilRead = kHoldUntilRead;
    return DorvikLlmTool(
        "report",
        "Finish with this stretch of chat. Call this exactly once, alone in its reply, after you have read the answer to "
        "your last `draft_records` and drafted everything you will draft from it. Say in `outcome` whether you went "
        "through all of it.",
        [state](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback&,
                const ConversationPtr&) { return fileReport(state, arguments); },
        std::move(options));
}

} // namespace agent_extract_records_tools_local

// Puts together the tools for one run. They share one state, so the caps, counters, flagged things
// and filed report from the separate handlers end up in the same place.
std::vector<DorvikLlmTool> AgentExtractRecords::tools() const
{
    using namespace agent_extract_records_tools_local;
    // A local copy of the shared pointer lets the handlers capture the state itself and not this
    // agent object, so they do not depend on its lifetime.
    const ExtractAgentStatePtr state = m_state;
    std::vector<DorvikLlmTool> tools;
    // copyWith gives a tool with a new handler around the old one. The original handler is
    // captured by value as `inner`, and cappedDraft calls it once the limits allow.
    tools.push_back(state->in.draftTool->copyWith(
        [state, inner = state->in.draftTool->handler()](const std::string& callId, const std::optional<Json>& arguments,
                                                        const ToolPreviewCallback& preview,
                                                        const ConversationPtr& conversation) {
            return cappedDraft(state, inner, callId, arguments, preview, conversation);
        }));
    // A refill run gets neither searching nor flagging, just the capped draft tool and `report`.
    if (!state->in.refill) {
        tools.push_back(findRecordsTool(state));
        tools.push_back(flagUnmatchedTool(state));
    }
    tools.push_back(reportTool(state));
    return tools;
}

} // namespace pellum::dorvik
