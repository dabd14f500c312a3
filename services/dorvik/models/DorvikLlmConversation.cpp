/*
 * Holds one conversation with the model: its messages, its tools, the cancel signal of the current
 * run and a flag for waiting on the user. A run starts with beginRun, which renews a used signal
 * and clears the flag; stopGeneration cancels that signal and then calls the listeners. Messages
 * stay in the list when compacted, and contextMessages leaves them out.
 */
#include "services/dorvik/models/DorvikLlmConversation.h"

#include "core/async/CancelSignal.h"
#include "services/dorvik/models/DorvikUuid.h"

#include <algorithm>
#include <utility>

namespace pellum::dorvik {

std::shared_ptr<DorvikLlmConversation> DorvikLlmConversation::withSystemPrompt(std::string systemPrompt)
{
    return std::make_shared<DorvikLlmConversation>(newUuidV7(), std::move(systemPrompt));
}

// The signal exists from construction on, because isCancelled and beginRun dereference it
// unchecked.
DorvikLlmConversation::DorvikLlmConversation(std::string id_, std::string systemPrompt_)
    : id(std::move(id_)), systemPrompt(std::move(systemPrompt_)), m_cancel(std::make_shared<async::CancelSignal>())
{
}

DorvikLlmConversation::~DorvikLlmConversation() = default;

void DorvikLlmConversation::addMessage(MessagePtr message)
{
    // A message with the last one's id takes its place, so a growing reply can be added
    // repeatedly: ids a, b, then b again leave a and the newer b. An id that occurs earlier in the
    // list is not looked for and is appended.
    if (!messages.empty() && messages.back()->id() == message->id())
        messages.back() = std::move(message);
    else
        messages.push_back(std::move(message));
}

void DorvikLlmConversation::addTools(const std::vector<DorvikLlmTool>& tools)
{
    m_tools.insert(m_tools.end(), tools.begin(), tools.end());
}

bool DorvikLlmConversation::replaceTool(const DorvikLlmTool& tool)
{
    // The first tool with the name is overwritten in its place, so the order of the tools stays.
    // Without a match the list is unchanged.
    auto it = std::find_if(m_tools.begin(), m_tools.end(), [&](const DorvikLlmTool& t) { return t.name() == tool.name(); });
    if (it == m_tools.end())
        return false;
    *it = tool;
    return true;
}

std::vector<MessagePtr> DorvikLlmConversation::contextMessages() const
{
    std::vector<MessagePtr> context;
    context.reserve(messages.size());
    for (const MessagePtr& message : messages) {
        if (!message->isCompacted)
            context.push_back(message);
    }
    return context;
}

void DorvikLlmConversation::beginRun()
{
    // A cancelled signal is replaced rather than reset, so work still holding it from the stopped
    // run goes on seeing the cancellation. An unused signal is kept, and its holders stay
    // connected.
    if (m_cancel->isCancelled())
        m_cancel = std::make_shared<async::CancelSignal>();
    m_waitingOnUser = false;
}

bool DorvikLlmConversation::isCancelled() const
{
    return m_cancel->isCancelled();
}

Future<void> DorvikLlmConversation::stopGeneration()
{
    // Cancelled before the listeners are called, so that they already find isCancelled true.
    m_cancel->cancel();
    // callListeners calls every listener before it waits for the awaited ones, so a
    // parent whose tool runs a sub-agent never waits on the child before stopping it.
    return callListeners();
}

bool DorvikLlmConversation::waitOnUser()
{
    m_waitingOnUser = true;
    return true;
}

bool DorvikLlmConversation::takeWaitingOnUser()
{
    // Reading clears the flag: after one waitOnUser the first call returns true and the next
    // false.
    return std::exchange(m_waitingOnUser, false);
}

std::string DorvikLlmConversation::toString() const
{
    std::string text = "DorvikLlmConversation(id: " + id + ")";
    const auto line = [&text](const std::string& label, const std::string& value) {
        text += "\n" + label + ": " + value;
    };
    const auto optionalLine = [&line](const std::string& label, const std::optional<std::string>& value) {
        if (value)
            line(label, *value);
    };
    // Dumped as a JSON string, so line breaks in the prompt are escaped and it stays on one line.
    line("systemPrompt", Json(systemPrompt).dump());
    optionalLine("reasoningEffort", reasoningEffort);
    optionalLine("modelUse", modelUse);
    if (maxSteps)
        line("maxSteps", std::to_string(*maxSteps));
    line("isAutopilot", isAutopilot ? "true" : "false");
    optionalLine("sessionId", sessionId);
    optionalLine("spanName", spanName);
    optionalLine("traceId", traceId);
    optionalLine("parentId", parentId);
    for (const DorvikLlmTool& tool : m_tools)
        line("tool", tool.toString());
    for (const MessagePtr& message : messages)
        text += "\n" + message->toString();
    return text;
}

} // namespace pellum::dorvik
