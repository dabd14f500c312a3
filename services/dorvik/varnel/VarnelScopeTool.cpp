// The pick_chats tool: which chats to read and from when, asked on the two cards of the
// chat scope question before the model calls read_chats.
#include "services/dorvik/varnel/VarnelChatScopeCards.h"
#include "services/dorvik/varnel/VarnelController.h"

#include "core/utils/JsonSchema.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>

namespace pellum::dorvik::varnel {

namespace varnel_scope_tool {

constexpr const char* kDescription =
    "Ask the user which chats to read into collections and from when, before read_chats, when they have not said. "
    "The card shows how many messages a choice would read; the answer gives the read_chats arguments to use. Set "
    "`chats` when the chats are already settled (\"all\", the \"open\" chat, the \"attached\" chats or the "
    "\"named\" ones in `chat_names`): then only the from-when card shows. Suggest what fits with `suggested_chats`, "
    "`suggested_from` and, for \"since\", `suggested_since`; `note` is one short sentence shown on the card.";

std::string text(const Json& arguments, const char* key)
{
    const auto found = arguments.find(key);
    return found != arguments.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::vector<std::string> texts(const Json& arguments, const char* key)
{
    std::vector<std::string> out;
    const auto found = arguments.find(key);
    if (found == arguments.end() || !found->is_array())
        return out;
    for (const Json& item : *found)
        if (item.is_string())
            out.push_back(item.get<std::string>());
    return out;
}

QString folded(const QString& name)
{
    return name.trimmed().toLower();
}

std::optional<VarnelChatSelect> suggestedChats(const std::string& value)
{
    if (value == "all")
        return VarnelChatSelect::all;
    if (value == "groups")
        return VarnelChatSelect::groups;
    if (value == "one_to_one")
        return VarnelChatSelect::individuals;
    return std::nullopt;
}

//! The day of `suggested_since`; ToolValidationException for one that is not a past day.
std::optional<QDate> suggestedDay(const std::string& value, const QDate& today)
{
    if (value.empty())
        return std::nullopt;
    static const QRegularExpression dayPattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString written = QString::fromStdString(value).trimmed();
    const QDate day = QDate::fromString(written, Qt::ISODate);
    if (!dayPattern.match(written).hasMatch() || !day.isValid())
        throw ToolValidationException({"`from` must be a day written YYYY-MM-DD, such as "
                                       + today.toString(Qt::ISODate).toStdString() + ". Leave it out to read what is new."});
    if (day > today)
        throw ToolValidationException(
            {"`from` is in the future. Give a day that has passed, or leave it out to read what is new."});
    return day;
}

VarnelPickedRoom pickedOf(const chat::ChatRoom& room)
{
    return {room.id(), room.displayName()};
}

} // namespace varnel_scope_tool

namespace vst = varnel_scope_tool;

DorvikLlmTool VarnelController::pickChatsTool()
{
    using utils::JsonSchema;
    using Type = utils::JsonParameterType;
    using Fields = JsonSchema::Fields;
    const JsonSchema text(Type::String);
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"collections", JsonSchema::array(text, JsonSchema::ArrayFields()
                                                    .withDescription("The collections the chats would be read into, by name.")
                                                    .withRequired())},
        {"chats", JsonSchema(Type::String, Fields()
                                               .withDescription("\"ask\" (the default) shows the which-chats card first; "
                                                                "the others settle the chats.")
                                               .withEnum({"ask", "all", "open", "attached", "named"}))},
        {"chat_names", JsonSchema::array(text, JsonSchema::ArrayFields().withDescription("The chats' names, for \"named\"."))},
        {"suggested_chats",
         JsonSchema(Type::String, Fields().withDescription("The kind of chats to recommend on the which-chats card.")
                                      .withEnum({"all", "groups", "one_to_one"}))},
        {"suggested_from", JsonSchema(Type::String, Fields()
                                                        .withDescription("From when to recommend.")
                                                        .withEnum({"only_new", "last_7_days", "last_30_days", "since"}))},
        {"suggested_since", JsonSchema(Type::String, Fields().withDescription("For \"since\": the day, YYYY-MM-DD."))},
        {"note", JsonSchema(Type::String, Fields().withDescription("One short sentence shown under the card's title."))},
    };
    QPointer<VarnelController> self(this);
    return DorvikLlmTool(
        wireName(VarnelTool::pickChats), vst::kDescription,
        [self](const std::string& id, const std::optional<Json>& arguments, const ToolPreviewCallback&,
               const ConversationPtr& on) {
            // The work waits on the chat list, so it keeps its own copies rather than this
            // handler's captures.
            return [](QPointer<VarnelController> self, std::string callId, Json arguments,
                      ConversationPtr conversation) -> Future<ToolAnswer> {
                if (!self)
                    co_return ToolAnswer{"The assistant is gone.", {}};

                // The collections, by name as read_chats takes them.
                VarnelScopeCardInputs inputs;
                std::vector<std::string> unknown;
                const std::vector<collection::Collection> all =
                    self->m_ports.collections.types ? self->m_ports.collections.types() : std::vector<collection::Collection>{};
                for (const std::string& requested : vst::texts(arguments, "collections")) {
                    const QString name = QString::fromStdString(requested);
                    const auto found = std::find_if(all.begin(), all.end(), [&](const collection::Collection& c) {
                        return vst::folded(c.name()) == vst::folded(name);
                    });
                    if (found == all.end())
                        unknown.push_back("`" + requested + "` is not a collection.");
                    else if (!inputs.collectionUids.contains(found->uid())) {
                        inputs.collectionNames << found->name();
                        inputs.collectionUids << found->uid();
                    }
                }
                if (!unknown.empty())
                    throw ToolValidationException(std::move(unknown));

                const QDate today = self->localNow().date();
                const std::optional<QDate> day = vst::suggestedDay(vst::text(arguments, "suggested_since"), today);
                std::optional<VarnelSpan> span = varnelSpanFromValue(QString::fromStdString(vst::text(arguments, "suggested_from")));
                if (span == VarnelSpan::since && !day)
                    span = std::nullopt;

                // Chats that are settled already.
                const std::string chats = vst::text(arguments, "chats");
                std::optional<VarnelChatScopeSelection> settled;
                if (chats == "all") {
                    settled = VarnelChatScopeSelection{};
                } else if (chats == "open") {
                    const std::optional<chat::ChatRoom>& open = self->m_pageContext->state().openRoom;
                    if (!open)
                        throw ToolValidationException({"No chat is open beside the assistant. Use \"ask\" or name the chats."});
                    settled = VarnelChatScopeSelection{VarnelChatSelect::selected, {vst::pickedOf(*open)}, {}, {}};
                } else if (chats == "attached") {
                    if (self->m_reactions->contextRooms().empty())
                        throw ToolValidationException({"No chats are attached to the conversation. Use \"ask\" or name the chats."});
                    settled = VarnelChatScopeSelection{VarnelChatSelect::selected, {}, {}, {}};
                    for (const chat::ChatRoom& room : self->m_reactions->contextRooms())
                        settled->rooms.push_back(vst::pickedOf(room));
                } else if (chats == "named") {
                    std::vector<chat::ChatRoom> visible;
                    if (self->m_ports.visibleChats) {
                        Future<std::vector<chat::ChatRoom>> listing = self->m_ports.visibleChats();
                        visible = co_await listing;
                        if (!self)
                            co_return ToolAnswer{"The assistant is gone.", {}};
                    }
                    settled = VarnelChatScopeSelection{VarnelChatSelect::selected, {}, {}, {}};
                    std::vector<std::string> missing;
                    for (const std::string& wanted : vst::texts(arguments, "chat_names")) {
                        const QString name = QString::fromStdString(wanted);
                        const auto found = std::find_if(visible.begin(), visible.end(), [&](const chat::ChatRoom& room) {
                            return vst::folded(room.displayName()) == vst::folded(name);
                        });
                        if (found == visible.end())
                            missing.push_back("No chat this user can see is named `" + wanted + "`.");
                        else if (std::none_of(settled->rooms.begin(), settled->rooms.end(),
                                              [&](const VarnelPickedRoom& r) { return r.id == found->id(); }))
                            settled->rooms.push_back(vst::pickedOf(*found));
                    }
                    if (!missing.empty())
                        throw ToolValidationException(std::move(missing));
                    if (settled->rooms.empty())
                        throw ToolValidationException({"`chat_names` is empty. Name the chats, or use \"ask\"."});
                }

                inputs.texts.text = [self](const QString& key) { return self ? self->textOf(key.toLatin1().constData()) : key; };
                inputs.texts.plural = [self](const QString& key, qint64 count) {
                    return self ? self->pluralOf(key.toLatin1().constData(), count) : key;
                };
                inputs.reads = self->m_ports.scope;
                if (!inputs.reads.now)
                    inputs.reads.now = [self] { return self ? self->localNow() : QDateTime::currentDateTime(); };
                const std::optional<QString> note =
                    vst::text(arguments, "note").empty() ? std::nullopt
                                                         : std::optional<QString>(QString::fromStdString(vst::text(arguments, "note")));
                // The from-when card of a selection: the suggestion is what it opens with.
                const auto fromWhen = [inputs, note, span, day](VarnelChatScopeSelection selection, VarnelScopeProgress progress) {
                    selection.span = span;
                    selection.since = day;
                    VarnelScopeReads reads = inputs.reads;
                    QStringList uids = inputs.collectionUids;
                    auto ask = std::make_shared<VarnelScopeAsk>(
                        note, [reads, uids](VarnelChatScopeSelection s) { return varnelScopeSize(reads, std::move(s), uids); },
                        std::move(selection));
                    return varnelScopeQuestion(inputs, std::move(ask), std::move(progress));
                };
                VarnelQuestionPtr question;
                if (settled) {
                    question = fromWhen(*settled, std::nullopt);
                } else {
                    const std::vector<QString> steps{self->textOf("varnel.chat_scope.step_chats"),
                                                     self->textOf("varnel.chat_scope.step_from")};
                    question = varnelScopeChatsQuestion(
                        inputs, [fromWhen, steps](VarnelChatScopeSelection s) { return fromWhen(std::move(s), std::make_pair(1, steps)); },
                        std::make_pair(0, steps), vst::suggestedChats(vst::text(arguments, "suggested_chats")));
                }
                co_return ToolAnswer{self->ask(callId, std::move(question), conversation), {}};
            }(self, id, arguments.value_or(Json::object()), on);
        },
        std::move(options));
}

} // namespace pellum::dorvik::varnel
