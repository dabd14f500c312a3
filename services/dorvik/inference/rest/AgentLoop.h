#pragma once

#include "core/async/Clock.h"
#include "core/async/Future.h"
#include "services/dorvik/inference/RetryWithBackoff.h"
#include "services/dorvik/inference/StepContract.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmUsageDetails.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik {

class AiAnalytics;
class AiAnalyticsSink;

//! What one run of the agent loop answers: the conversation it ran, and the usage of each
//! step that returned a result, in step order (only the second answer of a step asked twice).
struct AgentRunResult
{
    ConversationPtr conversation;
    std::vector<DorvikLlmUsageDetails> usage;
};

//! \brief What the agent loop needs of its neighbours.
struct AgentLoopPorts
{
    //! The provider of the first step; required (see AgentLoop::setProvider).
    std::shared_ptr<LlmProvider> provider;
    //! The loop's own step limit; a conversation's `maxSteps` can only lower it.
    int maxSteps = 25;
    RetryOptions retry = RetryOptions::conversation();
    //! Fetches the routing access anew (DorvikRoutingRepository::getRoutingAccess with
    //! override set), after a 412 "ROUTING_CONFIG_OUTDATED" when the provider has no
    //! refreshRouting of its own. Optional: unset, such a 412 fails the run.
    std::function<Future<void>()> reloadRouting;
    //! Receives the trace and tool-span events. Optional: unset, nothing is recorded.
    std::shared_ptr<AiAnalyticsSink> analytics;
};

//! \brief Runs one conversation against a language model: one assistant message per step,
//! its tool calls executed and their results appended, until the model answers without a
//! call or a stop condition holds.
//!
//! Each model step runs inside retryWithBackoff, each attempt under a new span; a reply left
//! empty by the output limit is asked once more at reasoning effort "none", and empty replies
//! fail the run (EmptyReplyException, OutputLimitException). A call written out as text is
//! recovered into a real call; misspelt tool names are resolved; arguments are decoded,
//! repaired and validated; the calls of one message run together and their results enter the
//! transcript in the model's order. A 412 "ROUTING_CONFIG_OUTDATED" and a 401, seen on the
//! step's failure itself or as the last failure of its exhausted retries, each lead to one
//! refresh per run and a repeat of the step that does not count against the budget.
//!
//! The loop takes no lock: a conversation must not run twice at once. It must outlive its
//! runs (the inference backend that owns it lives for the process).
class AgentLoop
{
public:
    //! Throws ArgumentError without a provider.
    explicit AgentLoop(AgentLoopPorts ports);
    ~AgentLoop();
    AgentLoop(const AgentLoop&) = delete;
    AgentLoop& operator=(const AgentLoop&) = delete;

    //! Stop reasons stored in `stopReason`.
    static constexpr const char* kCancelled = "cancelled";
    static constexpr const char* kLooping = "looping";
    static constexpr const char* kStopAfterCall = "stop_after_call";
    static constexpr const char* kAwaitingUser = "awaiting_user";
    static constexpr const char* kMaxSteps = "max_steps";
    //! Followed by the finish reason's name ("terminal:stop").
    static constexpr const char* kTerminalPrefix = "terminal:";

    //! \brief Runs \a conversation until a stop reason holds, stored in its `stopReason`.
    //!
    //! \a options go to every `callModel` unchanged; their `onUpdate` is also called
    //! whenever the transcript or a call's status or preview changed. A failure of a model
    //! step that the loop does not resolve (ProviderException, RetryExhaustedException,
    //! EmptyReplyException, OutputLimitException, ...) fails the run, after the trace was
    //! recorded with it; `stopReason` then stays absent. Only cancellation ends a run
    //! quietly. Callers call the conversation's `beginRun` before running a stopped
    //! conversation again.
    Future<AgentRunResult> run(ConversationPtr conversation, LlmProvider::CallOptions options = {});

    //! The provider of the next step; the backend may replace it between steps (after it
    //! refreshed routing or credentials). A step in flight keeps the one it started with.
    void setProvider(std::shared_ptr<LlmProvider> provider);
    const std::shared_ptr<LlmProvider>& provider() const { return m_provider; }
    int maxSteps() const { return m_maxSteps; }

    //! The last three assistant messages' fingerprints are pairwise similar (reasoning,
    //! text and calls of each; TextSimilarityUtils::isSimilar).
    static bool isRepeating(const DorvikLlmConversation& conversation);
    //! isRepeating, its comparisons on a worker thread: the fingerprints are taken here, so
    //! the conversation may change meanwhile.
    static Future<bool> detectRepetition(const DorvikLlmConversation& conversation);
    //! One assistant message's fingerprint: its reasoning, text and calls ("name:arguments"),
    //! each followed by a blank, trimmed.
    static std::string fingerprintOf(const DorvikLlmMessage& message);

private:
    struct RunState;

    Future<std::string> steps(std::shared_ptr<RunState> run);
    Future<StepResult> modelStep(std::shared_ptr<RunState> run, std::size_t stepStart);
    //! Answers whether the step is to be repeated; rethrows what it does not resolve.
    Future<bool> resolveFailure(std::shared_ptr<RunState> run, std::exception_ptr failure);
    static void keepCancelledReply(RunState& run, const StepResult& result, std::size_t stepStart);

    std::shared_ptr<LlmProvider> m_provider;
    int m_maxSteps;
    RetryOptions m_retry;
    std::function<Future<void>()> m_reloadRouting;
    std::unique_ptr<AiAnalytics> m_analytics;
};

} // namespace pellum::dorvik
