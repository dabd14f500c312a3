#pragma once

#include "core/async/Clock.h"
#include "services/dorvik/inference/StepContract.h"
#include "services/dorvik/inference/rest/AgentLoop.h"
#include "services/dorvik/inference/rest/core/AiAnalytics.h"

#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellum::dorvik::test {

//! Keeps every event the loop records.
class RecordingAiAnalyticsSink : public AiAnalyticsSink
{
public:
    void track(const std::string& event, const Json& properties) override { events.emplace_back(event, properties); }
    //! The properties of every \a event, in order.
    std::vector<Json> eventsNamed(const std::string& event) const;

    std::vector<std::pair<std::string, Json>> events;
};

//! \brief A provider in process: each step answers the next scripted step.
class ScriptedProvider : public LlmProvider
{
public:
    using Step = std::function<Future<StepResult>(const ConversationPtr& conversation, const CallOptions& options)>;

    //! What the conversation showed at each call.
    struct Seen
    {
        std::optional<std::string> effort;
        std::optional<std::string> spanId;
        std::size_t messages = 0;
    };

    ScriptedProvider() : LlmProvider(ProviderContext{}) {}
    QString name() const override { return QStringLiteral("openai"); }
    //! The next step; a step beyond the script fails the test and answers "unscripted".
    Future<StepResult> callModel(ConversationPtr conversation, CallOptions options) override;

    std::deque<Step> steps;
    std::vector<Seen> seen;
};

//! A call of the model's reply.
struct CallSpec
{
    std::string id;
    std::string name;
    std::string args = "{}";
};

//! A reply with \a text (absent when empty), \a calls, \a finish and \a usage (input tokens).
StepResult replyOf(const std::string& text, const std::vector<CallSpec>& calls = {},
                   FinishReason finish = FinishReason::stop, std::int64_t inputTokens = 1);
//! A step answering \a result.
ScriptedProvider::Step answer(StepResult result);
//! A step that publishes a draft of \a result first (under its id), as a streaming provider does.
ScriptedProvider::Step answerAfterDraft(StepResult result);
//! A step failing with \a error.
template<typename E>
ScriptedProvider::Step failWith(E error)
{
    return [error](const ConversationPtr&, const LlmProvider::CallOptions&) {
        return Future<StepResult>::failed(std::make_exception_ptr(error));
    };
}
//! HTTP \a status with \a body.
ProviderException httpError(int status, const std::string& body = "{}");

//! A tool whose handler answers \a text (or runs \a handler when given).
DorvikLlmTool toolNamed(const std::string& name, DorvikLlmTool::Options options = {},
                        DorvikLlmTool::Handler handler = {}, const std::string& text = "ok");

//! The result texts of the tool messages of \a conversation, in order, as "id: text".
std::vector<std::string> resultsOf(const DorvikLlmConversation& conversation);

//! \brief A scripted provider, a recording sink and a fake clock around one conversation.
class AgentLoopTest : public ::testing::Test
{
protected:
    //! A loop over the scripted provider; \a ports are used for everything else.
    AgentLoop& loop(AgentLoopPorts ports = {});
    //! Runs the conversation to its end, advancing the fake clock through retry waits.
    AgentRunResult runToEnd(LlmProvider::CallOptions options = {});
    //! Starts a run; finish it with finish().
    Future<AgentRunResult> start(LlmProvider::CallOptions options = {});
    //! Waits, advancing the fake clock, until \a future is ready; answers its value.
    template<typename T>
    T finish(const Future<T>& future)
    {
        waitFor([&] { return future.isReady(); });
        return future.result();
    }
    void waitFor(const std::function<bool()>& done);

    async::FakeClock m_clock;
    std::shared_ptr<ScriptedProvider> m_provider = std::make_shared<ScriptedProvider>();
    std::shared_ptr<RecordingAiAnalyticsSink> m_analytics = std::make_shared<RecordingAiAnalyticsSink>();
    ConversationPtr m_conversation = DorvikLlmConversation::withSystemPrompt("You help.");
    int m_updates = 0;
    std::unique_ptr<AgentLoop> m_loop;
};

} // namespace pellum::dorvik::test
