/*
 * Drives a conversation through model steps and tool passes until a stop reason holds. run() opens
 * the trace and a shared RunState, and steps() loops over modelStep, the recovery of calls written
 * as text, and then either the repetition check or the tool pass. Failures are carried as
 * exception pointers from modelStep through the retries to resolveFailure, which either refreshes
 * access and lets the step repeat or rethrows. A failed attempt removes the messages added since
 * the step began, so the next one starts from the same transcript.
 */
#include "services/dorvik/inference/rest/AgentLoop.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/utils/TextSimilarityUtils.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/inference/rest/AgentLoopRecovery.h"
#include "services/dorvik/inference/rest/AgentLoopTools.h"
#include "services/dorvik/inference/rest/core/AiAnalytics.h"
#include "services/dorvik/inference/rest/core/AiTelemetryScope.h"
#include "services/dorvik/models/DorvikUuid.h"

#include <QtCore/QString>

#include <algorithm>
#include <array>
#include <cctype>

namespace pellum::dorvik {

namespace agent_loop_local {

//! The HTTP status and body of a provider failure: the failure itself or, for exhausted
//! retries, their last failure (a 412 or 401 after a 503 ends the retries that way).
struct ProviderFailure
{
    int status = 0;
    std::optional<QString> body;
};

// Reads the failure by rethrowing it and matching its type. For exhausted retries it calls itself
// on their last error, so a wrapped ProviderException with status 401 yields status 401. Other
// exception types give nullopt.
std::optional<ProviderFailure> providerFailureOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ProviderException& e) {
        return ProviderFailure{e.statusCode(), e.body()};
    } catch (const RetryExhaustedException& e) {
        // std::rethrow_exception must not get a null pointer, so the recursion needs a last error
        // to be there.
        if (e.lastError())
            return providerFailureOf(e.lastError());
    } catch (...) {
    }
    return std::nullopt;
}

// Tests the failure itself and does not look inside exhausted retries, unlike providerFailureOf.
bool isCancellation(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RequestCancelledException&) {
        return true;
    } catch (...) {
    }
    return false;
}

// Absent, empty and whitespace-only text all count as blank, since all_of is true for an empty
// range. The unsigned char parameter matters: std::isspace is undefined for negative values.
bool isBlank(const std::optional<std::string>& text)
{
    return !text || std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isspace(c); });
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\n\r\f\v");
    // Text of whitespace alone has no first character to keep. Otherwise "  ab " gives first 2 and
    // last 3, hence a length of 2.
    if (first == std::string::npos)
        return std::string();
    const auto last = text.find_last_not_of(" \t\n\r\f\v");
    return text.substr(first, last - first + 1);
}

//! Removes the messages from \a from on (a failed step's streamed drafts).
void dropFragments(DorvikLlmConversation& conversation, std::size_t from, const std::function<void()>& onUpdate)
{
    // With nothing past the mark the transcript is unchanged, so no update is announced.
    if (conversation.messages.size() <= from)
        return;
    conversation.messages.erase(conversation.messages.begin() + static_cast<std::ptrdiff_t>(from),
                                conversation.messages.end());
    if (onUpdate)
        onUpdate();
}

} // namespace agent_loop_local

// The state of one run, held by shared_ptr so that it outlives every suspension of the coroutines
// working on it. The two flags limit each kind of refresh to one per run.
struct AgentLoop::RunState
{
    ConversationPtr conversation;
    LlmProvider::CallOptions options;
    std::vector<DorvikLlmUsageDetails> usage;
    bool routingRefreshed = false;
    bool credentialRefreshed = false;

    void update() const
    {
        if (options.onUpdate)
            options.onUpdate();
    }
};

AgentLoop::AgentLoop(AgentLoopPorts ports)
    : m_provider(std::move(ports.provider)), m_maxSteps(ports.maxSteps), m_retry(std::move(ports.retry)),
      m_reloadRouting(std::move(ports.reloadRouting)), m_analytics(std::make_unique<AiAnalytics>(std::move(ports.analytics)))
{
    if (!m_provider)
        throw ArgumentError("AgentLoop needs a provider");
}

// Defined here because AiAnalytics is only forward-declared in the header, and the unique_ptr
// needs the complete type to destroy it.
AgentLoop::~AgentLoop() = default;

void AgentLoop::setProvider(std::shared_ptr<LlmProvider> provider)
{
    if (!provider)
        throw ArgumentError("AgentLoop needs a provider");
    m_provider = std::move(provider);
}

Future<AgentRunResult> AgentLoop::run(ConversationPtr conversation, LlmProvider::CallOptions options)
{
    // The failure path below never assigns a reason, so one left from an earlier run would
    // otherwise survive a failed run.
    conversation->stopReason.reset();
    startAiTrace(*conversation);
    const async::Clock::Duration start = async::Clock::now();
    const std::size_t startCount = conversation->messages.size();
    auto state = std::make_shared<RunState>();
    state->conversation = conversation;
    state->options = std::move(options);

    std::string reason;
    std::exception_ptr failure;
    try {
        reason = co_await steps(state);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_analytics->trace(*conversation, startCount, start, failure);
        std::rethrow_exception(failure);
    }
    // Set before the trace call, so the conversation handed to the trace already carries its stop
    // reason.
    conversation->stopReason = reason;
    m_analytics->trace(*conversation, startCount, start);
    co_return AgentRunResult{conversation, std::move(state->usage)};
}

Future<std::string> AgentLoop::steps(std::shared_ptr<RunState> run)
{
    DorvikLlmConversation& conversation = *run->conversation;
    // With a loop limit of 25, a conversation asking for 40 gets 25 and one asking for 10 gets 10.
    // A negative value becomes 0, which skips the loop and ends in kMaxSteps.
    const int budget = std::max(0, std::min(conversation.maxSteps.value_or(m_maxSteps), m_maxSteps));
    int step = 0;
    while (step < budget) {
        if (conversation.isCancelled())
            co_return kCancelled;
        // Messages from this index on belong to the current step; a failed attempt and a cancelled
        // reply are both cut back to it.
        const std::size_t stepStart = conversation.messages.size();
        std::optional<StepResult> result;
        std::exception_ptr failure;
        try {
            Future<StepResult> attempts = retryWithBackoff<StepResult>(
                [this, run, stepStart] { return modelStep(run, stepStart); }, conversation.cancelSignal(), m_retry);
            result = co_await attempts;
        } catch (...) {
            failure = std::current_exception();
        }
        // Handled after the try block because C++ does not allow co_await inside a catch handler.
        if (failure) {
            if (agent_loop_local::isCancellation(failure))
                co_return kCancelled;
            // Answers only when the step is to be repeated, uncounted; rethrows otherwise.
            Future<bool> resolved = resolveFailure(run, failure);
            co_await resolved;
            continue;
        }

        ++step;
        const MessagePtr message = result->message();
        // Recorded ahead of the cancellation check, so the tokens of a reply that arrives after a
        // cancel are still reported.
        run->usage.push_back(result->usage());
        conversation.lastInputTokens = result->usage().inputTokens;
        conversation.lastOutputTokens = result->usage().outputTokens;
        message->traceId = conversation.traceId;
        if (conversation.isCancelled()) {
            keepCancelledReply(*run, *result, stepStart);
            co_return kCancelled;
        }
        conversation.addMessage(message);
        run->update();
        if (const std::optional<QString>& finish = result->finishMessage()) {
            // On false the transcript already holds the failed call and its retry request, so the
            // tool pass is skipped and the model is asked again; the step stays counted. On true
            // the message has gained a call and goes on to the tool pass below.
            if (!AgentLoopRecovery::recover(conversation, finish->toStdString(), message, run->options.onUpdate))
                continue;
        }
        // The repetition check applies to replies without calls, and it takes precedence over the
        // terminal reason.
        if (message->toolCalls().empty()) {
            Future<bool> repeating = detectRepetition(conversation);
            if (co_await repeating)
                co_return kLooping;
            co_return std::string(kTerminalPrefix) + finishReasonName(result->finishReason()).toStdString();
        }
        Future<bool> executed = AgentToolPass::execute(run->conversation, message, run->options.onUpdate, m_analytics.get());
        const bool stop = co_await executed;
        // Tested before the waiting flag, so kStopAfterCall wins when both conditions hold.
        if (stop)
            co_return kStopAfterCall;
        if (conversation.takeWaitingOnUser())
            co_return kAwaitingUser;
    }
    co_return kMaxSteps;
}

// Handles two cases, an outdated routing configuration and a rejected credential, and answers true
// after a successful refresh. An exception thrown by a refresh leaves this coroutine in place of
// the original failure and ends the run.
Future<bool> AgentLoop::resolveFailure(std::shared_ptr<RunState> run, std::exception_ptr failure)
{
    const std::optional<agent_loop_local::ProviderFailure> provider = agent_loop_local::providerFailureOf(failure);
    // The local copy keeps this provider alive across the awaits, even if setProvider replaces the
    // member meanwhile.
    const std::shared_ptr<LlmProvider> current = m_provider;
    if (provider && provider->status == 412 && provider->body && provider->body->contains(QLatin1String("ROUTING_CONFIG_OUTDATED"))
        && !run->routingRefreshed) {
        // The provider's own refresh goes before the loop's port. With neither present the
        // original failure goes on unchanged.
        if (current->refreshRouting) {
            co_await current->refreshRouting();
        } else if (m_reloadRouting) {
            co_await m_reloadRouting();
        } else {
            std::rethrow_exception(failure);
        }
        run->routingRefreshed = true;
        co_return true;
    }
    if (provider && provider->status == 401 && current->refreshApiKey && !run->credentialRefreshed) {
        const bool changed = co_await current->refreshApiKey();
        // Without a changed key a repeat would meet the same 401, so the failure is rethrown. A
        // 401 after a successful refresh ends there too, because the flag is set by then.
        if (changed) {
            run->credentialRefreshed = true;
            co_return true;
        }
    }
    std::rethrow_exception(failure);
}

// Makes one attempt at a step, with at most two model calls. Either it returns a result, or it
// restores the transcript to stepStart and throws, which leaves the decision on another attempt to
// the retry wrapper.
Future<StepResult> AgentLoop::modelStep(std::shared_ptr<RunState> run, std::size_t stepStart)
{
    DorvikLlmConversation& conversation = *run->conversation;
    if (conversation.isCancelled())
        throw RequestCancelledException();
    conversation.spanId = newUuidV4();
    // The step keeps its provider even when the backend replaces the loop's meanwhile.
    const std::shared_ptr<LlmProvider> provider = m_provider;
    std::exception_ptr failure;
    try {
        std::optional<StepResult> result = co_await provider->callModel(run->conversation, run->options);
        // An unset effort also qualifies, because an empty optional compares unequal to "none". An
        // effort already at "none" has nothing left to lower and falls to the OutputLimitException
        // below.
        if (result->isEmptyLengthStop() && !conversation.isCancelled() && conversation.reasoningEffort != "none") {
            agent_loop_local::dropFragments(conversation, stepStart, run->options.onUpdate);
            const std::optional<std::string> effort = conversation.reasoningEffort;
            conversation.reasoningEffort = "none";
            // The exception is held back until the effort is restored; otherwise a failing second
            // call would leave the whole conversation at "none".
            std::exception_ptr again;
            try {
                result = co_await provider->callModel(run->conversation, run->options);
            } catch (...) {
                again = std::current_exception();
            }
            conversation.reasoningEffort = effort;
            if (again)
                std::rethrow_exception(again);
        }
        // An empty reply of a cancelled conversation is returned rather than thrown, so that
        // steps() ends the run as cancelled. Both throws here pass through the catch below and its
        // cleanup.
        if (result->isEmptyAbnormalStop() && !conversation.isCancelled())
            throw EmptyReplyException();
        if (result->isEmptyLengthStop() && !conversation.isCancelled())
            throw OutputLimitException();
        co_return std::move(*result);
    } catch (...) {
        failure = std::current_exception();
    }
    agent_loop_local::dropFragments(conversation, stepStart, run->options.onUpdate);
    std::rethrow_exception(failure);
}

// Replaces the step's streamed messages with the reply stripped of its calls, since nothing will
// run them or answer them after the cancel. A blank reply is not added at all.
void AgentLoop::keepCancelledReply(RunState& run, const StepResult& result, std::size_t stepStart)
{
    DorvikLlmConversation& conversation = *run.conversation;
    if (conversation.messages.size() > stepStart)
        conversation.messages.erase(conversation.messages.begin() + static_cast<std::ptrdiff_t>(stepStart),
                                    conversation.messages.end());
    const MessagePtr& reply = result.message();
    if (!agent_loop_local::isBlank(reply->content())) {
        if (!reply->liveToolCalls().empty())
            reply->overrideToolCalls({});
        // A call's part goes, with the signature carrier right before it.
        std::vector<MessagePartPtr> parts;
        for (const MessagePartPtr& part : reply->parts()) {
            if (!partAs<ToolCallPart>(part)) {
                parts.push_back(part);
                continue;
            }
            // Only a reasoning part without thinking text counts as a carrier; real reasoning
            // before a call stays. For example, text, empty reasoning, call leaves just the text.
            if (!parts.empty()) {
                const auto* carrier = partAs<ReasoningPart>(parts.back());
                if (carrier && carrier->thinking().empty())
                    parts.pop_back();
            }
        }
        reply->replaceParts(std::move(parts));
        conversation.addMessage(reply);
    }
    run.update();
}

// Empty pieces add nothing, not even a blank. Reasoning "plan", no text and a call "read" with
// arguments {} give "plan read:{}".
std::string AgentLoop::fingerprintOf(const DorvikLlmMessage& message)
{
    std::string text;
    if (const std::optional<std::string> reasoning = message.reasoning(); reasoning && !reasoning->empty())
        text += *reasoning + " ";
    if (const std::optional<std::string_view> content = message.contentView(); content && !content->empty())
        text += std::string(*content) + " ";
    for (const ToolCallPtr& call : message.toolCalls())
        text += call->name + ":" + call->argumentsText + " ";
    return agent_loop_local::trimmed(text);
}

namespace agent_loop_local {

//! The fingerprints of the last three assistant messages, newest first; none with fewer
//! than three or when one of them is empty.
std::optional<std::array<std::string, 3>> lastFingerprints(const DorvikLlmConversation& conversation)
{
    std::array<std::string, 3> prints;
    std::size_t found = 0;
    for (auto it = conversation.messages.rbegin(); it != conversation.messages.rend() && found < 3; ++it) {
        // Tool and user messages in between are passed over, so the three replies need not be
        // adjacent.
        if ((*it)->role() != DorvikLlmMessageRole::assistant)
            continue;
        prints[found] = AgentLoop::fingerprintOf(**it);
        // The increment happens after the slot just written is chosen, so this tests the current
        // print and moves on to the next.
        if (prints[found++].empty())
            return std::nullopt;
    }
    if (found < 3)
        return std::nullopt;
    return prints;
}

bool fingerprintsRepeat(const std::array<std::string, 3>& prints)
{
    const std::array<QString, 3> texts{QString::fromStdString(prints[0]), QString::fromStdString(prints[1]),
                                       QString::fromStdString(prints[2])};
    return utils::TextSimilarityUtils::isSimilarChain(texts);
}

} // namespace agent_loop_local

bool AgentLoop::isRepeating(const DorvikLlmConversation& conversation)
{
    const auto prints = agent_loop_local::lastFingerprints(conversation);
    return prints && agent_loop_local::fingerprintsRepeat(*prints);
}

Future<bool> AgentLoop::detectRepetition(const DorvikLlmConversation& conversation)
{
    auto prints = agent_loop_local::lastFingerprints(conversation);
    // Too little to compare is answered at once, without using a worker.
    if (!prints)
        return Future<bool>::ready(false);
    // Long replies take a noticeable time to compare (about 0.1 s for two of 50 KB).
    return async::runOnWorker([prints = std::move(*prints)] { return agent_loop_local::fingerprintsRepeat(prints); });
}

} // namespace pellum::dorvik
