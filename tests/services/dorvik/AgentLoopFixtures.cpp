/*
 * Builds the scripted side of agent loop tests and drives a run on fake time, with no network.
 * Small builders make replies, steps, errors and tools; steps queue up in the provider, which
 * takes them from the front as the loop calls for the model. The fixture wires provider and sink
 * into a loop, starts it on one conversation, then alternates settling and clock jumps until the
 * run's future is ready. Custom ports must go through loop() before start(), which otherwise
 * builds a default loop.
 */
#include "tests/services/dorvik/AgentLoopFixtures.h"

#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/models/DorvikUuid.h"

namespace pellum::dorvik::test {

std::vector<Json> RecordingAiAnalyticsSink::eventsNamed(const std::string& event) const
{
    std::vector<Json> named;
    for (const auto& [name, properties] : events) {
        if (name == event)
            named.push_back(properties);
    }
    return named;
}

Future<StepResult> ScriptedProvider::callModel(ConversationPtr conversation, CallOptions options)
{
    // Recorded before the script is consulted, so an unscripted call leaves an entry too.
    seen.push_back(Seen{conversation->reasoningEffort, conversation->spanId, conversation->messages.size()});
    if (steps.empty()) {
        ADD_FAILURE() << "the loop asked for an unscripted step";
        return Future<StepResult>::ready(replyOf("unscripted"));
    }
    // Taken off the queue before it runs, so a step may itself queue further steps without
    // disturbing the one in progress.
    Step step = std::move(steps.front());
    steps.pop_front();
    return step(conversation, options);
}

StepResult replyOf(const std::string& text, const std::vector<CallSpec>& calls, FinishReason finish,
                   std::int64_t inputTokens)
{
    DorvikLlmMessage::AssistantParts parts;
    parts.id = "reply-" + newUuidV4();
    if (!text.empty())
        parts.content = text;
    // Allocated even without calls: a plain text reply carries an empty list, not a null one.
    parts.toolCalls = std::make_shared<ToolCallList>();
    for (const CallSpec& call : calls)
        parts.toolCalls->push_back(std::make_shared<DorvikLlmToolCall>(call.id, call.name, call.args));
    DorvikLlmUsageDetails usage;
    usage.inputTokens = inputTokens;
    usage.outputTokens = 2;
    return StepResult(DorvikLlmMessage::assistant(std::move(parts)), finish, usage);
}

ScriptedProvider::Step answer(StepResult result)
{
    return [result](const ConversationPtr&, const LlmProvider::CallOptions&) { return Future<StepResult>::ready(result); };
}

ScriptedProvider::Step answerAfterDraft(StepResult result)
{
    return [result](const ConversationPtr& conversation, const LlmProvider::CallOptions& options) {
        // The draft shares the final reply's id, so a loop that merely appended the reply would
        // leave two messages with one id.
        conversation->addMessage(std::make_shared<DorvikLlmMessage>(DorvikLlmMessageRole::assistant, result.message()->id(),
                                                                    std::vector<MessagePartPtr>{TextPart::make("dra")}));
        if (options.onUpdate)
            options.onUpdate();
        return Future<StepResult>::ready(result);
    };
}

ProviderException httpError(int status, const std::string& body)
{
    return ProviderException(QStringLiteral("HTTP %1").arg(status), status, QString::fromStdString(body));
}

DorvikLlmTool toolNamed(const std::string& name, DorvikLlmTool::Options options, DorvikLlmTool::Handler handler,
                        const std::string& text)
{
    // The text serves this default handler only; a handler passed in decides its own answer.
    if (!handler) {
        handler = [text](const std::string&, const std::optional<Json>&, const ToolPreviewCallback&,
                         const std::shared_ptr<DorvikLlmConversation>&) {
            return Future<ToolAnswer>::ready(ToolAnswer{text, {}});
        };
    }
    return DorvikLlmTool(name, "A tool named " + name + ".", std::move(handler), std::move(options));
}

std::vector<std::string> resultsOf(const DorvikLlmConversation& conversation)
{
    std::vector<std::string> results;
    for (const MessagePtr& message : conversation.messages) {
        if (const ToolResultPart* result = message->toolResult())
            results.push_back(result->id() + ": " + result->output().readText());
    }
    return results;
}

AgentLoop& AgentLoopTest::loop(AgentLoopPorts ports)
{
    ports.provider = m_provider;
    if (!ports.analytics)
        ports.analytics = m_analytics;
    ports.retry.onRetry = nullptr;
    // Replaces and destroys an earlier loop, so a reference from a previous call must not be used
    // afterwards.
    m_loop = std::make_unique<AgentLoop>(std::move(ports));
    return *m_loop;
}

Future<AgentRunResult> AgentLoopTest::start(LlmProvider::CallOptions options)
{
    if (!m_loop)
        loop();
    if (!options.onUpdate)
        options.onUpdate = [this] { ++m_updates; };
    return m_loop->run(m_conversation, std::move(options));
}

AgentRunResult AgentLoopTest::runToEnd(LlmProvider::CallOptions options)
{
    return finish(start(std::move(options)));
}

void AgentLoopTest::waitFor(const std::function<bool()>& done)
{
    // Settling comes first, so a condition that needs no time leaves the clock alone. A wait of 2
    // s takes four advances of 500 ms; 2000 rounds make the 1000 s of the failure text.
    for (int i = 0; i < 2000; ++i) {
        ::pellum::test::settle();
        if (done())
            return;
        m_clock.advance(std::chrono::milliseconds(500));
    }
    ADD_FAILURE() << "the run did not end within 1000 s of fake time";
}

} // namespace pellum::dorvik::test
