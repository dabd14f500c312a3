#include "services/dorvik/varnel/VarnelResearch.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelDesign_p.h"

#include "services/dorvik/varnel/VarnelDesignTexts.h"
#include "services/dorvik/varnel/models/VarnelFieldSpec.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace pellum::dorvik::varnel {


using utils::JsonParameterType;
using utils::JsonSchema;

static JsonSchema textParam(std::string description, bool required = true)
{
    return JsonSchema(JsonParameterType::String, JsonSchema::Fields().withDescription(std::move(description)).withRequired(required));
}

//! Above this many input tokens in its last model call a conversation is told to read less.
constexpr std::int64_t kManyInputTokens = 120000;

VarnelResearch::VarnelResearch(VarnelResearchPorts ports, std::set<QString> allowed)
    : m_ports(std::move(ports)), m_allowed(std::move(allowed))
{
}

void VarnelResearch::startTurn(const ConversationPtr& conversation, int steps, bool reader)
{
    m_turns[conversation.get()] = Turn{conversation->messages.size(), reader, steps};
    if (!reader) {
        m_did.clear();
        m_chatsReadThisTurn = 0;
    }
}

void VarnelResearch::endTurn(const ConversationPtr& conversation)
{
    m_turns.erase(conversation.get());
    m_calls.erase(conversation.get());
}

int VarnelResearch::stepsTaken(const ConversationPtr& conversation) const
{
    const auto turn = m_turns.find(conversation.get());
    const std::size_t from = turn == m_turns.end() ? 0 : turn->second.from;
    int taken = 0;
    for (std::size_t i = from; i < conversation->messages.size(); ++i) {
        if (conversation->messages[i] && conversation->messages[i]->role() == DorvikLlmMessageRole::assistant)
            ++taken;
    }
    return taken;
}

int VarnelResearch::stepsLeft(const ConversationPtr& conversation) const
{
    const auto turn = m_turns.find(conversation.get());
    if (turn == m_turns.end())
        return 0;
    return std::max(0, turn->second.steps - stepsTaken(conversation));
}

QString VarnelResearch::takeReads(const ConversationPtr& conversation)
{
    const auto calls = m_calls.find(conversation.get());
    if (calls == m_calls.end() || calls->second.empty()) {
        m_calls.erase(conversation.get());
        return QStringLiteral("Nothing yet.");
    }
    QStringList lines;
    for (const std::string& key : calls->second)
        lines << QString::fromStdString(key);
    m_calls.erase(calls);
    return lines.join(QLatin1Char('\n'));
}

void VarnelResearch::markBriefListed(const ConversationPtr& conversation)
{
    std::vector<std::string>& calls = m_calls[conversation.get()];
    const std::string key = callKey("list_chats", Json::object());
    if (std::find(calls.begin(), calls.end(), key) == calls.end())
        calls.push_back(key);
}

std::string VarnelResearch::callKey(const std::string& tool, const Json& arguments)
{
    if (tool == "list_chats") {
        const auto field = [&arguments](const char* name, const std::string& absent) {
            if (!arguments.is_object() || !arguments.contains(name) || arguments[name].is_null())
                return absent;
            const Json& value = arguments[name];
            return value.is_string() ? value.get<std::string>() : value.dump();
        };
        return "list_chats " + field("kind", "all") + "|" + field("query", "") + "|" + field("page", "1");
    }
    return tool + " " + arguments.dump();
}

Future<ToolAnswer> VarnelResearch::budgeted(std::string tool, Json arguments, ConversationPtr conversation,
                                            std::function<Future<ToolAnswer>()> body)
{
    const auto turn = m_turns.find(conversation.get());
    const bool reader = turn != m_turns.end() && turn->second.reader;
    const int steps = turn == m_turns.end() ? 0 : turn->second.steps;
    const int taken = stepsTaken(conversation);
    if (taken >= steps) {
        co_return ToolAnswer{reader ? "That was your last step for reading. Write your report now from what you read."
                                    : "That was your last step for reading. Show what you have now: present_understanding, "
                                      "or propose_plan when the user already agreed to what you understood.",
                             {}};
    }
    const std::string key = callKey(tool, arguments);
    {
        const std::vector<std::string>& made = m_calls[conversation.get()];
        if (std::find(made.begin(), made.end(), key) != made.end())
            co_return ToolAnswer{"You already made this call. Use what it returned then.", {}};
    }
    // A failing body records nothing: its failure is the call's result.
    Future<ToolAnswer> running = body();
    ToolAnswer answer = co_await running;
    m_calls[conversation.get()].push_back(key);
    ++m_callsAnswered;

    const int remaining = steps - taken - 1;
    std::string note;
    if (remaining <= 0)
        note = std::string("That was your last step for reading. ") + (reader ? "Write your report" : "Show what you have")
               + " next.";
    else if (remaining <= 2)
        note = std::to_string(remaining) + " more " + (remaining == 1 ? "step" : "steps") + " for reading, then "
               + (reader ? "write your report" : "show what you have") + ".";
    else if (conversation->lastInputTokens > kManyInputTokens)
        note = "You have read a lot. Read only what you still need.";
    if (!note.empty())
        answer.text += "\n(" + note + ")";
    co_return answer;
}


std::vector<VarnelResearchRoom> VarnelResearch::readableRooms() const
{
    std::vector<VarnelResearchRoom> all = m_ports.rooms ? m_ports.rooms() : std::vector<VarnelResearchRoom>{};
    if (!m_allowed.empty())
        std::erase_if(all, [&](const VarnelResearchRoom& room) { return !m_allowed.count(room.id); });
    return all;
}

QString VarnelResearch::handleOf(const QString& roomId)
{
    if (const auto known = m_handles.find(roomId); known != m_handles.end())
        return known->second;
    const QString handle = QStringLiteral("c") + QString::number(m_handles.size() + 1);
    m_handles[roomId] = handle;
    m_rooms[handle] = roomId;
    return handle;
}

QString VarnelResearch::allow(const QString& roomId)
{
    if (!m_allowed.empty())
        m_allowed.insert(roomId);
    return handleOf(roomId);
}

QString VarnelResearch::roomOfHandle(const QString& handle)
{
    const auto found = m_rooms.find(handle.trimmed());
    if (found == m_rooms.end())
        throw ToolValidationException({"There is no chat `" + dstd(handle)
                                       + "`. Use a handle from the chat list or a result, such as \"c2\"."});
    if (!m_allowed.empty() && !m_allowed.count(found->second)) {
        QStringList handles;
        for (const QString& room : m_allowed)
            handles << handleOf(room);
        throw ToolValidationException({"This request is about these chats only: " + dstd(handles.join(QStringLiteral(", ")))
                                       + ". Read nothing else."});
    }
    return found->second;
}

QString VarnelResearch::messageHandle(const chat::ChatEvent& event)
{
    if (const auto known = m_handleOfMessage.find(event.id()); known != m_handleOfMessage.end())
        return known->second;
    const QString handle = QStringLiteral("m") + QString::number(m_handleOfMessage.size() + 1);
    m_handleOfMessage[event.id()] = handle;
    m_messageOfHandle.insert_or_assign(handle, event);
    return handle;
}

chat::ChatEvent VarnelResearch::messageOfHandle(const QString& handle) const
{
    const auto found = m_messageOfHandle.find(handle.trimmed());
    if (found == m_messageOfHandle.end())
        throw ToolValidationException(
            {"There is no message `" + dstd(handle) + "`. Use a handle from a result, such as \"m14\"."});
    return found->second;
}

chat::ChatEvent VarnelResearch::messageInChat(const QString& handle, const QString& roomId)
{
    chat::ChatEvent event = messageOfHandle(handle);
    if (event.roomId() != roomId)
        throw ToolValidationException({"`" + dstd(handle) + "` is in chat " + dstd(handleOf(event.roomId())) + ", not this one."});
    return event;
}

std::pair<QStringList, QStringList> VarnelResearch::roomsOf(const QStringList& handles) const
{
    QStringList ids;
    QStringList unknown;
    for (const QString& handle : handles) {
        const auto found = m_rooms.find(handle.trimmed());
        if (found == m_rooms.end())
            unknown << handle;
        else
            ids << found->second;
    }
    return {ids, unknown};
}

Future<ToolAnswer> VarnelResearch::listChatsCall(Json args)
{
    if (m_ports.text)
        m_did << m_ports.text(QStringLiteral("varnel.research.listed"));
    const QString kind = varnelTextAt(args, "kind");
    const QString query = varnelTextAt(args, "query");
    const int page = args.contains("page") && args["page"].is_number_integer() ? args["page"].get<int>() : 1;
    Future<QString> listing = chatList(kind.isEmpty() ? QStringLiteral("all") : kind, page,
                                       query.isEmpty() ? std::nullopt : std::optional<QString>(query));
    const QString text = co_await listing;
    co_return ToolAnswer{dstd(text), {}};
}

Future<ToolAnswer> VarnelResearch::readChatCall(Json args)
{
    const QString handle = varnelTextAt(args, "chat");
    const QString roomId = roomOfHandle(handle);
    const int limit =
        args.contains("limit") && args["limit"].is_number_integer() ? std::clamp(args["limit"].get<int>(), 1, 1000) : 100;
    std::vector<chat::ChatEvent> events;
    if (m_ports.latest) {
        Future<std::vector<chat::ChatEvent>> reading = m_ports.latest(roomId, limit);
        events = co_await reading;
    }
    Future<std::map<QString, QString>> looking = readingsOf(events);
    const std::map<QString, QString> readings = co_await looking;
    if (m_read.insert(roomId).second)
        ++m_chatsReadThisTurn;
    VarnelResearchRoom chat{roomId, handle, false};
    for (const VarnelResearchRoom& room : readableRooms()) {
        if (room.id == roomId)
            chat = room;
    }
    const QString name = chat.name;
    const std::string text = render(std::move(events), chat, readings).text.toStdString();
    m_did << name;
    if (m_ports.progress && m_ports.text)
        m_ports.progress(m_ports.text(QStringLiteral("varnel.research.read.other"))
                             .replace(QStringLiteral("{room}"), name)
                             .replace(QStringLiteral("{}"), QString::number(limit)));
    co_return ToolAnswer{text.empty() ? "No messages." : text, {}};
}

Future<ToolAnswer> VarnelResearch::lookAtCall(Json args)
{
    const QString handle = varnelTextAt(args, "chat");
    const QString roomId = roomOfHandle(handle);
    const QString message = varnelTextAt(args, "message");
    const chat::ChatEvent event = messageInChat(message, roomId);
    VarnelMessageFile file;
    if (m_ports.fileOf) {
        Future<VarnelMessageFile> finding = m_ports.fileOf(event);
        file = co_await finding;
    }
    if (file.kind)
        m_lookedAt[roomId].insert(*file.kind);
    // A file read before costs nothing; a message without a file opens none.
    if (file.reading)
        co_return ToolAnswer{file.reading->empty() ? "Nothing could be read from this file." : *file.reading, {}};
    if (m_ports.fileOf && !file.kind)
        co_return ToolAnswer{dstd(message.trimmed()) + " has no file to look inside; its words are what you read.", {}};
    if (m_filesOpened >= kVarnelDesignFileCap)
        co_return ToolAnswer{"Not opened: this design has opened " + std::to_string(kVarnelDesignFileCap)
                                 + " files, the most it may. Go on with what you read.",
                             {}};
    // Counted before reading, whatever the reading then answers.
    ++m_filesOpened;
    std::string text;
    if (m_ports.lookAt) {
        Future<std::string> looking = m_ports.lookAt(event);
        text = co_await looking;
    }
    co_return ToolAnswer{text.empty() ? "Nothing could be read from this file." : text, {}};
}

std::vector<DorvikLlmTool> VarnelResearch::tools()
{
    std::vector<DorvikLlmTool> out;
    {
        DorvikLlmTool::Options options;
        options.parameters = DorvikLlmTool::Properties{
            {"kind", JsonSchema(JsonParameterType::String,
                                JsonSchema::Fields()
                                    .withDescription("Which chats: all of them (the default), one-to-one chats or groups.")
                                    .withEnum({"all", "one_to_one", "groups"}))},
            {"query", textParam("Optional. Words of a chat's name or of its members' names; finds hidden chats too.", false)},
            {"page", JsonSchema(JsonParameterType::Integer,
                                JsonSchema::Fields().withDescription("Which page of 100 chats; 1 when left out."))},
        };
        out.emplace_back(
            "list_chats", "List the user's chats with their handles, most recently active first, 100 a page.",
            [this](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback&,
                   const ConversationPtr& conversation) -> Future<ToolAnswer> {
                const Json args = arguments.value_or(Json::object());
                return budgeted("list_chats", args, conversation, [this, args] { return listChatsCall(args); });
            },
            std::move(options));
    }
    {
        DorvikLlmTool::Options options;
        options.parameters = DorvikLlmTool::Properties{
            {"chat", textParam("The chat's handle from the list, such as c3.")},
            {"limit", JsonSchema(JsonParameterType::Integer,
                                 JsonSchema::Fields().withDescription("How many of its latest messages; 100 when left out."))},
        };
        out.emplace_back(
            "read_chat", "Read the latest messages of one chat.",
            [this](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback&,
                   const ConversationPtr& conversation) {
                const Json args = arguments.value_or(Json::object());
                return budgeted("read_chat", args, conversation, [this, args] { return readChatCall(args); });
            },
            std::move(options));
    }
    {
        DorvikLlmTool::Options options;
        options.parameters = DorvikLlmTool::Properties{
            {"chat", textParam("The chat's handle, such as c3.")},
            {"message", textParam("The handle of the message that holds the file, such as m14.")},
        };
        out.emplace_back(
            "look_at", "Look inside the file of one message: a picture, a document or a voice note.",
            [this](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback&,
                   const ConversationPtr& conversation) {
                const Json args = arguments.value_or(Json::object());
                return budgeted("look_at", args, conversation, [this, args] { return lookAtCall(args); });
            },
            std::move(options));
    }
    {
        DorvikLlmTool::Options options;
        options.parameters = DorvikLlmTool::Properties{
            {"notes", textParam("Optional. All your notes, replacing the ones before.", false)},
        };
        out.emplace_back(
            "notes",
            "Keep your own notes on this request: what you have seen and where, what you looked for and did not find, "
            "what the user answered, what you still doubt. They are kept across turns and when your conversation starts "
            "over. Each call replaces them; without `notes` it returns them.",
            [this](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback&,
                   const ConversationPtr&) -> Future<ToolAnswer> {
                const QString text = arguments ? varnelTextAt(*arguments, "notes").trimmed() : QString();
                // Without notes to keep, the call reads the ones kept.
                if (text.isEmpty())
                    return Future<ToolAnswer>::ready(ToolAnswer{m_notes ? dstd(*m_notes) : "No notes yet.", {}});
                m_notes = text;
                return Future<ToolAnswer>::ready(ToolAnswer{"Noted.", {}});
            },
            std::move(options));
    }
    return out;
}

} // namespace pellum::dorvik::varnel
