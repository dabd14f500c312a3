// The OpenAI-compatible format's two costs per step, each beside a plain JSON pass over the
// same content, with the ratio printed as the counter "ratio_to_plain":
// - reading a reply of 2,000 events (text deltas, and one call whose 50 KB of arguments
//   come in pieces) against parsing the same events;
// - the body of one request for a 1,000-message conversation with 20 tools (history
//   repair, mapping, encoding) against dumping the same content; the same body in the
//   Anthropic format (its tools hash and the check of the sent prefix included: each run
//   compares the history with the one the run before sent) and in the Gemini format.
#include "services/dorvik/inference/LlmHttpClient.h"
#include "services/dorvik/inference/rest/providers/AnthropicProvider.h"
#include "services/dorvik/inference/rest/providers/OpenAiProvider.h"
#include "services/dorvik/inference/rest/providers/VertexProvider.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmTool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace pellum::dorvik::openai_bench {

using Clock = std::chrono::steady_clock;

constexpr int kTextEvents = 1500;
constexpr int kArgumentEvents = 500;
constexpr int kArgumentPieceBytes = 100;

//! The reply's events: text deltas, one call opened and its argument pieces, the finish.
const std::vector<std::string>& replyEvents()
{
    static const std::vector<std::string> events = [] {
        std::vector<std::string> out;
        for (int i = 0; i < kTextEvents; ++i)
            out.push_back(R"({"id":"chatcmpl-b","choices":[{"index":0,"delta":{"content":"word )" + std::to_string(i) + R"( "}}]})");
        out.push_back(R"({"id":"chatcmpl-b","choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"id":"call_1","type":"function","function":{"name":"draft_records","arguments":"{\"notes\":\""}}]}}]})");
        const std::string piece(kArgumentPieceBytes, 'x');
        for (int i = 0; i < kArgumentEvents - 2; ++i)
            out.push_back(R"({"id":"chatcmpl-b","choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"function":{"arguments":")" + piece + R"("}}]}}]})");
        out.push_back(R"({"id":"chatcmpl-b","choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"function":{"arguments":"\"}"}}]},"finish_reason":"tool_calls"}]})");
        return out;
    }();
    return events;
}

double secondsOf(Clock::duration elapsed)
{
    return std::chrono::duration<double>(elapsed).count();
}

//! Seconds per run of \a pass, over a few runs.
template<typename Pass>
double plainSeconds(Pass pass)
{
    constexpr int runs = 20;
    const auto start = Clock::now();
    for (int i = 0; i < runs; ++i)
        pass();
    return secondsOf(Clock::now() - start) / runs;
}

void BM_OpenAiReplyOf2000Events(benchmark::State& state)
{
    const std::vector<std::string>& events = replyEvents();
    std::vector<QString> payloads;
    for (const std::string& event : events)
        payloads.push_back(QString::fromStdString(event));
    double readerSeconds = 0;
    std::size_t argumentBytes = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto conversation = DorvikLlmConversation::withSystemPrompt("");
        OpenAiReplyReader reader(conversation, {});
        for (const QString& payload : payloads)
            reader.onSseEvent(payload);
        const StepResult reply = reader.finish(StreamResult{200, {}});
        argumentBytes = reply.message()->toolCalls().front()->argumentsText.size();
        readerSeconds += secondsOf(Clock::now() - start);
    }
    if (argumentBytes < kArgumentPieceBytes * (kArgumentEvents - 2))
        state.SkipWithError("the call's arguments were not gathered");
    const double plain = plainSeconds([&] {
        std::size_t values = 0;
        for (const std::string& event : events)
            values += nlohmann::json::parse(event).size();
        benchmark::DoNotOptimize(values);
    });
    state.counters["ratio_to_plain"] = readerSeconds / static_cast<double>(state.iterations()) / plain;
}
BENCHMARK(BM_OpenAiReplyOf2000Events)->Unit(benchmark::kMillisecond);

//! A conversation of 1,000 messages (users, assistants with a call, results) and 20 tools.
ConversationPtr longConversationWithTools()
{
    auto conversation = DorvikLlmConversation::withSystemPrompt("You keep the records of a small team.");
    std::vector<DorvikLlmTool> tools;
    for (int t = 0; t < 20; ++t) {
        DorvikLlmTool::Options options;
        options.parameters = DorvikLlmTool::Properties{
            {"query", utils::JsonSchema(utils::JsonParameterType::String,
                                        utils::JsonSchema::Fields().withRequired().withDescription("What to look for"))},
            {"limit", utils::JsonSchema(utils::JsonParameterType::Integer)},
        };
        tools.emplace_back("tool_" + std::to_string(t), "Looks records up by their text.",
                           [](const std::string&, const std::optional<Json>&, const ToolPreviewCallback&, const ConversationPtr&) {
                               return Future<ToolAnswer>::ready(ToolAnswer{"ok", {}});
                           },
                           std::move(options));
    }
    conversation->addTools(tools);
    for (int i = 0; conversation->messages.size() < 1000; ++i) {
        const std::string id = "call_" + std::to_string(i);
        conversation->messages.push_back(DorvikLlmMessage::user("Please find the record about item " + std::to_string(i) + "."));
        DorvikLlmMessage::AssistantParts parts;
        parts.content = "Looking it up.";
        parts.toolCalls = std::make_shared<ToolCallList>(
            ToolCallList{std::make_shared<DorvikLlmToolCall>(id, "tool_1", R"({"query":"item )" + std::to_string(i) + R"("})")});
        conversation->messages.push_back(DorvikLlmMessage::assistant(std::move(parts)));
        conversation->messages.push_back(DorvikLlmMessage::tool(id, "One record: item " + std::to_string(i) + ".", tools[1]));
    }
    return conversation;
}

//! The same content as plain JSON: one object per message and per tool.
Json plainContentOf(const DorvikLlmConversation& conversation)
{
    Json content = Json::object();
    Json messages = Json::array();
    for (const MessagePtr& message : conversation.messages) {
        Json entry{{"role", roleText(message->role())}, {"content", message->content().value_or("")}};
        for (const ToolCallPtr& call : message->toolCalls())
            entry["calls"].push_back(Json{{"id", call->id}, {"name", call->name}, {"arguments", call->argumentsText}});
        messages.push_back(std::move(entry));
    }
    content["messages"] = std::move(messages);
    for (const DorvikLlmTool& tool : conversation.tools())
        content["tools"].push_back(Json{{"name", tool.name()}, {"description", tool.description()}, {"parameters", tool.parameters()->toJson()}});
    return content;
}

//! The body of \a requestText for the long conversation, beside a plain dump of its content.
template<typename RequestText>
void requestOf1000Messages(benchmark::State& state, RequestText requestText)
{
    const ConversationPtr conversation = longConversationWithTools();
    double bodySeconds = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        bytes = requestText(*conversation).size();
        bodySeconds += secondsOf(Clock::now() - start);
    }
    const Json plain = plainContentOf(*conversation);
    const double plainDump = plainSeconds([&] { benchmark::DoNotOptimize(plain.dump().size()); });
    state.counters["body_bytes"] = static_cast<double>(bytes);
    state.counters["ratio_to_plain"] = bodySeconds / static_cast<double>(state.iterations()) / plainDump;
    // The most ratio_to_plain this bench holds a request body to.
    state.counters["goal"] = 3;
}

const QString kBenchBase = QStringLiteral("http://127.0.0.1:1");

void BM_OpenAiRequestOf1000Messages(benchmark::State& state)
{
    const OpenAiProvider provider(ProviderContext{}, LanguageModel{QStringLiteral("bench")}, kBenchBase, std::nullopt);
    requestOf1000Messages(state, [&](const DorvikLlmConversation& c) { return provider.requestText(c); });
}
BENCHMARK(BM_OpenAiRequestOf1000Messages)->Unit(benchmark::kMillisecond);

void BM_AnthropicRequestOf1000Messages(benchmark::State& state)
{
    AnthropicProvider provider(ProviderContext{}, LanguageModel{QStringLiteral("bench")}, kBenchBase, std::nullopt);
    requestOf1000Messages(state, [&](const DorvikLlmConversation& c) { return provider.requestText(c); });
}
BENCHMARK(BM_AnthropicRequestOf1000Messages)->Unit(benchmark::kMillisecond);

void BM_VertexRequestOf1000Messages(benchmark::State& state)
{
    const VertexProvider provider(ProviderContext{}, LanguageModel{QStringLiteral("bench")}, kBenchBase, std::nullopt);
    requestOf1000Messages(state, [&](const DorvikLlmConversation& c) { return provider.requestText(c); });
}
BENCHMARK(BM_VertexRequestOf1000Messages)->Unit(benchmark::kMillisecond);

} // namespace pellum::dorvik::openai_bench
