// Setting up how collections read chats, the tools: set_keep_up_to_date and
// set_file_reading over the collection the model names, answer_step on a card the user
// wrote to, check_setup, and the step result of each as the call's answer.
#include "services/dorvik/varnel/VarnelSetupFlow.h"
#include "services/dorvik/varnel/VarnelFillTools.h"
#include "services/dorvik/varnel/VarnelSetupFlow_p.h"

#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "services/collection/models/CollectionNames.h"
#include "services/dorvik/varnel/VarnelSetupTexts.h"
#include "services/dorvik/varnel/VarnelTools.h"

#include <QtCore/QPointer>

namespace pellum::dorvik::varnel {
namespace varnel_setup_tools_local {

using extraction::ExtractionWatch;
using extraction::ExtractionWatchRule;
using varnel_setup_flow_local::findUid;
using varnel_setup_flow_local::kAllParts;

// A missing key and a value that is not a string both give none, while a blank string gives an
// empty text after trimming. Callers for whom blank means absent pass the result through
// varnelBlankToNull.
std::optional<QString> textOfKey(const Json& object, const char* key)
{
    if (!object.contains(key) || !object[key].is_string())
        return std::nullopt;
    return QString::fromStdString(object[key].get<std::string>()).trimmed();
}

} // namespace varnel_setup_tools_local

namespace varnel_setup_tools_local {

//! The hours new messages can be checked every.
std::vector<int> cadenceHours()
{
    // Built from the list of cadences, so the check in keepUpToDateCall, its error text and the
    // tool's description all name the same hours. The division is whole: 180 minutes give 3.
    std::vector<int> hours;
    for (extraction::ExtractionCadence cadence : extraction::kAllExtractionCadences)
        hours.push_back(extraction::cadenceMinutes(cadence) / 60);
    return hours;
}

QString joinedNumbers(const std::vector<int>& values)
{
    QStringList parts;
    for (int value : values)
        parts << QString::number(value);
    return parts.join(QStringLiteral(", "));
}

//! The first-read choices the model may name: none, then the counts of past messages.
std::vector<int> firstReadChoices()
{
    // The 0 is added here because kVarnelFirstPassCatchUps holds just the counts of past messages.
    // The description of `how_far_back` and the rounding in keepUpToDateCall both use this list,
    // so what is offered and what is applied stay the same.
    std::vector<int> choices{0};
    choices.insert(choices.end(), kVarnelFirstPassCatchUps.begin(), kVarnelFirstPassCatchUps.end());
    return choices;
}

//! A whole number of \a key, or none (a number written as 3.0 counts).
std::optional<long long> wholeOfKey(const Json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key))
        return std::nullopt;
    const Json& value = object[key];
    // An integer is read directly, without a detour through double, which cannot hold every large
    // whole number exactly. A string such as "3" matches neither branch and gives none.
    if (value.is_number_integer())
        return value.get<long long>();
    if (value.is_number_float() && value.get<double>() == static_cast<double>(static_cast<long long>(value.get<double>())))
        return static_cast<long long>(value.get<double>());
    return std::nullopt;
}

int clampedInt(long long value)
{
    // The model can send any whole number, and plain narrowing could turn a huge one into an
    // unrelated value. Both limits fit an int: 5000000000 becomes 1000000, which is still a very
    // large number when the nearest choice is sought.
    return static_cast<int>(std::clamp<long long>(value, -1000000, 1000000));
}

QStringList textsOfKey(const Json& object, const char* key)
{
    QStringList out;
    if (!object.contains(key) || !object[key].is_array())
        return out;
    // Items that are not strings, or are blank after trimming, are dropped without an error:
    // ["Family", " ", 7] gives just "Family". An empty result can therefore mean a missing key, a
    // value that is no array, or a list with nothing usable in it.
    for (const Json& item : object[key]) {
        if (!item.is_string())
            continue;
        const QString trimmed = QString::fromStdString(item.get<std::string>()).trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

std::optional<QString> saidOf(const std::optional<Json>& arguments)
{
    // Absent arguments, arguments that are no object and a blank text all give none, so the two
    // settings calls can pass their arguments on without looking at them first.
    return arguments && arguments->is_object() ? varnelBlankToNull(textOfKey(*arguments, "say")) : std::nullopt;
}

// Shared by set_keep_up_to_date and set_file_reading. answer_step spells the same words out in its
// own parameters, so a change of wording has to be made there as well.
const char* kSayDescription = "What you tell the user, in a sentence or two: the answer to what they asked, or what you "
                              "could not do and why. Leave it out when they only said to go on or to stop.";
const char* kEmptyChanges = "`changes` is empty: say what to change. To show a step the user wrote to again as it was, "
                            "use answer_step \"again\".";

//! check_setup's answer: the report once it is made.
Future<ToolAnswer> reportAnswer(Future<QString> reporting)
{
    // The future is a by-value parameter, so it lives in the coroutine's frame for as long as the
    // wait lasts. Having the wait here lets the handler of check_setup stay a plain function that
    // returns futures.
    const QString report = co_await reporting;
    co_return ToolAnswer{report.toStdString(), {}};
}

} // namespace varnel_setup_tools_local

using namespace varnel_setup_tools_local;

collection::Collection VarnelSetupFlow::collectionNamed(const QString& name) const
{
    // The port may be unset, and an empty function cannot be called, so an unset one stands for
    // having no collections. The line of names goes along to the lookup.
    return varnelCollectionNamed(name, m_ports.collections ? m_ports.collections() : std::vector<collection::Collection>{},
                                 m_ports.collectionNamesLine());
}

std::vector<std::pair<collection::Collection, Json>> VarnelSetupFlow::settingChanges(const std::optional<Json>& arguments) const
{
    std::vector<std::pair<collection::Collection, Json>> out;
    // Arguments of the wrong shape give an empty list instead of an error. The callers decide what
    // that means: settingsCall refuses it, while keepUpToDateCall accepts it in one case.
    if (!arguments || !arguments->is_object() || !arguments->contains("changes") || !(*arguments)["changes"].is_array())
        return out;
    for (const Json& item : (*arguments)["changes"]) {
        if (!item.is_object())
            continue;
        // A missing name is looked up as an empty one, so it takes the same path as a name that
        // fits nothing. The raw item stays beside its collection because each tool later reads its
        // own keys from it.
        out.emplace_back(collectionNamed(textOfKey(item, "collection").value_or(QString())), item);
    }
    return out;
}

ToolAnswer VarnelSetupFlow::asCall(const std::string& callId, VarnelNext next, const ConversationPtr& conversation)
{
    // The callback holds `callId` and `conversation` by reference, so it may be used while this
    // call runs but must not be stored. It ties a question that the step asks to the tool call
    // that led to it.
    return varnelStepAnswer(std::move(next),
                            [&](VarnelQuestionPtr question) { return m_ports.ask(callId, std::move(question), conversation); });
}

DorvikLlmTool VarnelSetupFlow::answerStepTool()
{
    using utils::JsonParameterType;
    using utils::JsonSchema;
    auto text = [](std::string description) {
        return JsonSchema(JsonParameterType::String, JsonSchema::Fields().withDescription(std::move(description)));
    };
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"move", JsonSchema(JsonParameterType::String, JsonSchema::Fields()
                                                           .withRequired()
                                                           .withEnum({"continue", "back", "again", "close"}))},
        {"option", text("For \"continue\" on a question with several answers: the one they chose, as labelled.")},
        {"to", text("For \"back\": the earlier step, as the result named it.")},
        {"say", text("What you tell the user, in a sentence or two: the answer to what they asked, or what you could not "
                     "do and why. Leave it out when they only said to go on or to stop.")},
    };
    QPointer<VarnelSetupFlow> self(this);
    // A coroutine lambda without captures: captures would live in the closure, which may be gone
    // after a suspension, while parameters taken by value are copied into the coroutine's frame.
    // The lambda given to the tool below therefore just forwards to this one, passing its own
    // captured `self` as an argument.
    auto handle = [](QPointer<VarnelSetupFlow> self, std::string callId, std::optional<Json> arguments,
                     ConversationPtr conversation) -> Future<ToolAnswer> {
        // The QPointer turns null when the flow is destroyed, so it has to be tested before
        // m_ports is touched. A flow that is gone and a list with no waiting step get the same
        // message, which sends the model back to a plain reply.
        if (!self || self->m_ports.heard().empty())
            throw ToolValidationException({"No step is waiting on what the user wrote. Answer them in your reply instead."});
        const VarnelHeardQuestion& held = self->m_ports.heard().back();
        // A copy, because dropHeard takes the entry out of the list while the question and what
        // was heard are still in use. The reference `held` stays beside it for its address.
        const VarnelHeardQuestion newest = held;
        const Json args = arguments.value_or(Json::object());
        // The operation is built before the entry is dropped, so an exception thrown while the
        // arguments are read leaves the step waiting and the model can call again. The move itself
        // starts after the drop.
        VarnelMoveOperation move = varnelMove(newest.question.question, newest.heard, args);
        // Entries are compared by address and not by content, so an older entry with the same
        // question does not match.
        self->m_ports.dropHeard([&held](const VarnelHeardQuestion& entry) { return &entry == &held; });
        Future<VarnelNext> moving = move();
        VarnelNext next = co_await guarded(self.data(), moving);
        const std::optional<QString> said = args.is_object() ? varnelBlankToNull(textOfKey(args, "say")) : std::nullopt;
        // What the model says is attached to the step that the move leads to, so it can be added
        // once that step is known and not before.
        next = varnelWithSaid(std::move(next), said);
        co_return self->asCall(callId, std::move(next), conversation);
    };
    return DorvikLlmTool(
        wireName(VarnelTool::answerStep),
        "Settle a step the user wrote to instead of tapping, the way their words mean, as its result laid out: \"continue\" "
        "does what its main button does, \"back\" returns to an earlier step it named, \"again\" shows it again under "
        "your answer, and \"close\" does what closing it does.",
        [self, handle](const std::string& callId, const std::optional<Json>& arguments, const ToolPreviewCallback&,
                       const ConversationPtr& conversation) { return handle(self, callId, arguments, conversation); },
        std::move(options));
}

Future<VarnelSetupPtr> VarnelSetupFlow::setupToChange(std::vector<collection::Collection> named,
                                                     std::optional<ParkedSetup> parked)
{
    // With a parked step the set-up it already holds is edited in place, so earlier changes on
    // that step stay and new ones add to them. A new set-up is made from the named collections
    // just when nothing is parked.
    VarnelSetupPtr setup;
    if (parked) {
        setup = parked->second->setup;
    } else {
        Future<VarnelSetupPtr> making = newSetup(std::move(named));
        setup = co_await guarded(this, making);
    }
    // A change step keeps the baseline it was first shown against.
    if (!parked || !parked->second->isChange)
        setup->markBaseline();
    co_return setup;
}

// The shared path for settings that can be applied without waiting. keepUpToDateCall goes through
// the same stages by itself, because it has to await chat lookups between its changes. `apply` is
// taken by value and so stays alive in the coroutine's frame across the awaits below.
Future<ToolAnswer> VarnelSetupFlow::settingsCall(std::string callId, std::optional<Json> arguments,
                                                  ConversationPtr conversation, std::vector<VarnelSetupPart> parts,
                                                  std::function<void(VarnelSetup&, const collection::Collection&, const Json&)> apply)
{
    const std::vector<std::pair<collection::Collection, Json>> changes = settingChanges(arguments);
    // Refused before a set-up is looked up or made, so an empty call does not touch a parked step.
    if (changes.empty())
        throw ToolValidationException({kEmptyChanges});
    std::vector<collection::Collection> named;
    for (const auto& change : changes) {
        // Two items for one collection name it once here, but both are applied later in the order
        // sent. With {"photos": true} followed by {"photos": false} for the same collection, the
        // second one counts.
        if (!findUid(named, change.first.uid()))
            named.push_back(change.first);
    }
    const std::optional<ParkedSetup> parked = parkedSetup(named);
    Future<VarnelSetupPtr> making = setupToChange(named, parked);
    const VarnelSetupPtr setup = co_await guarded(this, making);
    // Has to be taken before the loop below: a parked set-up is edited in place, so afterwards its
    // earlier text could no longer be produced for showSetupChange.
    const QString before = varnelDescribeSetup(*setup, kAllParts);
    for (const auto& [collection, raw] : changes)
        apply(*setup, collection, raw);
    Future<VarnelNext> showing = showSetupChange(setup, parked, before, std::move(parts));
    VarnelNext next = co_await guarded(this, showing);
    co_return asCall(callId, varnelWithSaid(std::move(next), saidOf(arguments)), conversation);
}


Future<std::vector<std::pair<QString, QString>>> VarnelSetupFlow::chatsNamed(QStringList names)
{
    std::vector<std::pair<QString, QString>> found;
    for (const QString& name : names) {
        std::vector<QString> hits;
        // Without a search port the hits stay empty, so the name ends in the same error as one
        // that matches no chat.
        if (m_ports.setup.searchRooms) {
            Future<std::vector<QString>> searching = m_ports.setup.searchRooms(name);
            hits = co_await guarded(this, searching);
        }
        // One name without a match ends the whole call, so a list is not quietly shortened to the
        // chats that were found.
        if (hits.empty())
            throw ToolValidationException({("No chat matches \"" + name + "\". Find it with list_chats first.").toStdString()});
        // The first hit is the one used. Two names that lead to the same chat keep a single entry:
        // if "Family" and "family group" both find room r1 first, the list holds r1 once, under
        // "Family" until the real names are filled in below.
        if (std::none_of(found.begin(), found.end(), [&hits](const auto& chat) { return chat.first == hits.front(); }))
            found.emplace_back(hits.front(), name);
    }
    QSet<QString> ids;
    for (const auto& chat : found)
        ids.insert(chat.first);
    // Up to here each chat carries the words it was searched by. All the ids are looked up in one
    // request and the words replaced by the chats' names; an id that comes back without a name, or
    // a missing port, leaves the searched words in place.
    if (!ids.isEmpty() && m_ports.setup.roomNames) {
        Future<std::map<QString, QString>> naming = m_ports.setup.roomNames(ids);
        const std::map<QString, QString> shown = co_await guarded(this, naming);
        for (auto& chat : found) {
            if (const auto name = shown.find(chat.first); name != shown.end())
                chat.second = name->second;
        }
    }
    co_return found;
}

Future<ToolAnswer> VarnelSetupFlow::keepUpToDateCall(std::string callId, std::optional<Json> arguments,
                                                     ConversationPtr conversation)
{
    const Json args = arguments.value_or(Json::object());
    const std::optional<long long> everyHours = wholeOfKey(args, "every_hours");
    const std::vector<int> hours = cadenceHours();
    // Checked before the collections are looked up or a set-up is opened, which is what lets the
    // message say that nothing was changed. The value is refused instead of being rounded, so that
    // the model tells the user about the difference. If the choices were 1, 3 and 6, a request for
    // 5 would be answered with 6 as the nearest.
    if (everyHours && std::find(hours.begin(), hours.end(), *everyHours) == hours.end()) {
        const int nearest = varnelNearest(clampedInt(*everyHours), hours);
        throw ToolValidationException({("Every " + QString::number(*everyHours)
                                        + " hours is not a choice: new messages are checked every " + joinedNumbers(hours)
                                        + " hours. Nothing was changed. Send `every_hours` " + QString::number(nearest)
                                        + ", the nearest, and say in `say` that it is the closest there is.")
                                           .toStdString()});
    }
    const std::vector<std::pair<collection::Collection, Json>> changes = settingChanges(arguments);
    std::vector<collection::Collection> named;
    for (const auto& change : changes) {
        // Keeps each collection once for the set-up lookup; `changes` itself still holds repeated
        // items, and the loop below applies them in order.
        if (!findUid(named, change.first.uid()))
            named.push_back(change.first);
    }
    const std::optional<ParkedSetup> parked = parkedSetup(named);
    // `every_hours` without any changes names no collection, so it is accepted just when a parked
    // step supplies the set-up to change. Otherwise there would be nothing to show, and the call
    // is refused.
    if (changes.empty() && !(parked && everyHours))
        throw ToolValidationException({kEmptyChanges});

    // Collections the current agent does not watch yet: an added chat becomes their only one.
    const std::optional<extraction::ExtractionAgent> agent = m_ports.setup.agent ? m_ports.setup.agent() : std::nullopt;
    // Judged by the agent from the port and not by the set-up opened below, and used later to
    // decide how `add_chats` works. Without an agent, each named collection counts as unwatched.
    QSet<QString> unwatched;
    for (const collection::Collection& c : named) {
        if (!agent || !agent->watchFor(c.uid()))
            unwatched.insert(c.uid());
    }
    Future<VarnelSetupPtr> making = setupToChange(named, parked);
    const VarnelSetupPtr setup = co_await guarded(this, making);
    // As in settingsCall, the text comes before the first change, since the loop may edit a parked
    // set-up in place.
    const QString before = varnelDescribeSetup(*setup, kAllParts);

    for (const auto& [collection, raw] : changes) {
        const QString uid = collection.uid();
        const std::optional<QString> chats = textOfKey(raw, "chats");
        const QStringList chatNames = textsOfKey(raw, "chat_names");
        // These two words are the ones that need a list of names. The other words describe a whole
        // kind of chat and take none.
        const bool listed = chats && (*chats == QLatin1String("these_chats") || *chats == QLatin1String("all_except"));
        // Names sent with "groups", for instance, could mean that the user wants both, which one
        // rule cannot hold. Ignoring them would lose part of the request, so the message explains
        // the choices. Names without any `chats` end here as well.
        if (!chatNames.isEmpty() && !listed)
            throw ToolValidationException(
                {(collection.name()
                  + QStringLiteral(": `chat_names` only go with `chats` \"these_chats\" (read only them) or \"all_except\" "
                                   "(every chat but them). A collection reads one kind of chat or a list of chats: to read "
                                   "one-to-one chats and a group as well, use \"all\", or \"these_chats\" with every chat it "
                                   "should read."))
                     .toStdString()});
        if (listed) {
            // With no names, "these_chats" would read nothing and "all_except" would leave nothing
            // out, so neither is accepted without a list.
            if (chatNames.isEmpty())
                throw ToolValidationException({("\"" + *chats + "\" needs `chat_names`.").toStdString()});
            Future<std::vector<std::pair<QString, QString>>> finding = chatsNamed(chatNames);
            const std::vector<std::pair<QString, QString>> found = co_await guarded(this, finding);
            // `listed` has already limited the word to two values, so whatever is not "all_except"
            // is "these_chats".
            setup->setPicks(uid, found,
                            *chats == QLatin1String("all_except") ? ExtractionWatchRule::except : ExtractionWatchRule::selected);
        } else if (chats == QLatin1String("all")) {
            // An empty optional compares unequal to each of these words. A missing `chats`, or a
            // word that is none of them, therefore passes through the whole chain and the rule
            // stays as it was.
            setup->setRule(uid, ExtractionWatchRule::all);
        } else if (chats == QLatin1String("groups")) {
            setup->setRule(uid, ExtractionWatchRule::groups);
        } else if (chats == QLatin1String("one_to_one")) {
            setup->setRule(uid, ExtractionWatchRule::individuals);
        }
        const QStringList added = textsOfKey(raw, "add_chats");
        if (!added.isEmpty()) {
            Future<std::vector<std::pair<QString, QString>>> finding = chatsNamed(added);
            const std::vector<std::pair<QString, QString>> found = co_await guarded(this, finding);
            // A collection that is already watched, or that the set-up holds in `fresh`, gets the
            // chats added to what it reads. For the others there is no list of the user's to
            // extend, so the named chats become the picks themselves: adding one chat gives a rule
            // of `selected` with that one chat.
            if (!unwatched.contains(uid) || setup->fresh.contains(uid))
                setup->addChats(uid, found);
            else
                setup->setPicks(uid, found, ExtractionWatchRule::selected);
        }
        // Just a real boolean counts. A missing key or the string "true" leaves the setting as it
        // was, so the model can send the keys it wants changed and no more.
        if (raw.contains("keep_up_to_date") && raw["keep_up_to_date"].is_boolean())
            setup->setKeep(uid, raw["keep_up_to_date"].get<bool>());
        // A count between the choices is brought to one of them without an error, unlike
        // `every_hours`, which is refused. Since 0 is in the list, a first read without past
        // messages can be asked for too.
        if (const std::optional<long long> back = wholeOfKey(raw, "how_far_back"))
            setup->setCatchUp(uid, varnelNearest(clampedInt(*back), firstReadChoices()));
        if (raw.contains("approve_automatically") && raw["approve_automatically"].is_boolean())
            setup->setAutoAccept(uid, raw["approve_automatically"].get<bool>());
    }
    // Set once after the loop, because the cadence holds for the whole agent and not for one
    // collection. The check at the top has limited the value to the listed hours, so the
    // multiplication cannot overflow: 3 becomes 180 minutes.
    if (everyHours)
        setup->setCadence(extraction::cadenceFromMinutes(*everyHours * 60));

    // The parts named here are the ones this tool can change, while `before` was written with all
    // parts.
    Future<VarnelNext> showing = showSetupChange(setup, parked, before, {VarnelSetupPart::chats, VarnelSetupPart::keeping});
    VarnelNext next = co_await guarded(this, showing);
    co_return asCall(callId, varnelWithSaid(std::move(next), saidOf(arguments)), conversation);
}

DorvikLlmTool VarnelSetupFlow::setKeepUpToDateTool()
{
    using utils::JsonParameterType;
    using utils::JsonSchema;
    // Fields made with this helper are optional. The handler reads a missing one as "leave this
    // setting alone".
    const auto described = [](JsonParameterType type, std::string description) {
        return JsonSchema(type, JsonSchema::Fields().withDescription(std::move(description)));
    };
    const auto names = [](std::string description) {
        return JsonSchema::array(JsonSchema(JsonParameterType::String),
                                 JsonSchema::ArrayFields().withDescription(std::move(description)));
    };
    // `collection` is the one required key of an item. The others are tested for presence and type
    // in keepUpToDateCall, so a new key needs both an entry here and a branch in its loop.
    const JsonSchema change(
        JsonParameterType::Object,
        JsonSchema::Fields().withProperties({
            {"collection", JsonSchema(JsonParameterType::String,
                                      JsonSchema::Fields().withDescription("The exact name of an existing collection.").withRequired())},
            {"keep_up_to_date", described(JsonParameterType::Boolean,
                                          "Optional. Check new messages for it automatically and add what fits, on the "
                                          "schedule set by `every_hours`.")},
            {"chats", JsonSchema(JsonParameterType::String,
                                 JsonSchema::Fields()
                                     .withDescription("Optional. Which chats it reads. \"these_chats\": only `chat_names`; "
                                                      "\"all_except\": every chat but `chat_names`.")
                                     .withEnum({"all", "groups", "one_to_one", "these_chats", "all_except"}))},
            {"chat_names", names("For \"these_chats\" and \"all_except\": the chat names.")},
            {"add_chats", names("Optional. Chats to add to the ones it reads, by name. The chats it already reads stay: use "
                                "this, never `chats`, when the user wants one more chat read.")},
            {"how_far_back", described(JsonParameterType::Integer,
                                       ("Optional. Messages per chat to read the first time a chat is read: one of "
                                        + joinedNumbers(firstReadChoices()) + ".")
                                           .toStdString())},
            {"approve_automatically", described(JsonParameterType::Boolean,
                                                "Optional. New records go in without the user checking them. Only when "
                                                "they asked for it.")},
        }));
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"changes", JsonSchema::array(change, JsonSchema::ArrayFields().withRequired())},
        {"every_hours", described(JsonParameterType::Integer,
                                  ("Optional. How often new messages are checked, for every collection: every "
                                   + joinedNumbers(cadenceHours()) + " hours.")
                                      .toStdString())},
        {"say", described(JsonParameterType::String, kSayDescription)},
    };
    // The tool holds the flow weakly, so a tool that is kept longer than the flow neither keeps it
    // alive nor points to freed memory.
    QPointer<VarnelSetupFlow> self(this);
    return DorvikLlmTool(
        wireName(VarnelTool::setKeepUpToDate),
        "Change how collections are filled from the user's chats: which chats, how far back a chat is read the first "
        "time, whether new messages are organised automatically, how often, and whether new records go in without being "
        "checked. These are the user's own settings for their own chats. `add_chats` adds chats to the ones a collection "
        "reads and never replaces them; set `keep_up_to_date` true with it when <workspace> shows the collection is not "
        "kept updated yet. List only the collections the user named, with only what they asked for, and set "
        "`approve_automatically` only when they asked for it in their own words. The user sees the change and applies "
        "it; when they wrote it to a setup step, that step shows again with it. It ends your turn.",
        [self](const std::string& callId, const std::optional<Json>& arguments, const ToolPreviewCallback&,
               const ConversationPtr& conversation) -> Future<ToolAnswer> {
            // A call can arrive after the flow is destroyed, and without this test it would go
            // through a null pointer. The lambda is not a coroutine, so the answer has to be
            // wrapped in a future that is already done.
            if (!self)
                return Future<ToolAnswer>::ready(ToolAnswer{"The assistant is gone.", {}});
            // The call takes its parameters by value, so the references this lambda was given need
            // not outlive the first suspension.
            return self->keepUpToDateCall(callId, arguments, conversation);
        },
        std::move(options));
}

DorvikLlmTool VarnelSetupFlow::setFileReadingTool()
{
    using utils::JsonParameterType;
    using utils::JsonSchema;
    const auto flag = [](std::string description) {
        return JsonSchema(JsonParameterType::Boolean, JsonSchema::Fields().withDescription(std::move(description)));
    };
    // The three flags are independent and optional. Each key has to match a `take` line in `apply`
    // below, or the model could send a flag that has no effect.
    const JsonSchema change(
        JsonParameterType::Object,
        JsonSchema::Fields().withProperties({
            {"collection", JsonSchema(JsonParameterType::String,
                                      JsonSchema::Fields().withDescription("The exact name of an existing collection.").withRequired())},
            {"photos", flag("Optional. Look inside photos.")},
            {"voice_notes", flag("Optional. Listen to voice notes.")},
            {"documents", flag("Optional. Read documents.")},
        }));
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"changes", JsonSchema::array(change, JsonSchema::ArrayFields().withRequired())},
        {"say", JsonSchema(JsonParameterType::String, JsonSchema::Fields().withDescription(kSayDescription))},
    };
    QPointer<VarnelSetupFlow> self(this);
    auto apply = [](VarnelSetup& setup, const collection::Collection& collection, const Json& raw) {
        const auto held = setup.media.find(collection.uid());
        // The policy already in the set-up comes first, so on a parked step the flags changed
        // earlier are kept. The collection's own policy is the starting point for the first
        // change.
        collection::MediaPolicy policy = held != setup.media.end() ? held->second : collection.media();
        // Writes to the flag just when the key holds a boolean. Starting from photos on and the
        // rest off, {"documents": true} ends with photos and documents on and voice notes off.
        const auto take = [&raw](const char* key, bool& flag) {
            if (raw.contains(key) && raw[key].is_boolean())
                flag = raw[key].get<bool>();
        };
        // The keys are the words the model uses and the fields are those of the policy:
        // "voice_notes" sets audio and "documents" sets pdf.
        take("photos", policy.image);
        take("voice_notes", policy.audio);
        take("documents", policy.pdf);
        // The whole policy is written back even when no flag was sent, so the set-up is given an
        // explicit policy for each collection named in the call.
        setup.setMedia(collection.uid(), policy);
    };
    return DorvikLlmTool(
        wireName(VarnelTool::setFileReading),
        "Change which files collections look inside to fill in details: photos, voice notes and documents (PDFs). Files "
        "go on the record's file column either way: this only says whether what is inside them is read. List only the "
        "collections the user named, with only what they asked for. The user sees the change and applies it; when they "
        "wrote it to a setup step, that step shows again with it. It ends your turn.",
        [self, apply](const std::string& callId, const std::optional<Json>& arguments, const ToolPreviewCallback&,
                      const ConversationPtr& conversation) -> Future<ToolAnswer> {
            if (!self)
                return Future<ToolAnswer>::ready(ToolAnswer{"The assistant is gone.", {}});
            // `apply` captures nothing and is copied into the call, so it does not depend on this
            // closure while the call is suspended. The single part passed on is the one this tool
            // can change.
            return self->settingsCall(callId, arguments, conversation, {VarnelSetupPart::reading}, apply);
        },
        std::move(options));
}

DorvikLlmTool VarnelSetupFlow::checkSetupTool(VarnelSetupDesignPtr design)
{
    // The research is looked up at each call and not when the tool is made, so research that the
    // design gets later is still found. A null design and a design without research both give
    // null, which the handler answers with a sentence instead of an error.
    return checkSetupTool(std::function<const VarnelSetupResearch*()>(
        [design]() -> const VarnelSetupResearch* { return design ? design->research() : nullptr; }));
}

DorvikLlmTool VarnelSetupFlow::checkSetupTool(std::function<const VarnelSetupResearch*()> research)
{
    using utils::JsonParameterType;
    using utils::JsonSchema;
    auto text = [](std::string description, bool required = false) {
        return JsonSchema(JsonParameterType::String,
                          JsonSchema::Fields().withDescription(std::move(description)).withRequired(required));
    };
    auto texts = [](std::string description, bool required = false) {
        return JsonSchema::array(JsonSchema(JsonParameterType::String),
                                 JsonSchema::ArrayFields().withDescription(std::move(description)).withRequired(required));
    };
    // These are the counts of past messages without the 0 that firstReadChoices adds, so the
    // description offers no "none" here.
    QStringList choices;
    for (int choice : kVarnelFirstPassCatchUps)
        choices << QString::number(choice);
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"collection", text("The collection's name.", true)},
        {"seen_in", texts("The handles of the chats where you saw this kind.", true)},
        {"chats", JsonSchema(JsonParameterType::String, JsonSchema::Fields()
                                                            .withDescription("As in the plan's setup.")
                                                            .withRequired()
                                                            .withEnum({"all", "all_except", "one_to_one", "groups", "picked"}))},
        {"picked_chats", texts("For \"picked\".")},
        {"excluded_chats", texts("For \"all_except\".")},
        {"look_inside", JsonSchema::array(JsonSchema(JsonParameterType::String,
                                                     JsonSchema::Fields().withEnum({"photos", "voice_notes", "documents"})),
                                          JsonSchema::ArrayFields().withDescription("As in the plan's setup."))},
        {"read_for", texts("As in the plan's setup.")},
        {"how_far_back", JsonSchema(JsonParameterType::Integer,
                                    JsonSchema::Fields().withDescription(
                                        ("As in the plan: " + choices.join(QStringLiteral(", ")) + ".").toStdString()))},
    };
    return DorvikLlmTool(
        "check_setup",
        "Before proposing, see what a collection's setup would cover: the chats it reads now and later, how many of those "
        "you and your readers have read, whether the chats you saw this kind in are among them, for \"picked\" how many "
        "chats had messages in the last month and how many of those it reads, and how many files reading inside would "
        "open in the first read. Facts only; what to do with them is your call.",
        [researchOf = std::move(research)](const std::string&, const std::optional<Json>& arguments,
                                           const ToolPreviewCallback&, const ConversationPtr&) -> Future<ToolAnswer> {
            const Json args = arguments.value_or(Json::object());
            // Asked for before the arguments are checked, since the handles can be resolved by the
            // research alone.
            const VarnelSetupResearch* research = researchOf();
            if (!research)
                return Future<ToolAnswer>::ready(ToolAnswer{"The chats cannot be checked in this conversation.", {}});
            // The schema requires `chats`, but the handler does not rely on it: a missing value or
            // one that is not a string is taken as "all".
            const QString chats = textOfKey(args, "chats").value_or(QStringLiteral("all"));
            QString name = textOfKey(args, "collection").value_or(QString());
            // The name is passed on to the report, so a blank one gets neutral words instead of
            // leaving a gap.
            if (name.isEmpty())
                name = QStringLiteral("This collection");
            // Unlike textsOfKey, this keeps items that are not strings, written as JSON text. A
            // handle sent as the number 7 becomes "7" and can be reported as unknown, where
            // dropping it would hide the mistake.
            auto handles = [&args](const char* key) {
                QStringList out;
                if (args.contains(key) && args[key].is_array()) {
                    for (const Json& item : args[key])
                        out << (item.is_string() ? QString::fromStdString(item.get<std::string>())
                                                 : QString::fromStdString(item.dump()));
                }
                return out;
            };
            std::vector<std::string> problems;
            // Unknown handles are noted instead of failing at once, so mistakes in the chat list
            // and in `seen_in` come back in one answer and the model can correct both together.
            auto resolve = [&](const char* key) {
                const auto [ids, unknown] = research->roomsOf(handles(key));
                if (!unknown.isEmpty())
                    problems.push_back("`" + std::string(key) + "` holds " + unknown.join(QStringLiteral(", ")).toStdString()
                                       + ", which are not chat handles you were given.");
                return ids;
            };
            // The value of `chats` picks the list: the excluded chats for "all_except", the picked
            // ones for any other value. The list that is not picked is not read, so wrong handles
            // in it are not reported.
            const QStringList rooms = resolve(chats == QLatin1String("all_except") ? "excluded_chats" : "picked_chats");
            const QStringList seenIn = resolve("seen_in");
            // The handler is a plain function that returns a future, so the error is delivered
            // through a failed future and reaches the caller in the same way as one from a
            // coroutine.
            if (!problems.empty())
                return Future<ToolAnswer>::failed(std::make_exception_ptr(ToolValidationException(problems)));
            const QStringList look = handles("look_inside");
            // Stays at 100 when the key is missing or is not an integer. A number written as 200.0
            // does not count here, though wholeOfKey would accept it.
            int howFarBack = 100;
            // Limited to the same range as in clampedInt before narrowing, so 5000000000 becomes
            // 1000000 and not an unrelated int.
            if (args.contains("how_far_back") && args["how_far_back"].is_number_integer())
                howFarBack = static_cast<int>(std::clamp<long long>(args["how_far_back"].get<long long>(), -1000000, 1000000));
            const int catchUp = varnelNearestCatchUp(howFarBack);
            // `rooms` holds picked or excluded chats depending on `chats`, so the two have to be
            // passed together for the list to have a meaning.
            Future<QString> reporting = research->setupReport(chats, catchUp, rooms, look, name, handles("read_for"), seenIn);
            // The future is moved into reportAnswer, which waits for the text and wraps it as the
            // tool's answer; `reporting` must not be used after this.
            return varnel_setup_tools_local::reportAnswer(std::move(reporting));
        },
        std::move(options));
}

} // namespace pellum::dorvik::varnel
