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

std::optional<QString> textOfKey(const Json& object, const char* key)
{
    if (!object.contains(key) || !object[key].is_string())
        return std::nullopt;
    return QString::fromStdString(object[key].get<std::string>()).trimmed();
}

} // namespace varnel_setup_tools_local

using namespace varnel_setup_tools_local;

collection::Collection VarnelSetupFlow::collectionNamed(const QString& name) const
{
    return varnelCollectionNamed(name, m_ports.collections ? m_ports.collections() : std::vector<collection::Collection>{},
                                 m_ports.collectionNamesLine());
}

std::vector<std::pair<collection::Collection, Json>> VarnelSetupFlow::settingChanges(const std::optional<Json>& arguments) const
{
    std::vector<std::pair<collection::Collection, Json>> out;
    if (!arguments || !arguments->is_object() || !arguments->contains("changes") || !(*arguments)["changes"].is_array())
        return out;
    for (const Json& item : (*arguments)["changes"]) {
        if (!item.is_object())
            continue;
        out.emplace_back(collectionNamed(textOfKey(item, "collection").value_or(QString())), item);
    }
    return out;
}

ToolAnswer VarnelSetupFlow::asCall(const std::string& callId, VarnelNext next, const ConversationPtr& conversation)
{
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
    auto handle = [](QPointer<VarnelSetupFlow> self, std::string callId, std::optional<Json> arguments,
                     ConversationPtr conversation) -> Future<ToolAnswer> {
        if (!self || self->m_ports.heard().empty())
            throw ToolValidationException({"No step is waiting on what the user wrote. Answer them in your reply instead."});
        const VarnelHeardQuestion& held = self->m_ports.heard().back();
        const VarnelHeardQuestion newest = held;
        const Json args = arguments.value_or(Json::object());
        VarnelMoveOperation move = varnelMove(newest.question.question, newest.heard, args);
        self->m_ports.dropHeard([&held](const VarnelHeardQuestion& entry) { return &entry == &held; });
        Future<VarnelNext> moving = move();
        VarnelNext next = co_await guarded(self.data(), moving);
        const std::optional<QString> said = args.is_object() ? varnelBlankToNull(textOfKey(args, "say")) : std::nullopt;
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

Future<ToolAnswer> VarnelSetupFlow::settingsCall(std::string callId, std::optional<Json> arguments,
                                                  ConversationPtr conversation, std::vector<VarnelSetupPart> parts,
                                                  std::function<void(VarnelSetup&, const collection::Collection&, const Json&)> apply)
{
    const std::vector<std::pair<collection::Collection, Json>> changes = settingChanges(arguments);
    if (changes.empty())
        throw ToolValidationException({"`changes` is empty: say what to change. To show a step the user wrote to again as "
                                       "it was, use answer_step \"again\"."});
    std::vector<collection::Collection> named;
    for (const auto& change : changes) {
        if (!findUid(named, change.first.uid()))
            named.push_back(change.first);
    }
    const std::optional<ParkedSetup> parked = parkedSetup(named);
    VarnelSetupPtr setup;
    if (parked) {
        setup = parked->second->setup;
    } else {
        Future<VarnelSetupPtr> making = newSetup(named);
        setup = co_await guarded(this, making);
    }
    if (!parked || !parked->second->isChange)
        setup->markBaseline();
    const QString before = varnelDescribeSetup(*setup, kAllParts);
    for (const auto& [collection, raw] : changes)
        apply(*setup, collection, raw);
    Future<VarnelNext> showing = showSetupChange(setup, parked, before, std::move(parts));
    VarnelNext next = co_await guarded(this, showing);
    co_return asCall(callId, std::move(next), conversation);
}

DorvikLlmTool VarnelSetupFlow::setKeepUpToDateTool()
{
    using utils::JsonParameterType;
    using utils::JsonSchema;
    const JsonSchema change(
        JsonParameterType::Object,
        JsonSchema::Fields().withProperties({
            {"collection", JsonSchema(JsonParameterType::String,
                                      JsonSchema::Fields().withDescription("The collection's exact name.").withRequired())},
            {"chats", JsonSchema(JsonParameterType::String,
                                 JsonSchema::Fields()
                                     .withDescription("Which chats it reads: every chat, group chats, one-to-one chats, "
                                                      "only the picked chats, or every chat but the excluded ones.")
                                     .withEnum({"all", "groups", "one_to_one", "picked", "all_except"}))},
            {"chat_ids", JsonSchema::array(JsonSchema(JsonParameterType::String),
                                           JsonSchema::ArrayFields().withDescription(
                                               "For \"picked\" and \"all_except\": the room ids of those chats."))},
            {"how_far_back", JsonSchema(JsonParameterType::Integer,
                                        JsonSchema::Fields().withDescription(
                                            "Messages per chat of the first read: 0 (new messages only), 50, 100, 500 "
                                            "or 1000."))},
            {"keep_up_to_date", JsonSchema(JsonParameterType::Boolean,
                                           JsonSchema::Fields().withDescription(
                                               "Whether new messages keep being checked for this collection."))},
            {"add_automatically", JsonSchema(JsonParameterType::Boolean,
                                             JsonSchema::Fields().withDescription(
                                                 "Whether its new records go in without the user checking them."))},
            {"every_hours", JsonSchema(JsonParameterType::Integer,
                                       JsonSchema::Fields().withDescription(
                                           "How often new messages are checked, for all collections: 1, 3, 6, 12 or 24 "
                                           "hours."))},
        }));
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"changes", JsonSchema::array(change, JsonSchema::ArrayFields()
                                                  .withDescription("One entry per collection; leave out what stays.")
                                                  .withRequired())}};
    QPointer<VarnelSetupFlow> self(this);
    auto apply = [](VarnelSetup& setup, const collection::Collection& collection, const Json& raw) {
        const QString uid = collection.uid();
        if (const std::optional<QString> chats = textOfKey(raw, "chats")) {
            QStringList ids;
            if (raw.contains("chat_ids") && raw["chat_ids"].is_array()) {
                for (const Json& id : raw["chat_ids"]) {
                    if (id.is_string())
                        ids << QString::fromStdString(id.get<std::string>());
                }
            }
            if ((*chats == QLatin1String("picked") || *chats == QLatin1String("all_except")) && !ids.isEmpty()) {
                std::vector<std::pair<QString, QString>> picks;
                for (const QString& id : ids)
                    picks.emplace_back(id, setup.nameOfRoom(id));
                setup.setPicks(uid, picks,
                               *chats == QLatin1String("picked") ? ExtractionWatchRule::selected : ExtractionWatchRule::except);
            } else if (*chats == QLatin1String("all")) {
                setup.setRule(uid, ExtractionWatchRule::all);
            } else if (*chats == QLatin1String("groups")) {
                setup.setRule(uid, ExtractionWatchRule::groups);
            } else if (*chats == QLatin1String("one_to_one")) {
                setup.setRule(uid, ExtractionWatchRule::individuals);
            }
        }
        if (raw.contains("how_far_back") && raw["how_far_back"].is_number_integer()) {
            const long long back = raw["how_far_back"].get<long long>();
            setup.setCatchUp(uid, back <= 0 ? 0 : varnelNearestCatchUp(static_cast<int>(std::min<long long>(back, 1000000))));
        }
        if (raw.contains("keep_up_to_date") && raw["keep_up_to_date"].is_boolean())
            setup.setKeep(uid, raw["keep_up_to_date"].get<bool>());
        if (raw.contains("add_automatically") && raw["add_automatically"].is_boolean())
            setup.setAutoAccept(uid, raw["add_automatically"].get<bool>());
        if (raw.contains("every_hours") && raw["every_hours"].is_number_integer()) {
            const long long hours = raw["every_hours"].get<long long>();
            for (extraction::ExtractionCadence cadence : extraction::kAllExtractionCadences) {
                if (extraction::cadenceMinutes(cadence) == hours * 60)
                    setup.setCadence(cadence);
            }
        }
    };
    return DorvikLlmTool(
        wireName(VarnelTool::setKeepUpToDate),
        "Change which chats collections read and how far back their first read goes, whether they are kept updated from "
        "new messages, whether their new records go in without checking, and how often new messages are checked. The "
        "user applies or discards the change on a card.",
        [self, apply](const std::string& callId, const std::optional<Json>& arguments, const ToolPreviewCallback&,
                      const ConversationPtr& conversation) -> Future<ToolAnswer> {
            if (!self)
                return Future<ToolAnswer>::ready(ToolAnswer{"The assistant is gone.", {}});
            // Checked before anything changes, so a refused call leaves a parked step as it was.
            if (arguments && arguments->contains("changes") && (*arguments)["changes"].is_array()) {
                for (const Json& change : (*arguments)["changes"]) {
                    if (!change.is_object() || !change.contains("every_hours"))
                        continue;
                    const Json& hours = change["every_hours"];
                    const bool known = hours.is_number_integer()
                        && std::any_of(extraction::kAllExtractionCadences.begin(), extraction::kAllExtractionCadences.end(),
                                       [&hours](extraction::ExtractionCadence cadence) {
                                           return extraction::cadenceMinutes(cadence) == hours.get<long long>() * 60;
                                       });
                    if (!known)
                        return Future<ToolAnswer>::failed(std::make_exception_ptr(ToolValidationException(
                            {"`every_hours` must be 1, 3, 6, 12 or 24; it was " + hours.dump() + "."})));
                }
            }
            return self->settingsCall(callId, arguments, conversation, {VarnelSetupPart::chats, VarnelSetupPart::keeping},
                                      apply);
        },
        std::move(options));
}

DorvikLlmTool VarnelSetupFlow::setFileReadingTool()
{
    using utils::JsonParameterType;
    using utils::JsonSchema;
    const JsonSchema change(
        JsonParameterType::Object,
        JsonSchema::Fields().withProperties({
            {"collection", JsonSchema(JsonParameterType::String,
                                      JsonSchema::Fields().withDescription("The collection's exact name.").withRequired())},
            {"look_inside",
             JsonSchema::array(JsonSchema(JsonParameterType::String,
                                          JsonSchema::Fields().withEnum({"photos", "voice_notes", "documents"})),
                               JsonSchema::ArrayFields()
                                   .withDescription("Every kind of file it reads inside from now on; empty for none. "
                                                    "Files go on the record's file column either way.")
                                   .withRequired())},
        }));
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"changes", JsonSchema::array(change, JsonSchema::ArrayFields().withDescription("One entry per collection.").withRequired())}};
    QPointer<VarnelSetupFlow> self(this);
    auto apply = [](VarnelSetup& setup, const collection::Collection& collection, const Json& raw) {
        if (!raw.contains("look_inside") || !raw["look_inside"].is_array())
            return;
        auto has = [&raw](const char* kind) {
            for (const Json& item : raw["look_inside"]) {
                if (item.is_string() && item.get<std::string>() == kind)
                    return true;
            }
            return false;
        };
        collection::MediaPolicy policy;
        policy.image = has("photos");
        policy.audio = has("voice_notes");
        policy.pdf = has("documents");
        setup.setMedia(collection.uid(), policy);
    };
    return DorvikLlmTool(
        wireName(VarnelTool::setFileReading),
        "Change which kinds of file collections look inside to fill their columns: photos, voice notes, documents. The "
        "user applies or discards the change on a card.",
        [self, apply](const std::string& callId, const std::optional<Json>& arguments, const ToolPreviewCallback&,
                      const ConversationPtr& conversation) -> Future<ToolAnswer> {
            if (!self)
                return Future<ToolAnswer>::ready(ToolAnswer{"The assistant is gone.", {}});
            return self->settingsCall(callId, arguments, conversation, {VarnelSetupPart::reading}, apply);
        },
        std::move(options));
}

DorvikLlmTool VarnelSetupFlow::checkSetupTool(VarnelSetupDesignPtr design)
{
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
            const VarnelSetupResearch* research = researchOf();
            if (!research)
                return Future<ToolAnswer>::ready(ToolAnswer{"The chats cannot be checked in this conversation.", {}});
            const QString chats = textOfKey(args, "chats").value_or(QStringLiteral("all"));
            QString name = textOfKey(args, "collection").value_or(QString());
            if (name.isEmpty())
                name = QStringLiteral("This collection");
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
            auto resolve = [&](const char* key) {
                const auto [ids, unknown] = research->roomsOf(handles(key));
                if (!unknown.isEmpty())
                    problems.push_back("`" + std::string(key) + "` holds " + unknown.join(QStringLiteral(", ")).toStdString()
                                       + ", which are not chat handles you were given.");
                return ids;
            };
            const QStringList rooms = resolve(chats == QLatin1String("all_except") ? "excluded_chats" : "picked_chats");
            const QStringList seenIn = resolve("seen_in");
            if (!problems.empty())
                return Future<ToolAnswer>::failed(std::make_exception_ptr(ToolValidationException(problems)));
            const QStringList lookList = handles("look_inside");
            const QSet<QString> look(lookList.begin(), lookList.end());
            int howFarBack = 100;
            if (args.contains("how_far_back") && args["how_far_back"].is_number_integer())
                howFarBack = static_cast<int>(std::clamp<long long>(args["how_far_back"].get<long long>(), -1000000, 1000000));
            const int catchUp = varnelNearestCatchUp(howFarBack);
            const QString report = research->setupReport(chats, catchUp, rooms, look, name, handles("read_for"), seenIn);
            return Future<ToolAnswer>::ready(ToolAnswer{report.toStdString(), {}});
        },
        std::move(options));
}

} // namespace pellum::dorvik::varnel
