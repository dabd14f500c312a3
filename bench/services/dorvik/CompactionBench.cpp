// History compaction's transcript of a 2,000-message assistant conversation (user turns,
// answers and tool calls with their results), beside a plain JSON serialisation of the
// same messages.
#include "services/collection/models/CollectionEnvironment.h"
#include "services/dorvik/models/DorvikLlmMessage.h"
#include "services/dorvik/models/DorvikLlmTool.h"
#include "services/dorvik/varnel/VarnelTranscript.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace pellum::dorvik::varnel::compaction_bench {

// Times two renderings of one synthetic conversation: varnelRenderSpan's transcript and a JSON
// dump of roles, contents and calls. Both benchmarks build their messages with conversation()
// before the timing loop, so only the rendering is measured. The builder repeats a turn of four
// messages (question, tool call, tool result, answer). The two benchmarks share no state, so they
// can run in either order or alone.
std::vector<MessagePtr> conversation()
{
    // The handler is never run here; the tool exists because DorvikLlmMessage::tool takes one for
    // a result message.
    const DorvikLlmTool tool("search_records", "Searches.", [](const std::string&, const std::optional<Json>&,
                                                               const ToolPreviewCallback&,
                                                               const std::shared_ptr<DorvikLlmConversation>&) {
        return Future<ToolAnswer>::ready(ToolAnswer{});
    });
    const std::string question = "<user_message>Which invoices from   Anna came in this week, and which of them are "
                                 "still unpaid?</user_message>\n<now>Monday 3 March 2025, 2:05 PM (2025-03-03 14:05), "
                                 "UTC+01:00</now>";
    const std::string answer(900, 'a');
    const std::string result(1500, 'r');
    std::vector<MessagePtr> messages;
    int call = 0;
    // A turn adds four messages, so the loop ends after 500 turns at exactly 2,000, with ids
    // call_0 to call_499. Answers and results alone come to 500 * (900 + 1,500) = 1,200,000
    // characters.
    while (messages.size() < 2000) {
        messages.push_back(DorvikLlmMessage::user(question));
        // The call and its result carry this same id, which ties the two messages together.
        const std::string id = "call_" + std::to_string(call++);
        auto calls = std::make_shared<ToolCallList>();
        calls->push_back(std::make_shared<DorvikLlmToolCall>(
            id, "search_records", R"({"collection":"Invoices","instructions":"from Anna, this week, unpaid first"})"));
        DorvikLlmMessage::AssistantParts withCall;
        withCall.toolCalls = calls;
        messages.push_back(DorvikLlmMessage::assistant(std::move(withCall)));
        messages.push_back(DorvikLlmMessage::tool(id, result, tool));
        DorvikLlmMessage::AssistantParts text;
        text.content = answer;
        messages.push_back(DorvikLlmMessage::assistant(std::move(text)));
    }
    return messages;
}

void BM_RenderSpan(benchmark::State& state)
{
    const std::vector<MessagePtr> messages = conversation();
    const collection::CollectionEnvironment environment;
    for (auto _ : state) {
        QString transcript = varnelRenderSpan(messages, messages.size(), environment);
        benchmark::DoNotOptimize(transcript);
    }
    state.counters["messages"] = static_cast<double>(messages.size());
}
BENCHMARK(BM_RenderSpan)->Unit(benchmark::kMillisecond);

// The baseline: each message's role and content, and each call's name and arguments, as a
// JSON array written out.
void BM_PlainJsonOfTheSameMessages(benchmark::State& state)
{
    const std::vector<MessagePtr> messages = conversation();
    for (auto _ : state) {
        Json list = Json::array();
        for (const MessagePtr& message : messages) {
            // The content key is present in every entry: value_or turns an absent content into an
            // empty string.
            Json entry = {{"role", roleText(message->role())}, {"content", message->content().value_or("")}};
            // The first push_back turns the new, null "calls" value into an array, so messages
            // without calls get no such key. The arguments go in as text and are escaped as a JSON
            // string, not parsed.
            for (const ToolCallPtr& call : message->toolCalls())
                entry["calls"].push_back({{"name", call->name}, {"arguments", call->argumentsText}});
            list.push_back(std::move(entry));
        }
        std::string text = list.dump();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_PlainJsonOfTheSameMessages)->Unit(benchmark::kMillisecond);

} // namespace pellum::dorvik::varnel::compaction_bench
