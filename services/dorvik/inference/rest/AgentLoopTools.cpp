/*
 * Executes the tool calls of one assistant message and adds their results to the conversation in
 * the model's order. runPass resolves each name and starts calls side by side, gathering their
 * futures in a shared PassState that flush() empties into the transcript. A tool marked
 * stopAfterCall acts as a barrier: what was started before it is flushed first, and a failure
 * there keeps it and all later calls from starting. Calls left over that way, or by a cancel, are
 * settled at the end so that none stays unanswered.
 */
#include "services/dorvik/inference/rest/AgentLoopTools.h"

#include "core/async/Clock.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/utils/TextSimilarityUtils.h"
#include "services/dorvik/inference/rest/core/AiAnalytics.h"
#include "services/dorvik/inference/rest/core/AiTelemetryScope.h"
#include "services/dorvik/models/DorvikUuid.h"

#include <QtCore/QString>

#include <algorithm>
#include <any>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace pellum::dorvik {

namespace agent_tools_local {

using namespace agent_texts;

//! A finished (or held) call: the tool reported with it, the text for the model, the payload.
struct CallOutcome
{
    ToolCallPtr call;
    DorvikLlmTool tool;
    std::string text;
    // Empty for a call that failed or was held; the tool's needsReading predicate is given it in
    // that case too.
    std::any payload;
};

struct SpanEntry
{
    std::string spanId;
    async::Clock::Duration start;
};

//! The state of one pass, shared by the pass and the calls it started.
struct PassState
{
    ConversationPtr conversation;
    MessagePtr message;
    std::function<void()> onUpdate;
    const AiAnalytics* analytics = nullptr;
    std::optional<std::string> stepSpan;
    // Keyed by call id and filled by start(). A held call has no entry, so flush() reports no tool
    // span for it.
    std::map<std::string, SpanEntry> spans;
    //! The latest preview of each call, for calls forwarding to the conversation's onToolPreview.
    std::map<std::string, std::string> previews;
    //! Started and not finished, in start order.
    std::vector<ToolCallPtr> running;
    // Becomes the answer of the pass and ends the agent loop; set once a stopAfterCall tool has
    // succeeded.
    bool stop = false;
    // Once a flushed result asks to be read, this stays set for the rest of the pass.
    bool needsReading = false;
    // Counts the results added by flush(). Fewer than the message has calls means that some were
    // never started.
    std::size_t appended = 0;
    std::vector<Future<CallOutcome>> pending;
    //! The tools by name (a later tool of the same name wins), and the names in order.
    std::map<std::string, DorvikLlmTool> tools;
    // Holds each name once, so a redefined tool does not count as two matches in resolveToolName.
    std::vector<std::string> names;

    void update() const
    {
        if (onUpdate)
            onUpdate();
    }

    // The pointer leads into the tools map, which is filled before the first call starts and not
    // changed afterwards.
    const DorvikLlmTool* toolFor(const std::string& callName) const
    {
        const std::optional<std::string> name = AgentToolPass::resolveToolName(callName, names);
        return name ? &tools.at(*name) : nullptr;
    }
};

std::string joined(const std::vector<std::string>& items, const std::string& separator)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i > 0 ? separator : std::string()) + items[i];
    return text;
}

std::string spaced(std::string name)
{
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

//! The call's arguments as the tool is to get them; fixes of repairArguments go to \a fixes.
std::optional<Json> preparedArguments(const DorvikLlmToolCall& call, const DorvikLlmTool& tool,
                                      std::vector<std::string>& fixes)
{
    std::optional<Json> arguments = call.arguments();
    const std::optional<utils::JsonSchema>& parameters = tool.parameters();
    // Keeps only keys the schema declares: with "path" declared, {"path":…,"mode":…} shrinks to
    // the path. A schema without properties leaves an empty object.
    if (tool.ignoreUnknownArguments() && arguments && parameters) {
        std::set<std::string> declared;
        if (parameters->properties()) {
            for (const auto& property : *parameters->properties())
                declared.insert(property.first);
        }
        Json kept = Json::object();
        for (const auto& [key, value] : arguments->items()) {
            if (declared.count(key))
                kept[key] = value;
        }
        arguments = std::move(kept);
    }
    if (parameters) {
        // Absent arguments go in as JSON null. Only an object is taken over, so without one the
        // arguments stay as they were.
        Json decoded = parameters->decodeStringified(arguments ? *arguments : Json());
        if (decoded.is_object())
            arguments = std::move(decoded);
    }
    // Runs last, so the tool's repair sees filtered and decoded arguments; it is skipped when
    // there are none.
    if (arguments && tool.repairArguments())
        arguments = tool.repairArguments()(arguments, [&fixes](const std::string& fix) { fixes.push_back(fix); });
    return arguments;
}

//! Tells the log of a failure of \a tool that the model is only told "Something went
//! wrong" of: the tool's name and the error, never the call's arguments.
void logUnexpected(const std::string& tool, const char* where, const std::exception_ptr& error)
{
    qCWarning(lcDorvikInference).noquote()
        << logging::text("AgentLoop: tool " + tool + " failed unexpectedly " + where, error);
}

//! Runs one call to its end; every failure becomes the result text.
Future<CallOutcome> runCall(std::shared_ptr<PassState> pass, ToolCallPtr call, std::optional<DorvikLlmTool> tool,
                            std::string spanId)
{
    if (!tool) {
        call->setFail("Tool \"" + spaced(call->name) + "\" not available");
        // The placeholder tool fills the outcome, so flush() can treat an unknown name like any
        // other failed call.
        co_return CallOutcome{call, DorvikLlmTool(call->name, "Unknown tool", {}), kNotFoundPrefix + call->name, {}};
    }
    std::string failure;
    std::string failurePreview;
    std::vector<std::string> fixes;
    std::optional<Json> arguments;
    try {
        arguments = preparedArguments(*call, *tool, fixes);
        // checkedParameters takes precedence over the declared parameters when a tool has both;
        // with neither, nothing is validated. Missing arguments are validated as JSON null.
        const std::optional<utils::JsonSchema>& schema =
            tool->checkedParameters() ? tool->checkedParameters() : tool->parameters();
        const std::vector<std::string> errors = schema ? schema->validate(arguments ? *arguments : Json(), "arguments")
                                                       : std::vector<std::string>{};
        if (!errors.empty()) {
            failurePreview = kInvalidInputPreview;
            failure = kFailedPrefix + joined(errors, "; ");
        }
    } catch (...) {
        logUnexpected(tool->name(), "while its arguments were read", std::current_exception());
        failurePreview = kSomethingWentWrong;
        failure = kSomethingWentWrong;
    }
    // Returns before startedAt is set and before the handler is called, so rejected arguments
    // cause no effect of the tool.
    if (!failure.empty()) {
        call->setFail(failurePreview);
        co_return CallOutcome{call, *tool, failure, {}};
    }

    const std::function<void()> onUpdate = pass->onUpdate;
    // Captures the call and the callback by value, so the callback does not keep the pass alive.
    const ToolPreviewCallback preview = [call, onUpdate](const std::string& text, const std::optional<std::string>& key) {
        call->setPreview(text, key);
        if (onUpdate)
            onUpdate();
    };
    call->startedAt = async::Clock::now();
    try {
        const DorvikLlmTool& handled = *tool;
        // The lambda captures by reference, which works because those locals live in this
        // coroutine's frame and the frame stays until the await is over.
        Future<ToolAnswer> running = runForAiTurn(
            *pass->conversation,
            [&] { return handled.handler()(call->id, arguments, preview, pass->conversation); }, spanId, tool->name());
        ToolAnswer answer = co_await running;
        // Has to come before the return below, which moves the payload out of the answer.
        call->setSuccess(answer.payload);
        // Corrections are put ahead of the tool's text so that the model learns the right form.
        // Fixes "a" and "b" give "Fixed for you: a; b. Send it this way next time." and then the
        // answer on a new line.
        std::string text = fixes.empty()
                               ? std::move(answer.text)
                               : "Fixed for you: " + joined(fixes, "; ") + ". Send it this way next time.\n" + answer.text;
        co_return CallOutcome{call, *tool, std::move(text), std::move(answer.payload)};
    } catch (const ToolValidationException& e) {
        failurePreview = kInvalidInputPreview;
        failure = kFailedPrefix + joined(e.errors(), "; ");
    } catch (const ToolErrorException& e) {
        failurePreview = kToolErrorPreview;
        failure = kFailedPrefix + e.message();
    } catch (...) {
        logUnexpected(tool->name(), "while it ran", std::current_exception());
        failurePreview = kSomethingWentWrong;
        failure = kSomethingWentWrong;
    }
    call->setFail(failurePreview);
    co_return CallOutcome{call, *tool, failure, {}};
}

//! The runner of \a call; once it finished, the call leaves the running list and the latest
//! preview of the newest call still running is shown again.
Future<CallOutcome> tracked(std::shared_ptr<PassState> pass, ToolCallPtr call, Future<CallOutcome> runner)
{
    CallOutcome outcome = co_await runner;
    auto& running = pass->running;
    running.erase(std::remove(running.begin(), running.end(), call), running.end());
    const ToolPreviewCallback& onToolPreview = pass->conversation->onToolPreview;
    // The list is in start order, so back() is the newest call. If A, B and C run and C ends, B's
    // last preview is shown again; if B has none yet, nothing changes.
    if (onToolPreview && !running.empty()) {
        const auto latest = pass->previews.find(running.back()->id);
        if (latest != pass->previews.end())
            onToolPreview(latest->second, std::nullopt);
    }
    co_return outcome;
}

void start(const std::shared_ptr<PassState>& pass, const ToolCallPtr& call, std::optional<DorvikLlmTool> tool)
{
    std::string spanId = newUuidV4();
    pass->spans[call->id] = SpanEntry{spanId, async::Clock::now()};
    // Listed before the runner exists: a call that finishes at once would otherwise be removed
    // before it was added, and then stay in the list for good.
    pass->running.push_back(call);
    Future<CallOutcome> runner = runCall(pass, call, std::move(tool), std::move(spanId));
    pass->pending.push_back(tracked(pass, call, std::move(runner)));
}

//! Appends the pending results in call order; answers whether one of them failed.
Future<bool> flush(std::shared_ptr<PassState> pass)
{
    std::vector<Future<CallOutcome>> pending = std::move(pass->pending);
    // A moved-from vector has an unspecified content, so it is cleared before later calls are
    // added.
    pass->pending.clear();
    // Every runner was started already: waiting in order only orders the appending.
    std::vector<CallOutcome> outcomes;
    // All outcomes are collected before the first is appended, so the results of a batch enter the
    // transcript without a suspension between them.
    outcomes.reserve(pending.size());
    for (const Future<CallOutcome>& result : pending) {
        CallOutcome outcome = co_await result;
        outcomes.push_back(std::move(outcome));
    }
    bool failed = false;
    DorvikLlmConversation& conversation = *pass->conversation;
    for (const CallOutcome& outcome : outcomes) {
        const DorvikLlmToolCall& call = *outcome.call;
        // Success is required: after a failed call the loop goes on, and the model can react to
        // the error text.
        if (outcome.tool.stopAfterCall() && call.status == DorvikLlmToolCallStatus::success)
            pass->stop = true;
        if (outcome.tool.needsReading() && outcome.tool.needsReading()(outcome.payload))
            pass->needsReading = true;
        const auto span = pass->spans.find(call.id);
        if (span != pass->spans.end() && pass->analytics)
            pass->analytics->toolSpan(conversation, call, outcome.text, pass->stepSpan, span->second.spanId,
                                      span->second.start);
        conversation.addMessage(DorvikLlmMessage::tool(call.id, outcome.text, outcome.tool));
        if (call.status == DorvikLlmToolCallStatus::fail)
            failed = true;
    }
    pass->update();
    pass->appended += outcomes.size();
    co_return failed;
}

//! A call after \a index names a tool whose results must be read.
bool laterCallNeedsReading(const PassState& pass, const ToolCallList& calls, std::size_t index)
{
    for (std::size_t i = index + 1; i < calls.size(); ++i) {
        const DorvikLlmTool* tool = pass.toolFor(calls[i]->name);
        // Only asks whether the tool has such a predicate, because the later call has no payload
        // yet; flush() evaluates it on the real one.
        if (tool && tool->needsReading())
            return true;
    }
    return false;
}

//! The calls from \a first on never started: "Not run" results after a cancel, else they
//! leave the message with their parts and the signature carriers left at its end.
void settleUnstarted(PassState& pass, const ToolCallList& calls, std::size_t first)
{
    DorvikLlmConversation& conversation = *pass.conversation;
    // After a cancel the calls stay in the message, so each needs a result of its own to answer
    // it.
    if (conversation.isCancelled()) {
        for (std::size_t i = first; i < calls.size(); ++i) {
            DorvikLlmToolCall& call = *calls[i];
            call.setPreview(kAbortedPreview);
            call.status = DorvikLlmToolCallStatus::cancelled;
            call.finishedAt = QDateTime::currentDateTime();
            conversation.addMessage(std::make_shared<DorvikLlmMessage>(
                DorvikLlmMessageRole::tool, call.id,
                std::vector<MessagePartPtr>{ToolResultPart::make(call.id, call.name, TextToolOutput{kNotRun})}));
        }
        return;
    }
    // Without a cancel, an earlier failure stopped the pass. The calls are removed as if never
    // made, and the model can issue them again once it has seen the error.
    std::set<std::string> notRun;
    for (std::size_t i = first; i < calls.size(); ++i)
        notRun.insert(calls[i]->id);
    DorvikLlmMessage& message = *pass.message;
    ToolCallList kept;
    for (const ToolCallPtr& call : message.liveToolCalls()) {
        if (!notRun.count(call->id))
            kept.push_back(call);
    }
    message.overrideToolCalls(kept);
    std::vector<MessagePartPtr> parts;
    for (const MessagePartPtr& part : message.parts()) {
        const auto* call = partAs<ToolCallPart>(part);
        if (!call || !notRun.count(call->id()))
            parts.push_back(part);
    }
    // Several carriers can pile up once the calls between them are gone: call, carrier, call,
    // carrier, call with the last two not run leaves call, carrier, carrier, and both carriers go.
    while (!parts.empty() && partAs<ReasoningPart>(parts.back()) && parts.back()->metadataOf(kVertexProviderKey))
        parts.pop_back();
    message.replaceParts(std::move(parts));
}

void installPreviewSinks(const std::shared_ptr<PassState>& pass, const ToolCallList& calls)
{
    const std::weak_ptr<PassState> weakPass = pass;
    const std::weak_ptr<DorvikLlmConversation> weakConversation = pass->conversation;
    for (const ToolCallPtr& call : calls) {
        // Weak: the call outlives the pass, and the conversation holds the call.
        call->previewSink = [weakPass, weakConversation, id = call->id](const std::string& text,
                                                                         const std::optional<std::string>& key) {
            // Once the pass is gone its preview map is too, and only the forwarding to the
            // conversation remains.
            if (const auto state = weakPass.lock())
                state->previews[id] = text;
            if (const auto conversation = weakConversation.lock(); conversation && conversation->onToolPreview)
                conversation->onToolPreview(text, key);
        };
    }
}

Future<bool> runPass(std::shared_ptr<PassState> pass)
{
    DorvikLlmConversation& conversation = *pass->conversation;
    // A copy, so the indexes below stay valid while the message's own list is rewritten.
    const ToolCallList calls = pass->message->toolCalls();
    // Calls read from parts become the message's own, so their outcomes stay on it.
    if (pass->message->liveToolCalls().empty())
        pass->message->overrideToolCalls(calls);
    pass->stepSpan = conversation.spanId;
    if (conversation.onToolPreview)
        installPreviewSinks(pass, calls);
    for (const DorvikLlmTool& tool : conversation.tools()) {
        // Checked ahead of the insertion, after which the name would always be found and never
        // reach the list.
        if (!pass->tools.count(tool.name()))
            pass->names.push_back(tool.name());
        pass->tools.insert_or_assign(tool.name(), tool);
    }

    // Declared outside the loop because after a break it marks the first call that was not
    // started.
    std::size_t next = 0;
    for (; next < calls.size(); ++next) {
        const ToolCallPtr& call = calls[next];
        // Checked before each call. Calls already running are not dropped here; their results are
        // still flushed below.
        if (conversation.isCancelled())
            break;
        std::optional<DorvikLlmTool> tool;
        if (const std::optional<std::string> name = AgentToolPass::resolveToolName(call->name, pass->names)) {
            // Writes the resolved name back, so the call carries the name of the tool that really
            // runs. An unresolved name leaves the tool empty, and runCall then reports it as not
            // found.
            call->name = *name;
            tool = pass->tools.at(*name);
        }
        if (tool && tool->stopAfterCall()) {
            if (!pass->pending.empty()) {
                Future<bool> flushed = flush(pass);
                const bool failed = co_await flushed;
                if (failed)
                    break;
            }
            // Looks both ways: at results already flushed in this pass and at calls still to come.
            // Either one means the model should see something before this tool acts.
            if (tool->holdUntilRead() && (pass->needsReading || laterCallNeedsReading(*pass, calls, next))) {
                call->setFail(kHeldPreview);
                // Queued as a finished future to keep its place in the order. Being marked as
                // failed, it also makes the flush before a later stopAfterCall tool report a
                // failure.
                pass->pending.push_back(Future<CallOutcome>::ready(CallOutcome{call, *tool, *tool->holdUntilRead(), {}}));
                continue;
            }
        }
        // A stopAfterCall tool waits for the calls before it, but calls after it start without
        // waiting for it.
        start(pass, call, std::move(tool));
    }
    if (!pass->pending.empty()) {
        Future<bool> flushed = flush(pass);
        co_await flushed;
    }
    // True only after a break, when next is the index of the first unstarted call.
    if (pass->appended < calls.size())
        settleUnstarted(*pass, calls, next);
    pass->update();
    co_return pass->stop;
}

} // namespace agent_tools_local

Future<bool> AgentToolPass::execute(ConversationPtr conversation, MessagePtr message, std::function<void()> onUpdate,
                                    const AiAnalytics* analytics)
{
    auto pass = std::make_shared<agent_tools_local::PassState>();
    pass->conversation = std::move(conversation);
    pass->message = std::move(message);
    pass->onUpdate = std::move(onUpdate);
    // A plain pointer that may be null, as flush() checks; when set, it must stay valid until the
    // pass ends.
    pass->analytics = analytics;
    return agent_tools_local::runPass(std::move(pass));
}

// Tries an exact match, then a single tool whose name contains the called one, then the most
// similar name. "search" finds "web_search" if no other name contains it.
std::optional<std::string> AgentToolPass::resolveToolName(const std::string& callName,
                                                          const std::vector<std::string>& names)
{
    if (std::find(names.begin(), names.end(), callName) != names.end())
        return callName;
    std::optional<std::string> containing;
    int containingCount = 0;
    for (const std::string& name : names) {
        if (name.find(callName) != std::string::npos) {
            containing = name;
            ++containingCount;
        }
    }
    // With two or more containing names the choice is ambiguous and is left to the similarity
    // score.
    if (containingCount == 1)
        return containing;
    const QString wanted = QString::fromStdString(callName);
    double best = -1.0;
    std::optional<std::string> bestName;
    for (const std::string& name : names) {
        const double score = utils::TextSimilarityUtils::_computeSimilarityScore(wanted, QString::fromStdString(name));
        // The strict comparison keeps the earlier name on a tie. Starting from -1.0 lets even a
        // score of 0 be recorded, and the threshold below then decides whether it counts.
        if (score > best) {
            best = score;
            bestName = name;
        }
    }
    if (bestName && best >= utils::TextSimilarityUtils::kSimilarThreshold)
        return bestName;
    return std::nullopt;
}

} // namespace pellum::dorvik
