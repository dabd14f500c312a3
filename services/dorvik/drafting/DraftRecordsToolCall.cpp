// The draft_records tool as the model sees it, and the handler of one call: items checked
// one by one, cut to the per-call cap and the budget, resolved in one batch, repeats
// refused and unlisted option values filed.
#include "services/dorvik/drafting/DraftRecordsTool.h"

#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/SchemaField.h"
#include "services/dorvik/agents/SubAgentCall.h"
#include "services/dorvik/drafting/DraftFieldSchemas.h"
#include "services/dorvik/drafting/UnlistedValues.h"
#include "services/dorvik/models/DorvikLlmConversation.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace pellum::dorvik {

namespace draft_records_call {

using collection::Collection;
using collection::FieldType;
using collection::Record;
using collection::SchemaFieldPtr;
using utils::JsonParameterType;
using utils::JsonSchema;

// The number 8 is spelled out in this text and again in the cut message in handle, while the cut
// itself uses kPerCall, so a change to the cap has to reach all three. The last sentence describes
// what repeatKey compares.
constexpr const char* kDescription =
    "Draft records from the chat: new ones under `records` and changes to existing ones under `updates`, each "
    "grouped by collection. Each record is an object with `message_ids`, `fields`, and `note` and `unlisted` beside "
    "`fields`, never inside it. At most 8 records in one call; send more in further calls, several in one turn when "
    "there are many. Code checks each record on its own, finds its contacts, checks its locations and fetches its "
    "files, and answers with one line per record. A record that is wrong is turned away by itself and the others are "
    "still drafted. A new record waits \"to check\" until the user accepts or declines it. A new record already sent "
    "in this run with the same title, messages and values is turned away.";
constexpr const char* kNote = "Optional. An assumption you made, in one line.";
// Goes with unlistedList, which adds the property for collections that have at least one option
// field. What the model sends there is filed at the end of handle, under the record that came out
// of the item.
constexpr const char* kUnlisted =
    "Values a message states for a select, multi-select or status field that none of its options means, in the "
    "message's own words: one for every such field you leave out, rather than picking the nearest option. Leave it "
    "out only when there is none.";

std::string text(const QString& value)
{
    return value.toStdString();
}

// The separator is left out while the result is still empty, so leading empty parts leave no
// trace: {"", "a", "b"} with ", " gives "a, b".
std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : separator) + part;
    return out;
}

std::string backticked(const std::vector<std::string>& keys)
{
    std::vector<std::string> quoted;
    for (const std::string& key : keys)
        quoted.push_back("`" + key + "`");
    return joined(quoted, ", ");
}

// Decides both which fields the `unlisted` schema offers and which entries handle files. The two
// uses must agree, or the model could name a field whose values are then dropped.
bool isOptionField(const collection::SchemaField& field)
{
    return DraftFieldSchemas::isDraftable(field)
           && (field.type() == FieldType::select || field.type() == FieldType::multiSelect
               || field.type() == FieldType::status);
}

// Without \a only, each draftable field of the collection counts. With it, a field must also be in
// the set, so an empty set gives an empty list and updateElement then builds no schema. Collection
// order is kept.
std::vector<SchemaFieldPtr> updatableFields(const Collection& collection, const std::optional<QSet<QString>>& only)
{
    std::vector<SchemaFieldPtr> fields;
    for (const SchemaFieldPtr& field : collection.fields())
        if (DraftFieldSchemas::isDraftable(*field) && (!only || only->contains(field->uid())))
            fields.push_back(field);
    return fields;
}

std::vector<std::string> keysOf(const std::vector<SchemaFieldPtr>& fields)
{
    std::vector<std::string> keys;
    for (const SchemaFieldPtr& field : fields)
        keys.push_back(text(field->key()));
    return keys;
}

JsonSchema textSchema(std::string description, bool required = false)
{
    return JsonSchema(JsonParameterType::String,
                      JsonSchema::Fields().withDescription(std::move(description)).withRequired(required));
}

// The enum holds the fields' display names, not their keys, and handle compares an entry's `field`
// with the display name again when it files the value. Switching one side to keys would make the
// filing step skip the entries. A collection without option fields gets no `unlisted` property at
// all, since the enum would have nothing to list.
std::optional<JsonSchema> unlistedList(const Collection& collection)
{
    std::vector<Json> names;
    for (const SchemaFieldPtr& field : collection.fields())
        if (isOptionField(*field))
            names.push_back(text(field->name()));
    if (names.empty())
        return std::nullopt;
    const JsonSchema entry(
        JsonParameterType::Object,
        JsonSchema::Fields().withProperties({
            {"field", JsonSchema(JsonParameterType::String, JsonSchema::Fields().withRequired().withEnum(names))},
            {"value", JsonSchema(JsonParameterType::String, JsonSchema::Fields().withRequired())},
        }));
    return JsonSchema::array(entry, JsonSchema::ArrayFields().withDescription(kUnlisted));
}

// The list is required even where it may be empty, so a record without messages has to say so with
// an empty list instead of leaving the property out.
JsonSchema idList(std::string description)
{
    return JsonSchema::array(JsonSchema(JsonParameterType::String),
                             JsonSchema::ArrayFields().withRequired().withDescription(std::move(description)));
}

//! One element of a collection's record list.
JsonSchema recordElement(const Collection& collection, bool typed, bool strictSources)
{
    std::string ids =
        "The `id` of every <chat_message> about this record: where it starts, replies, confirmations, changes and its "
        "files. Each copied exactly as shown, including everything after the colon.";
    // With loose sources a record may come with an empty id list. repeatKey gives no key for such
    // a record, so two equal ones are both kept.
    if (!strictSources)
        ids += " Empty when it comes only from what the user typed.";
    JsonSchema::Fields fields = JsonSchema::Fields().withRequired();
    // The typed form spells out a schema per field. The other form accepts any property and merely
    // names the allowed keys in the description, so the shape of a value is not checked by this
    // schema.
    if (typed) {
        DraftFieldSchemas::Schemas schemas = DraftFieldSchemas::forCollection(collection, strictSources);
        const SchemaFieldPtr title = collection.primaryField();
        // Singles out the primary field, whose value titleOf reads later for the answer and for
        // the repeat key. In a collection without a primary field the condition fails for each
        // entry and the schemas stay as they came.
        for (auto& [key, schema] : schemas)
            if (title && key == text(title->key()))
                schema = schema.copyWith(std::nullopt, true);
        fields.withDescription("The record's values, by field.").withProperties(std::move(schemas));
    } else {
        // The same draftable test that DraftFieldSchemas offers is applied by hand here, because
        // this form has no per-field schemas to take the keys from.
        std::vector<SchemaFieldPtr> draftable;
        for (const SchemaFieldPtr& field : collection.fields())
            if (DraftFieldSchemas::isDraftable(*field))
                draftable.push_back(field);
        fields.withDescription("The record's values, keyed by field key: " + backticked(keysOf(draftable))
                               + ". Read each field's shape with `inspect_collection` first.")
            .withAdditionalProperties(true);
    }
    std::vector<utils::JsonSchemaProperty> properties = {
        {"message_ids", idList(std::move(ids))},
        {"fields", JsonSchema(JsonParameterType::Object, std::move(fields))},
        {"note", textSchema(kNote)},
    };
    // Placed beside `fields`, as the tool description demands, because handle looks for `unlisted`
    // on the item itself and not among its values.
    if (std::optional<JsonSchema> unlisted = unlistedList(collection))
        properties.emplace_back("unlisted", *unlisted);
    return JsonSchema(JsonParameterType::Object, JsonSchema::Fields().withProperties(std::move(properties)));
}

//! One element of a collection's change list, or none when nothing on it can change.
std::optional<JsonSchema> updateElement(const Collection& collection, const std::vector<SchemaFieldPtr>& updatable,
                                        bool typed, bool strictSources)
{
    // No element means no change list for this collection and no entry in ToolState::updates.
    // handle turns that missing entry into "nothing on a … record can change here".
    if (updatable.empty())
        return std::nullopt;
    // `set` must be present, but none of its fields is marked required here: a field left out
    // means it keeps its value, so a partial object is the normal case.
    JsonSchema::Fields set = JsonSchema::Fields().withRequired();
    if (typed) {
        std::vector<utils::JsonSchemaProperty> schemas;
        for (const SchemaFieldPtr& field : updatable)
            schemas.emplace_back(text(field->key()), DraftFieldSchemas::forField(*field, strictSources));
        set.withDescription("Only the fields that change. A field left out keeps its value.")
            .withProperties(std::move(schemas));
    } else {
        set.withDescription("Only the fields that change, keyed by field key: " + backticked(keysOf(updatable)) + ".")
            .withAdditionalProperties(true);
    }
    // The collection is not part of the element. handle finds it through the record that
    // `record_uid` names, whichever list the element was put under.
    std::vector<utils::JsonSchemaProperty> properties = {
        {"record_uid", textSchema("The uid of the record to change, as you were shown it or as a draft returned it.", true)},
        {"message_ids", idList("The `id` of every <chat_message> that confirms, changes or adds to it, files included. "
                               "Each copied exactly as shown, including everything after the colon.")},
        {"set", JsonSchema(JsonParameterType::Object, std::move(set))},
        {"note", textSchema(kNote)},
    };
    if (std::optional<JsonSchema> unlisted = unlistedList(collection))
        properties.emplace_back("unlisted", *unlisted);
    return JsonSchema(JsonParameterType::Object, JsonSchema::Fields().withProperties(std::move(properties)));
}

//! Everything one built tool keeps for its life.
struct ToolState
{
    DraftRecordsTool::Inputs inputs;
    // Taken once when the tool is built, so the model-facing keys stay the same for the tool's
    // life. A collection that Inputs::collections starts to return later has no key here and its
    // records cannot be changed through this tool.
    CollectionKeys keys;
    // The item schemas by collection key. They are applied in handle to one element at a time,
    // which lets a bad record be refused while its neighbours go on.
    std::map<std::string, JsonSchema> records;
    // Has no entry for a collection in which nothing can change, unlike `updatable`, which keeps
    // an empty list for it.
    std::map<std::string, JsonSchema> updates;
    std::map<std::string, std::vector<SchemaFieldPtr>> updatable;
    std::unique_ptr<DraftBatchResolver> resolver;
    //! Repeat key of each new record drafted so far, to the uid first drafted with it.
    std::map<std::string, QString> sentKeys;
    // Handed to each batch through its context and not read in handle itself. Being held here,
    // what is in it carries over from one call of the tool to the next.
    std::shared_ptr<std::set<std::string>> heldKeys = std::make_shared<std::set<std::string>>();
};

// Goes from a collection's uid back to its model-facing key by a linear search over the keys fixed
// at build time. None comes back for a collection that was not there then.
std::optional<std::string> keyOf(const ToolState& state, const QString& collectionUid)
{
    for (const auto& [key, collection] : state.keys)
        if (collection.uid() == collectionUid)
            return key;
    return std::nullopt;
}

// The default for Inputs::target. The known records are held weakly, so a uid that was never known
// and one whose record is gone both end in the refusal. The record is copied into the target,
// which therefore does not depend on the original staying alive. The returned future is already
// complete.
Future<DraftTarget> knownTarget(std::shared_ptr<KnownRecords> known, QString uid)
{
    DraftTarget target;
    if (const std::shared_ptr<const Record> record = known->value(uid).lock())
        target.record = *record;
    else
        target.refusal = "`" + text(uid) + "` is not a record you were shown or drafted here. Never invent a record_uid.";
    return Future<DraftTarget>::ready(std::move(target));
}

std::vector<UnlistedPair> unlistedOf(const Json& item)
{
    const auto found = item.find("unlisted");
    return found == item.end() ? std::vector<UnlistedPair>{} : model_json::unlistedPairs(*found);
}

// A missing note and one that is not text are treated alike: the item goes on without a note,
// since a note is optional and no reason to refuse a record.
std::optional<std::string> noteOf(const Json& item)
{
    const auto found = item.find("note");
    if (found == item.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::string errorsOf(const std::vector<std::string>& errors)
{
    return joined(errors, "; ");
}

// A coroutine that takes its parameters by value, so that they live in its frame across the awaits
// below; the handler in asTool receives references that may end before it resumes. Holding \a
// state also keeps the tool's data alive until the answer is given. Items that fail leave a line
// in `problems` and the rest go on.
Future<ToolAnswer> handle(std::shared_ptr<ToolState> state, std::optional<Json> arguments, ToolPreviewCallback preview,
                          std::shared_ptr<DorvikLlmConversation> conversation)
{
    // A reference into \a state, valid for the whole coroutine because the frame owns a share of
    // the state.
    const DraftRecordsTool::Inputs& in = state->inputs;
    const bool refill = in.onlyFields.has_value();
    std::vector<std::string> problems;
    std::vector<DraftRequest> requests;
    std::map<int, std::pair<Collection, Json>> items;
    // One running number for the whole call, new records first and changes after them. It goes up
    // before validation, so a refused record uses its number: if the first of two records is
    // wrong, the answer speaks of #1 as not drafted and the other is #2.
    int n = 0;
    // Missing arguments and arguments that are not an object become an empty object. Both sections
    // are then skipped and the call ends in the exception thrown when nothing was sent.
    const Json args = arguments && arguments->is_object() ? *arguments : Json::object();

    // 2. New records.
    if (!refill && args.contains("records") && args["records"].is_object()) {
        // Collected for the message below, which tells the model the valid keys when it makes one
        // up.
        std::vector<std::string> allKeys;
        for (const auto& [key, collection] : state->keys)
            allKeys.push_back(key);
        for (const auto& [key, value] : args["records"].items()) {
            const auto schema = state->records.find(key);
            if (schema == state->records.end()) {
                problems.push_back("`" + key + "` is not a collection here. Use one of: " + joined(allKeys, ", ") + ".");
                continue;
            }
            if (!value.is_array()) {
                problems.push_back("`records." + key + "` must be a list of records, one object each.");
                continue;
            }
            // Points into ToolState::keys. It is set whenever the schema lookup above succeeded,
            // because asTool fills `records` from that same list of keys, one entry for each.
            const Collection* collection = nullptr;
            for (const auto& [k, c] : state->keys)
                if (k == key)
                    collection = &c;
            for (const Json& element : value) {
                ++n;
                // Validated one element at a time, with its own list of errors. An element that is
                // not an object gets a fixed error, so the property lookups further down meet
                // objects alone.
                const std::vector<std::string> errors = element.is_object()
                                                            ? schema->second.validate(element, "record")
                                                            : std::vector<std::string>{"it is not an object"};
                if (!errors.empty()) {
                    problems.push_back("#" + std::to_string(n) + " " + text(collection->name()) + ": not drafted. "
                                       + errorsOf(errors) + ". Send this record again with that fixed.");
                    continue;
                }
                // Keeps the raw element under its number for the filing of unlisted values at the
                // end. Items that are cut or turned away later stay in this map and are passed
                // over there, because they have no drafted uid.
                items.emplace(n, std::make_pair(*collection, element));
                const Json fields = element.contains("fields") && element["fields"].is_object() ? element["fields"]
                                                                                               : Json::object();
                requests.push_back(DraftRequest{n, *collection, std::nullopt,
                                                model_json::messageIdTexts(element.value("message_ids", Json::array())),
                                                fields, noteOf(element), unlistedOf(element), 0});
            }
        }
    }

    // 3. Changes.
    if (args.contains("updates") && args["updates"].is_object()) {
        // The key a change was filed under is ignored. The record's own collection decides which
        // schema applies, so a change placed under the wrong collection is still checked against
        // the right one.
        for (const auto& [ignored, value] : args["updates"].items()) {
            if (!value.is_array())
                continue;
            for (const Json& element : value) {
                if (!element.is_object())
                    continue;
                ++n;
                const std::string number = "#" + std::to_string(n);
                // A uid that is not text ends the call here: it is read before the change
                // is validated.
                const QString uid = element.contains("record_uid")
                                        ? QString::fromStdString(element["record_uid"].get<std::string>()).trimmed()
                                        : QString();
                if (uid.isEmpty()) {
                    problems.push_back(number + ": an update needs a `record_uid`.");
                    continue;
                }
                // Looked up and awaited one at a time, before validation, because the schema to
                // validate with depends on the collection of the record that comes back.
                Future<DraftTarget> looked = in.target(uid);
                const DraftTarget target = co_await looked;
                if (!target.record) {
                    problems.push_back(number + ": " + target.refusal.value_or(""));
                    continue;
                }
                // Copied out of the loop, since in.collections() returns a temporary list that is
                // gone when the loop ends. The list is fetched again for each change, so the
                // request carries the collection as it is now, not as it was when the tool was
                // built. The first match wins.
                std::optional<Collection> collection;
                for (const Collection& candidate : in.collections())
                    if (!collection && candidate.uid() == target.record->collectionUid())
                        collection = candidate;
                if (!collection) {
                    problems.push_back(number + ": `" + text(uid) + "` is not in any of the collections here.");
                    continue;
                }
                const std::optional<std::string> key = keyOf(*state, collection->uid());
                // Two cases lead to the same refusal: the collection has no key in this tool, or
                // it has one but no field that may change.
                const auto schema = key ? state->updates.find(*key) : state->updates.end();
                const std::vector<std::string> errors =
                    schema == state->updates.end()
                        ? std::vector<std::string>{"nothing on a " + text(collection->name()) + " record can change here"}
                        : schema->second.validate(element, "update");
                if (!errors.empty()) {
                    problems.push_back(number + " " + text(collection->name()) + ": not changed. " + errorsOf(errors)
                                       + ". Send this change again with that fixed.");
                    continue;
                }
                items.emplace(n, std::make_pair(*collection, element));
                Json set = element.contains("set") && element["set"].is_object() ? element["set"] : Json::object();
                // Fields outside the allowed set are stripped and reported, and the rest of the
                // change still goes on. With `status` allowed and a `set` of `status` and `title`,
                // `title` is erased and `status` is passed to the resolver. The lookup with at()
                // finds its entry because a missing key or schema has already led to an error
                // above.
                if (refill) {
                    const std::vector<std::string> allowed = keysOf(state->updatable.at(*key));
                    std::vector<std::string> removed;
                    // The names are gathered first and erased afterwards, as erasing from the
                    // object while walking over it would invalidate the iteration.
                    for (const auto& [field, ignoredValue] : set.items())
                        if (std::find(allowed.begin(), allowed.end(), field) == allowed.end())
                            removed.push_back(field);
                    for (const std::string& field : removed)
                        set.erase(field);
                    if (!removed.empty())
                        problems.push_back(number + ": " + backticked(removed) + " left as they are: only "
                                           + backticked(allowed) + " may be set here.");
                }
                requests.push_back(DraftRequest{n, *collection, target.record,
                                                model_json::messageIdTexts(element.value("message_ids", Json::array())),
                                                set, noteOf(element), unlistedOf(element), 0});
            }
        }
    }

    // 4. Nothing sent.
    if (requests.empty()) {
        // With no request and no problem line there is nothing to answer about, so the call fails
        // as invalid. If items were refused, the model gets a normal answer with the reasons, and
        // neither the budget nor the resolver is touched.
        if (problems.empty())
            throw ToolValidationException({"Send at least one record under `records` or one change under `updates`."});
        DraftRecordsResult result{{}, problems};
        co_return ToolAnswer{DraftRecordsTool::render(result, *in.resolver.environment), result};
    }

    // 5. and 6. The cut, and the budget's share.
    const int cap = std::min(static_cast<int>(requests.size()), DraftRecordsTool::kPerCall);
    int allowed = cap;
    if (in.budget) {
        // The budget is marked as reached when it cuts below the cap, not when it is merely used
        // up: 8 requests with 8 remaining pass whole and leave the mark unset. The mark stays even
        // if a refund below frees some room.
        allowed = std::min(cap, in.budget->remaining());
        if (allowed < cap)
            in.budget->markReached();
    }
    for (int position = allowed; position < static_cast<int>(requests.size()); ++position) {
        const std::string number = "#" + std::to_string(requests[std::size_t(position)].index);
        problems.push_back(position < cap
                               ? number + ": not drafted, the record limit for this stretch of chat is reached. Call "
                                          "`report` with `outcome` \"partial\" and `stopped_after` the id of the last "
                                          "message you finished; the rest is read again."
                               : number + ": not drafted, a call takes at most 8 records. Send it again in another call.");
    }
    // Done after the loop above, which still needs the numbers of the requests that fall away. The
    // earliest requests are the ones kept.
    requests.erase(requests.begin() + allowed, requests.end());
    if (in.budget)
        in.budget->spend(allowed);

    // 7. and 8.
    showProgress(preview, *in.resolver.environment, "varnel.progress.drafting_records");
    std::vector<DraftOutcome> outcomes;
    // When the budget leaves no room the resolver is not called, and the answer consists of the
    // problem lines alone.
    if (!requests.empty()) {
        DraftBatchContext context;
        // These functions are asked again for each batch, so the context reflects the
        // conversation, staging and user at this moment. One that is not set yields no messages, a
        // null staging or no user.
        context.messages = in.messagesOf ? in.messagesOf(conversation) : DraftMessages();
        context.staging = in.stagingOf ? in.stagingOf() : nullptr;
        context.organisationUid = in.organisationUid;
        context.me = in.me ? in.me() : std::nullopt;
        context.userId = in.userId;
        context.knownRecords = in.knownRecords;
        context.oneRoomPerRecord = in.oneRoomPerRecord;
        context.strictSources = in.strictSources;
        context.chatPhones = in.chatPhones;
        context.chatPartners = in.chatPartners;
        context.heldKeys = state->heldKeys;
        context.onFound = in.onFound;
        Future<std::vector<DraftOutcome>> resolved = state->resolver->resolve(requests, std::move(context));
        outcomes = co_await resolved;
    }

    // 9. Refund what was not drafted.
    if (in.budget) {
        // Only drafted records count against the budget. If 5 were spent and 2 outcomes came back
        // without a record, 2 are refunded and the call has cost 3. This has to run before the
        // repeat check, which refunds its own cases; in the other order a repeat would be refunded
        // twice.
        const auto undrafted = std::count_if(outcomes.begin(), outcomes.end(),
                                             [](const DraftOutcome& outcome) { return !outcome.record; });
        in.budget->refund(static_cast<int>(undrafted));
    }

    // 10. Repeats.
    for (DraftOutcome& outcome : outcomes) {
        // Changes to existing records are exempt, so the same change may be sent more than once.
        // An outcome without a record has nothing to compare.
        if (!outcome.record || outcome.request.existing)
            continue;
        const std::optional<std::string> key = DraftRecordsTool::repeatKey(*outcome.record, outcome.request, *in.resolver.environment);
        if (!key)
            continue;
        const auto sent = state->sentKeys.find(*key);
        // The first record with a key is entered and kept. As keys are entered while the loop
        // runs, two equal records within one call are caught as well, not just those from earlier
        // calls.
        if (sent == state->sentKeys.end()) {
            state->sentKeys.emplace(*key, outcome.record->uid());
            continue;
        }
        // Takes the repeat out of the known records, so the default target lookup no longer finds
        // its uid. The answer names the uid drafted first, which is the one to use in later
        // changes.
        in.knownRecords->remove(outcome.record->uid());
        if (in.budget)
            in.budget->refund(1);
        outcome = DraftOutcome::turnedAway(outcome.request, "already sent in this run as " + text(sent->second));
    }

    // 11. Unlisted option values of drafted items.
    if (in.unlisted) {
        // Built after the repeat check, so a repeat that was turned away files nothing and its
        // values are not entered a second time under another uid.
        std::map<int, QString> drafted;
        for (const DraftOutcome& outcome : outcomes)
            if (outcome.record)
                drafted[outcome.request.index] = outcome.record->uid();
        for (const auto& [number, item] : items) {
            const auto uid = drafted.find(number);
            if (uid == drafted.end())
                continue;
            const Collection& collection = item.first;
            const Json& element = item.second;
            if (!element.contains("unlisted") || !element["unlisted"].is_array())
                continue;
            for (const Json& entry : element["unlisted"]) {
                if (!entry.is_object())
                    continue;
                const QString field = QString::fromStdString(model_json::textForm(entry.value("field", Json(""))));
                // The entry must name an option field of this collection by its exact display
                // name; others are skipped without a message. The check is needed because in this
                // step the raw element is read again.
                const bool named = std::any_of(collection.fields().begin(), collection.fields().end(),
                                               [&](const SchemaFieldPtr& f) { return isOptionField(*f) && f->name() == field; });
                if (!named)
                    continue;
                in.unlisted->add(collection.uid(), field,
                                 QString::fromStdString(model_json::textForm(entry.value("value", Json("")))), uid->second);
            }
        }
    }

    // The result goes into the answer twice: as the text the model reads and as the payload that
    // needsReading looks at in asTool.
    DraftRecordsResult result{std::move(outcomes), std::move(problems)};
    co_return ToolAnswer{DraftRecordsTool::render(result, *in.resolver.environment), result};
}

} // namespace draft_records_call

// The pointers lead into this result's own `outcomes`, so they hold as long as that list is
// neither changed nor destroyed.
std::vector<const DraftOutcome*> DraftRecordsResult::drafted() const
{
    std::vector<const DraftOutcome*> out;
    for (const DraftOutcome& outcome : outcomes)
        if (outcome.record)
            out.push_back(&outcome);
    return out;
}

bool DraftRecordsResult::needsReading() const
{
    return !problems.empty() || std::any_of(outcomes.begin(), outcomes.end(), [](const DraftOutcome& outcome) {
               return !outcome.record || !outcome.problems.empty();
           });
}

// An underscore is written when a letter or digit follows a gap, not when the gap starts, which is
// why none appears at either end. "Bugs & Ideas!" becomes "bugs_ideas". The order of the input
// matters, as the first of two clashing names keeps the plain key.
CollectionKeys DraftRecordsTool::collectionKeys(const std::vector<collection::Collection>& collections)
{
    CollectionKeys keys;
    for (const collection::Collection& collection : collections) {
        std::string base;
        bool gap = false;
        // Walks over UTF-8 bytes, so a letter outside a-z counts as a gap like any other sign:
        // "Café Menu" becomes "caf_menu". A name without any a-z or 0-9 leaves the base empty.
        for (const char c : collection.name().toLower().toStdString()) {
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
                if (gap && !base.empty())
                    base += '_';
                base += c;
                gap = false;
            } else {
                gap = true;
            }
        }
        if (base.empty())
            base = "collection";
        const auto taken = [&keys](const std::string& key) {
            return std::any_of(keys.begin(), keys.end(), [&](const auto& entry) { return entry.first == key; });
        };
        // Suffixes are tried until one is free, also against keys that came from a name of their
        // own. "Tasks", "Tasks!" and "Tasks 2" give "tasks", "tasks_2" and "tasks_2_2".
        std::string key = base;
        for (int suffix = 2; taken(key); ++suffix)
            key = base + "_" + std::to_string(suffix);
        keys.emplace_back(key, collection);
    }
    return keys;
}

// Makes the repeat key independent of the order in which the model wrote its properties:
// {"b":1,"a":{"d":2,"c":3}} becomes {"a":{"c":3,"d":2},"b":1}. Values are not unified beyond that,
// so 1 and 1.0 stay different.
std::string DraftRecordsTool::canonicalJson(const Json& value)
{
    // A plain json keeps its object keys sorted at every depth; lists keep their order.
    return nlohmann::json::parse(value.dump()).dump();
}

std::optional<std::string> DraftRecordsTool::titleOf(const collection::Record& record,
                                                     const collection::Collection& collection,
                                                     const collection::CollectionEnvironment& environment)
{
    const collection::SchemaFieldPtr primary = collection.primaryField();
    if (!primary)
        return std::nullopt;
    // The value is matched by field uid and the first match decides: if it is not text, or blank
    // once trimmed, there is no title and no further value is tried.
    for (const collection::FieldValuePtr& value : record.values()) {
        if (value->field()->uid() != primary->uid())
            continue;
        const Json form = value->toLlmValue(environment);
        if (!form.is_string())
            return std::nullopt;
        const QString title = QString::fromStdString(form.get<std::string>()).trimmed();
        return title.isEmpty() ? std::nullopt : std::optional<std::string>(title.toStdString());
    }
    return std::nullopt;
}

// Joins collection uid, ids, title and values with "|". The title is read from the finished
// record, the values from the request as the model sent them. Collection "c1", ids m2, m1, m2,
// title "Rent" and values {"b":1,"a":2} give c1|m1,m2|Rent|{"a":2,"b":1}.
std::optional<std::string> DraftRecordsTool::repeatKey(const collection::Record& record, const DraftRequest& request,
                                                       const collection::CollectionEnvironment& environment)
{
    const std::optional<std::string> title = titleOf(record, request.collection, environment);
    if (!title || request.messageIds.empty())
        return std::nullopt;
    // A set sorts the ids and drops duplicates, so neither the order nor a repeated citation makes
    // a record look new.
    std::set<std::string> ids(request.messageIds.begin(), request.messageIds.end());
    return request.collection.uid().toStdString() + "|"
           + draft_records_call::joined(std::vector<std::string>(ids.begin(), ids.end()), ",") + "|" + *title + "|"
           + canonicalJson(request.fields);
}

// Puts a line of totals first, then a block per outcome in request order, then the problem lines.
// The drafted count is always shown, even as "0 drafted", while the changed and undrafted counts
// appear only above zero: "3 drafted, 1 changed, 2 not drafted".
std::string DraftRecordsTool::render(const DraftRecordsResult& result, const collection::CollectionEnvironment& environment)
{
    int drafted = 0;
    int changed = 0;
    int withNotes = 0;
    int undrafted = static_cast<int>(result.problems.size());
    for (const DraftOutcome& outcome : result.outcomes) {
        if (!outcome.record) {
            ++undrafted;
            continue;
        }
        ++(outcome.request.existing ? changed : drafted);
        if (!outcome.problems.empty())
            ++withNotes;
    }
    std::string out = std::to_string(drafted) + " drafted";
    if (withNotes > 0)
        out += " (" + std::to_string(withNotes) + " with notes)";
    if (changed > 0)
        out += ", " + std::to_string(changed) + " changed";
    if (undrafted > 0)
        out += ", " + std::to_string(undrafted) + " not drafted";
    for (const DraftOutcome& outcome : result.outcomes) {
        // The number is the one handle gave the item, not its position among the outcomes, so gaps
        // show where an item was refused earlier.
        const std::string head = "#" + std::to_string(outcome.request.index) + " "
                                 + outcome.request.collection.name().toStdString();
        out += "\n\n";
        if (!outcome.record) {
            out += head + ": not drafted. " + outcome.reason.value_or("");
            continue;
        }
        out += head;
        if (const std::optional<std::string> title = titleOf(*outcome.record, outcome.request.collection, environment))
            out += " \"" + *title + "\"";
        // Counts the chats on the finished record, which need not equal the number of ids the
        // model sent.
        const std::size_t links = outcome.record->chats().size();
        out += std::string(" → ") + (outcome.request.existing ? "changed" : "draft") + " "
               + outcome.record->uid().toStdString() + " · " + std::to_string(links) + " message"
               + (links == 1 ? "" : "s") + " linked";
        for (const std::string& note : outcome.notes)
            out += "\n   " + note;
        for (const std::string& problem : outcome.problems)
            out += "\n   ! " + problem;
        // The marks tell the lines under a record apart: plain for a note, "!" for a problem, "+"
        // for a hint.
        for (const std::string& hint : outcome.hints)
            out += "\n   + " + hint;
    }
    for (const std::string& problem : result.problems)
        out += "\n\n" + problem;
    const QString trimmed = QString::fromStdString(out).trimmed();
    return trimmed.toStdString();
}

// Builds the schemas twice over: full ones for the model and one per collection for handle to
// check items with. All of it sits in one shared ToolState held by the handler, so copies of the
// tool share the repeat keys and the resolver.
DorvikLlmTool DraftRecordsTool::asTool(Inputs inputs)
{
    using namespace draft_records_call;
    auto state = std::make_shared<ToolState>();
    // Set before the inputs are moved into the state. The lambda takes its own share of the known
    // records and not the state, which would otherwise hold itself alive through its own inputs.
    if (!inputs.target)
        inputs.target = [known = inputs.knownRecords](QString uid) { return knownTarget(known, std::move(uid)); };
    state->inputs = std::move(inputs);
    // From here on the inputs are read through the state, as \a inputs has been moved from.
    const Inputs& in = state->inputs;
    const bool refill = in.onlyFields.has_value();
    state->keys = collectionKeys(in.collections ? in.collections() : std::vector<Collection>{});
    state->resolver = std::make_unique<DraftBatchResolver>(in.resolver);

    std::vector<utils::JsonSchemaProperty> recordLists;
    std::vector<utils::JsonSchemaProperty> changeLists;
    for (const auto& [key, collection] : state->keys) {
        const JsonSchema element = recordElement(collection, in.typedFields, in.strictSources);
        state->records.emplace(key, element);
        recordLists.emplace_back(key, JsonSchema::array(element, JsonSchema::ArrayFields().withDescription(
                                                                     "New " + text(collection.name()) + " records.")));
        // Stored even when empty, so each key has an entry, while `updates` gets one just for
        // collections where something can change.
        state->updatable[key] = updatableFields(collection, in.onlyFields);
        if (std::optional<JsonSchema> change =
                updateElement(collection, state->updatable[key], in.typedFields, in.strictSources)) {
            state->updates.emplace(key, *change);
            changeLists.emplace_back(key, JsonSchema::array(*change, JsonSchema::ArrayFields().withDescription(
                                                                         "Changes to " + text(collection.name())
                                                                         + " records.")));
        }
    }

    DorvikLlmTool::Options options;
    DorvikLlmTool::Properties parameters;
    // Names the same sections as `parameters` but leaves their content open. The detailed check
    // happens per item in handle, which is what allows one wrong record to be refused without the
    // whole call.
    DorvikLlmTool::Properties checked;
    // In refill mode `records` is not offered, and handle also ignores it if it is sent. `updates`
    // becomes required then, being the one section left.
    if (!refill) {
        parameters.emplace_back("records", JsonSchema(JsonParameterType::Object,
                                                      JsonSchema::Fields()
                                                          .withDescription("New records, under their collection.")
                                                          .withProperties(std::move(recordLists))));
        checked.emplace_back("records",
                             JsonSchema(JsonParameterType::Object, JsonSchema::Fields().withAdditionalProperties(true)));
    }
    parameters.emplace_back(
        "updates", JsonSchema(JsonParameterType::Object,
                              JsonSchema::Fields()
                                  .withDescription(refill ? "Values for the listed records, under their collection."
                                                          : "Changes to records that already exist, under their "
                                                            "collection.")
                                  .withRequired(refill)
                                  .withProperties(std::move(changeLists))));
    checked.emplace_back("updates", JsonSchema(JsonParameterType::Object,
                                               JsonSchema::Fields().withAdditionalProperties(true).withRequired(refill)));
    options.parameters = std::move(parameters);
    options.checkedParameters = std::move(checked);
    // Follows typedFields because the untyped schemas contain objects that accept any property.
    options.strict = in.typedFields;
    // Takes a copy of the keys, so the repair does not depend on the state. Missing arguments are
    // passed through as they are and dealt with in handle.
    options.repairArguments = [keys = state->keys](const std::optional<Json>& arguments,
                                                   const DorvikLlmTool::NoteFix& noteFix) -> std::optional<Json> {
        if (!arguments)
            return arguments;
        return repairDraftArguments(*arguments, keys, noteFix);
    };
    options.needsReading = [](const std::any& payload) {
        // The pointer form of any_cast gives null for a payload of another type instead of
        // throwing, and such a payload counts as not needing to be read. The type must match what
        // handle puts into its answer.
        const auto* result = std::any_cast<DraftRecordsResult>(&payload);
        return result && result->needsReading();
    };
    DorvikLlmTool::Handler handler = [state](const std::string&, const std::optional<Json>& arguments,
                                             const ToolPreviewCallback& preview,
                                             const std::shared_ptr<DorvikLlmConversation>& conversation) {
        return handle(state, arguments, preview, conversation);
    };
    return DorvikLlmTool(in.toolName, kDescription, std::move(handler), std::move(options));
}

} // namespace pellum::dorvik
