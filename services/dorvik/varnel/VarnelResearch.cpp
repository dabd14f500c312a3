/*
 * Limits how much a conversation reads in one turn, and maps rooms and messages to the short
 * handles the model uses. startTurn sets the step budget, budgeted runs a tool call against it and
 * records the call, and endTurn drops both. Turns and calls are kept per conversation, while the
 * handles are shared by the conversations that use this object, so c2 means the same room in each
 * of them. An empty m_allowed means no limit on rooms; a filled one narrows readableRooms and
 * roomOfHandle.
 */
#include "services/dorvik/varnel/VarnelResearch.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelDesign_p.h"

#include "services/dorvik/varnel/VarnelDesignTexts.h"
#include "services/dorvik/varnel/models/VarnelFieldSpec.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace pellum::dorvik::varnel {


//! Above this many input tokens in its last model call a conversation is told to read less.
constexpr std::int64_t kManyInputTokens = 120000;

VarnelResearch::VarnelResearch(VarnelResearchPorts ports, std::set<QString> allowed)
    : m_ports(std::move(ports)), m_allowed(std::move(allowed))
{
}

// Steps count from the messages present now, so earlier answers cost nothing. The key is the raw
// address: endTurn has to run before the conversation is freed, or a later one at the same address
// could take over its entries. A reader's start leaves m_did and m_readThisTurn as they are.
void VarnelResearch::startTurn(const ConversationPtr& conversation, int steps, bool reader)
{
    m_turns[conversation.get()] = Turn{conversation->messages.size(), reader, steps};
    if (!reader) {
        m_did.clear();
        m_readThisTurn.clear();
    }
}

void VarnelResearch::endTurn(const ConversationPtr& conversation)
{
    m_turns.erase(conversation.get());
    m_calls.erase(conversation.get());
}

// One assistant message is one step, however many tool calls it holds. Without a turn the count
// starts at the first message.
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

// Takes the calls out: asking again gives "Nothing yet.", and budgeted no longer sees the same
// reads as repeats. The lines are call keys, not results.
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

// Records the default chat list as already read, so budgeted turns away a list_chats without
// arguments. Marking it twice adds nothing.
void VarnelResearch::markBriefListed(const ConversationPtr& conversation)
{
    std::vector<std::string>& calls = m_calls[conversation.get()];
    const std::string key = callKey("list_chats", Json::object());
    if (std::find(calls.begin(), calls.end(), key) == calls.end())
        calls.push_back(key);
}

// Fills in the defaults of list_chats so that equal requests get equal keys: {}, {"page": 1} and
// {"kind": "all"} each give "list_chats all||1". Other tools use their JSON as given, so there a
// default written out makes a new key.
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
    // Without a turn steps is 0, so the call is refused here and body does not run.
    if (taken >= steps) {
        co_return ToolAnswer{reader ? "That was your last step for reading. Write your report now from what you read."
                                    : "That was your last step for reading. Show what you have now: present_understanding, "
                                      "or propose_plan when the user already agreed to what you understood.",
                             {}};
    }
    const std::string key = callKey(tool, arguments);
    {
        // The reference stays inside this block because body may suspend, and a takeReads or
        // endTurn meanwhile would erase the list. It is looked up again afterwards.
        const std::vector<std::string>& made = m_calls[conversation.get()];
        if (std::find(made.begin(), made.end(), key) != made.end())
            co_return ToolAnswer{"You already made this call. Use what it returned then.", {}};
    }
    // A failing body records nothing: its failure is the call's result.
    Future<ToolAnswer> running = body();
    ToolAnswer answer = co_await running;
    m_calls[conversation.get()].push_back(key);
    ++m_callsAnswered;

    // The step this call belongs to counts as used: with 6 steps and 3 taken, 2 remain and the
    // note says "2 more steps"; with 5 taken, 0 remain and it was the last. The note about input
    // tokens can appear only when more than 2 remain.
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
    // The number comes from the map's size, so entries must not be removed, or a later handle
    // could repeat one in use. m_rooms is the way back and has to be filled in the same step.
    const QString handle = QStringLiteral("c") + QString::number(m_handles.size() + 1);
    m_handles[roomId] = handle;
    m_rooms[handle] = roomId;
    return handle;
}

QString VarnelResearch::allow(const QString& roomId)
{
    // With an empty set nothing is added: one insert would turn no limit into a limit to this
    // single room.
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
        // Allowed rooms without a handle get one here, so the model can use the listed handles at
        // once.
        QStringList handles;
        for (const QString& room : m_allowed)
            handles << handleOf(room);
        throw ToolValidationException({"This request is about these chats only: " + dstd(handles.join(QStringLiteral(", ")))
                                       + ". Read nothing else."});
    }
    return found->second;
}

// An event seen before gets its old handle back, and the value stored first stays, even if the one
// passed now is newer.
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

// The error names the chat the message belongs to, giving that chat a handle if it had none.
chat::ChatEvent VarnelResearch::messageInChat(const QString& handle, const QString& roomId)
{
    chat::ChatEvent event = messageOfHandle(handle);
    if (event.roomId() != roomId)
        throw ToolValidationException({"`" + dstd(handle) + "` is in chat " + dstd(handleOf(event.roomId())) + ", not this one."});
    return event;
}

// Unknown handles are returned as they were written instead of thrown, so the caller decides what
// to do with them. The ids keep the order of their handles, repeats included.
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

} // namespace pellum::dorvik::varnel
