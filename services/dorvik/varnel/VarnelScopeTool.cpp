// The pick_chats tool: which chats to read and from when, asked on the two cards of the
// chat scope question before the model calls read_chats.
#include "services/dorvik/varnel/VarnelChatScopeCards.h"
#include "services/dorvik/varnel/VarnelController.h"

#include "core/utils/JsonSchema.h"

#include <QtCore/QPointer>

namespace pellum::dorvik::varnel {

namespace varnel_scope_tool {

// Shown to the model as the tool's description. The choices it mentions are spelled out again in
// the schema and in the handler's comparisons, so a new choice has to be added in all three.
constexpr const char* kDescription =
    "Ask the user which chats to read and from when, as two short questions: which chats (all, groups, one-to-one or "
    "chats they pick), then from when (only what is new, the last 7 or 30 days, or since a date). When the chats are "
    "already settled (they attached chats, named them, or mean the open chat or all of them), pass that as `chats` and "
    "only from when is asked. Use it to organise again, and when it is unclear which chats or how far back and the "
    "answer changes what is read. Do not ask what they already said, or when the new messages in each collection's "
    "own chats is plainly what they want. Pass what you would choose as `suggested_*`: it is shown as recommended. The "
    "app counts the messages for them. It ends your turn, and their answer comes back as this call's result, with the "
    "read_chats arguments to use.";

// A missing key and a value that is not a text both give an empty string, which the handler treats
// as not given. An absent `chats` therefore leads to the same two questions as "ask".
std::string text(const Json& arguments, const char* key)
{
    const auto found = arguments.find(key);
    return found != arguments.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Keeps the texts of a list in their order and skips other entries: ["Orders", 3, "Stock"] gives
// "Orders" and "Stock". Blank entries stay in, so callers have to deal with them.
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

// Maps the model's words to the selection's own values; note that "one_to_one" becomes
// individuals. Any other word, or none, gives no suggestion.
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

VarnelPickedRoom pickedOf(const chat::ChatRoom& room)
{
    return {room.id(), room.displayName()};
}

} // namespace varnel_scope_tool

namespace vst = varnel_scope_tool;

// Builds the tool whose handler turns the model's arguments into one or two cards. It resolves the
// collections, the suggested start and any settled chats first, so a bad argument fails the call
// before the user is asked anything.
DorvikLlmTool VarnelController::pickChatsTool()
{
    using utils::JsonSchema;
    using Type = utils::JsonParameterType;
    using Fields = JsonSchema::Fields;
    const JsonSchema text(Type::String);
    DorvikLlmTool::Options options;
    // No parameter is marked as required, so the handler has a fallback or an error message for
    // each one that may be absent.
    options.parameters = DorvikLlmTool::Properties{
        {"collections",
         JsonSchema::array(text, JsonSchema::ArrayFields().withDescription("The collections it is for, by exact name."))},
        {"chats", JsonSchema(Type::String,
                             Fields()
                                 .withDescription("\"ask\" to ask which chats first. Otherwise the chats they already "
                                                  "settled, and only from when is asked: \"all\" of them, the \"open\" "
                                                  "chat, the \"attached\" chats, or \"named\" ones in `chat_names`.")
                                 .withEnum({"ask", "all", "open", "attached", "named"}))},
        {"chat_names", JsonSchema::array(text, JsonSchema::ArrayFields().withDescription("For \"named\": the chat names."))},
        {"suggested_chats", JsonSchema(Type::String, Fields()
                                                         .withDescription("For \"ask\": the chats you would choose.")
                                                         .withEnum({"all", "groups", "one_to_one"}))},
        {"suggested_from", JsonSchema(Type::String, Fields()
                                                        .withDescription("How far back you would choose.")
                                                        .withEnum({"only_new", "last_7_days", "last_30_days", "since"}))},
        {"suggested_since",
         JsonSchema(Type::String, Fields().withDescription("For \"since\": the day, written YYYY-MM-DD."))},
        {"note", JsonSchema(Type::String, Fields().withDescription("Optional. One short sentence shown under the question "
                                                                   "on why you suggest this."))},
    };
    // The tool can be called after the controller has been destroyed, and the controller can go
    // while a call is waiting. The QPointer turns null then, which is why it is tested at the
    // start and again after each co_await.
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

                // The collections, each found by its name as the model wrote it.
                VarnelScopeCardInputs inputs;
                // Without the port the list is empty, and each requested name is then looked up
                // against no collections.
                const std::vector<collection::Collection> all =
                    self->m_ports.collections.types ? self->m_ports.collections.types() : std::vector<collection::Collection>{};
                for (const std::string& requested : vst::texts(arguments, "collections")) {
                    const collection::Collection found =
                        varnelCollectionNamed(QString::fromStdString(requested), all, self->collectionNamesLine());
                    // Compared by uid, so a collection the model names twice is listed once. Names
                    // and uids are added together and stay in step.
                    if (!inputs.collectionUids.contains(found.uid())) {
                        inputs.collectionNames << found.name();
                        inputs.collectionUids << found.uid();
                    }
                }

                // Any value may turn out to be no span; the from-when card then opens without a
                // suggestion.
                std::optional<VarnelSpan> span = varnelSpanFromValue(QString::fromStdString(vst::text(arguments, "suggested_from")));
                std::optional<QDate> day;
                // "since" means something only together with a day. If the day is missing or
                // cannot be read, the span is dropped as well, so the card does not open on
                // "since" with no date behind it.
                if (span == VarnelSpan::since) {
                    const Json since = arguments.contains("suggested_since") ? arguments["suggested_since"] : Json();
                    if (const std::optional<QDateTime> from = varnelReadFrom(since, self->localNow()))
                        day = from->date();
                    else
                        span = std::nullopt;
                }

                // Chats that are settled already.
                const std::string chats = vst::text(arguments, "chats");
                // Empty means that the user still has to be asked which chats; a value means that
                // this is settled and only the from-when card is shown.
                std::optional<VarnelChatScopeSelection> settled;
                // A selection left at its defaults stands for all chats, so no ids are gathered
                // and no chat list is loaded.
                if (chats == "all") {
                    settled = VarnelChatScopeSelection{};
                } else if (chats == "open" || chats == "attached" || chats == "named") {
                    // The three ways of settling chats each fill this list of ids, and the shared
                    // steps below turn the ids into chats with names.
                    QStringList ids;
                    if (chats == "open") {
                        const std::optional<chat::ChatRoom>& open = self->m_pageContext->state().openRoom;
                        // Fails the call with a hint the model can act on, rather than showing a
                        // card about no chat.
                        if (!open)
                            throw ToolValidationException({"No chat is open. Use `chats` \"ask\" to ask which chats."});
                        ids << open->id();
                    } else if (chats == "attached") {
                        for (const QString& room : self->m_conv.composerRoomIds)
                            ids << room;
                        if (ids.isEmpty())
                            throw ToolValidationException({"No chats are attached. Use `chats` \"ask\" to ask which chats."});
                    } else {
                        const std::vector<std::string> names = vst::texts(arguments, "chat_names");
                        const VarnelReadPathPorts& read = self->m_ports.readPath;
                        // The names are searched one after another, and the first hit stands for
                        // the name. A blank name is skipped, and two names that lead to the same
                        // chat give one entry.
                        for (const std::string& wanted : names) {
                            const QString name = QString::fromStdString(wanted).trimmed();
                            if (name.isEmpty())
                                continue;
                            std::vector<QString> hits;
                            if (read.searchRooms) {
                                Future<std::vector<QString>> searching = read.searchRooms(name);
                                hits = co_await searching;
                                // Has to come right after the wait: `read` refers to ports inside
                                // the controller, and the next round of the loop uses it again.
                                if (!self)
                                    co_return ToolAnswer{"The assistant is gone.", {}};
                            }
                            // One name without a match fails the whole call, so the user is not
                            // shown a selection that lacks a chat they named. Without a search
                            // port each name ends here.
                            if (hits.empty())
                                throw ToolValidationException({"No chat matches \"" + name.toStdString()
                                                               + "\". Find it with list_chats first, or use `chats` \"ask\"."});
                            if (!ids.contains(hits.front()))
                                ids << hits.front();
                        }
                        // Reached when `chat_names` is missing, empty or holds nothing but blanks.
                        if (ids.isEmpty())
                            throw ToolValidationException({"\"named\" needs `chat_names`."});
                    }
                    // The chats by id, with their names; ids that no longer resolve are left out.
                    std::vector<chat::ChatRoom> visible;
                    // Loaded once for all the ids. Without this port the list stays empty, and
                    // only the open chat can still be resolved.
                    if (self->m_ports.visibleChats) {
                        Future<std::vector<chat::ChatRoom>> listing = self->m_ports.visibleChats();
                        visible = co_await listing;
                        if (!self)
                            co_return ToolAnswer{"The assistant is gone.", {}};
                    }
                    settled = VarnelChatScopeSelection{VarnelChatSelect::selected, {}, {}, {}};
                    for (const QString& id : ids) {
                        // Read again here instead of being kept from above, because the open chat
                        // may have changed while the calls above were waiting.
                        const std::optional<chat::ChatRoom>& open = self->m_pageContext->state().openRoom;
                        const auto found = std::find_if(visible.begin(), visible.end(),
                                                        [&](const chat::ChatRoom& room) { return room.id() == id; });
                        if (found != visible.end())
                            settled->rooms.push_back(vst::pickedOf(*found));
                        else if (open && open->id() == id)
                            settled->rooms.push_back(vst::pickedOf(*open));
                    }
                }

                // The cards use these after the handler has returned, so each one tests the
                // controller again and falls back to the bare key when it is gone.
                inputs.texts.text = [self](const QString& key) { return self ? self->textOf(key.toLatin1().constData()) : key; };
                inputs.texts.plural = [self](const QString& key, qint64 count) {
                    return self ? self->pluralOf(key.toLatin1().constData(), count) : key;
                };
                inputs.reads = self->m_ports.scope;
                // The scope reads bring their own clock if they have one. Otherwise the
                // controller's local time is used, or the system's once the controller is gone.
                if (!inputs.reads.now)
                    inputs.reads.now = [self] { return self ? self->localNow() : QDateTime::currentDateTime(); };
                const QString noteText = QString::fromStdString(vst::text(arguments, "note")).trimmed();
                const std::optional<QString> note = noteText.isEmpty() ? std::nullopt : std::optional<QString>(noteText);
                // The from-when card of a selection: the suggestion is what it opens with.
                const auto fromWhen = [inputs, note, span, day](VarnelChatScopeSelection selection, VarnelScopeProgress progress) {
                    // The suggestion overwrites whatever span and day the selection came with,
                    // whether it was settled above or comes from the first card.
                    selection.span = span;
                    selection.since = day;
                    VarnelScopeReads reads = inputs.reads;
                    QStringList uids = inputs.collectionUids;
                    // The ask holds the note, the selection and a function that works out the size
                    // of a selection. That function takes the selection as an argument, so it can
                    // be run again for a changed one.
                    auto ask = std::make_shared<VarnelScopeAsk>(
                        note, [reads, uids](VarnelChatScopeSelection s) { return varnelScopeSize(reads, std::move(s), uids); },
                        std::move(selection));
                    return varnelScopeQuestion(inputs, std::move(ask), std::move(progress));
                };
                VarnelQuestionPtr question;
                if (settled) {
                    // With the chats settled there is a single card, so it gets no step progress.
                    question = fromWhen(*settled, std::nullopt);
                } else {
                    // Both cards get the same two labels and differ in their index: 0 for the
                    // chats and 1 for from when.
                    const std::vector<QString> steps{self->textOf("varnel.chat_scope.step_chats"),
                                                     self->textOf("varnel.chat_scope.step_from")};
                    // The second card is not built here. The callback makes it from the chats the
                    // user chooses on the first one.
                    question = varnelScopeChatsQuestion(
                        inputs, [fromWhen, steps](VarnelChatScopeSelection s) { return fromWhen(std::move(s), std::make_pair(1, steps)); },
                        std::make_pair(0, steps), vst::suggestedChats(vst::text(arguments, "suggested_chats")));
                }
                // The controller needs no new test here, since nothing has been awaited since the
                // last one. The call's id goes along with the question, because the user's answer
                // comes back as the result of this call.
                co_return ToolAnswer{self->ask(callId, std::move(question), conversation), {}};
            }(self, id, arguments.value_or(Json::object()), on);
        },
        std::move(options));
}

} // namespace pellum::dorvik::varnel
