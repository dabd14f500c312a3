#pragma once

#include "core/async/Future.h"
#include "core/lifecycle/Listener.h"
#include "services/dorvik/models/DorvikLlmMessage.h"
#include "services/dorvik/models/DorvikLlmTool.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::async {
class CancelSignal;
}

namespace pellum::dorvik {

//! \brief One model conversation: system prompt, messages, tools, telemetry members,
//! reasoning effort, step budget and a one-shot cancel signal.
//!
//! Owned by whoever created it and shared through `std::shared_ptr` with the loop, the
//! provider, the tools and the screens while a run lasts. It carries named listeners
//! (lifecycle::Listener); `stopGeneration` calls them, which is how a parent conversation
//! stops the sub-agents its tools started.
class DorvikLlmConversation : public lifecycle::Listener
{
public:
    //! A conversation with a fresh UUID v7 id and no messages or tools.
    static std::shared_ptr<DorvikLlmConversation> withSystemPrompt(std::string systemPrompt);

    DorvikLlmConversation(std::string id, std::string systemPrompt);
    ~DorvikLlmConversation() override;

    //! Also the telemetry session when `sessionId` is absent.
    std::string id;
    //! The whole transcript in order, compacted messages included.
    std::vector<MessagePtr> messages;
    std::string systemPrompt;
    //! When set, receives every preview of this conversation's tool calls instead of the
    //! calls themselves (a sub-agent forwards to its parent's call).
    ToolPreviewCallback onToolPreview;
    std::optional<std::string> traceId;
    //! Background extraction work; sent as "x-autopilot".
    bool isAutopilot = false;
    //! "none", "low", "medium" or "high".
    std::optional<std::string> reasoningEffort;
    //! The route of the routing access this conversation uses; sent as "x-model-use".
    std::optional<std::string> modelUse;
    //! The caller's step budget; the loop's own limit still holds.
    std::optional<int> maxSteps;
    long long lastInputTokens = 0;
    long long lastOutputTokens = 0;
    //! Why the last run ended; cleared when a run starts.
    std::optional<std::string> stopReason;
    std::optional<std::string> sessionId;
    //! Telemetry name chosen by the creator ("ask_ai", "search_record", ...).
    std::optional<std::string> spanName;
    //! The span under which this conversation runs.
    std::optional<std::string> parentId;
    //! The span of the current model step.
    std::optional<std::string> spanId;
    //! The current run opened its own trace rather than joining a parent's.
    bool isRootTrace = false;

    //! Replaces the last message when it has the same id, else appends. Only the last
    //! message is compared: streaming providers replace their growing draft this way.
    void addMessage(MessagePtr message);

    //! A copy of the tool list.
    std::vector<DorvikLlmTool> tools() const { return m_tools; }
    void addTools(const std::vector<DorvikLlmTool>& tools);
    //! Replaces the first tool of the same name; false (list unchanged) when there is none.
    bool replaceTool(const DorvikLlmTool& tool);

    //! The messages not compacted, in order: what requests are built from.
    std::vector<MessagePtr> contextMessages() const;

    //! Before re-running a stopped conversation: a fresh signal replaces a completed one,
    //! and the waiting flag is cleared.
    void beginRun();
    bool isCancelled() const;
    //! The current run's signal; awaiting tasks, timer waits and requests watch it.
    const std::shared_ptr<async::CancelSignal>& cancelSignal() const { return m_cancel; }

    //! Completes the cancel signal (once), then calls every listener and waits for the
    //! awaited ones; a failing listener does not stop the others.
    Future<void> stopGeneration();

    //! Asks the loop to end the run with "awaiting_user" after the current step; true.
    bool waitOnUser();
    bool isWaitingOnUser() const { return m_waitingOnUser; }
    //! The loop reads and clears the flag after each step.
    bool takeWaitingOnUser();

    //! A multi-line description of the whole conversation, for logs and tests.
    std::string toString() const;

private:
    std::vector<DorvikLlmTool> m_tools;
    std::shared_ptr<async::CancelSignal> m_cancel;
    bool m_waitingOnUser = false;
};

using ConversationPtr = std::shared_ptr<DorvikLlmConversation>;

} // namespace pellum::dorvik
