// The agent loop's repetition check on three similar replies of 50 KB each (the check runs
// on the UI thread after every reply without a call), beside the n-gram similarity of the
// same texts; the ratio is printed as the counter "ratio_to_ngram".
#include "core/utils/TextSimilarityUtils.h"
#include "services/dorvik/inference/rest/AgentLoop.h"
#include "services/dorvik/models/DorvikLlmConversation.h"

#include <benchmark/benchmark.h>

#include <QtCore/QString>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace pellum::dorvik::repetition_bench {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReplyBytes = 50'000;

//! A text of words drawn by a fixed generator; in replies after the first, every
//! \a editEvery-th word is another one, so the three are alike without being equal.
std::string replyText(int variant, int editEvery)
{
    static const char* const words[] = {"record", "customer", "invoice", "delivery", "address", "phone", "amount",
                                        "check",  "the",      "for",     "again",    "with",    "order", "price",
                                        "today",  "contact",  "status",  "draft",    "search",  "found"};
    std::uint32_t state = 12345;
    std::string text;
    for (int i = 0; text.size() < kReplyBytes; ++i) {
        state = state * 1664525u + 1013904223u;
        if (variant > 0 && i % editEvery == variant)
            text += std::string(words[((state >> 16) + 7 * variant) % 20]) + " ";
        else
            text += std::string(words[(state >> 16) % 20]) + " ";
    }
    text.resize(kReplyBytes);
    return text;
}

ConversationPtr threeSimilarReplies()
{
    auto conversation = DorvikLlmConversation::withSystemPrompt("");
    for (int variant = 0; variant < 3; ++variant) {
        DorvikLlmMessage::AssistantParts parts;
        parts.content = replyText(variant, 40);
        conversation->messages.push_back(DorvikLlmMessage::assistant(std::move(parts)));
    }
    return conversation;
}

void BM_RepetitionOfThree50KbReplies(benchmark::State& state)
{
    const ConversationPtr conversation = threeSimilarReplies();
    bool repeating = false;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        repeating = AgentLoop::isRepeating(*conversation);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (!repeating)
        state.SkipWithError("the three replies were not taken for a repetition");
    std::vector<QString> texts;
    for (const MessagePtr& message : conversation->messages)
        texts.push_back(QString::fromStdString(*message->content()));
    constexpr int runs = 10;
    const auto start = Clock::now();
    for (int i = 0; i < runs; ++i) {
        double score = utils::TextSimilarityUtils::ngramSimilarity(texts[2], texts[1])
                       + utils::TextSimilarityUtils::ngramSimilarity(texts[1], texts[0]);
        benchmark::DoNotOptimize(score);
    }
    const double ngram = std::chrono::duration<double>(Clock::now() - start).count() / runs;
    const double perRun = seconds / static_cast<double>(state.iterations());
    state.counters["repetition_ms"] = perRun * 1000.0;
    state.counters["ngram_ms"] = ngram * 1000.0;
    state.counters["ratio_to_ngram"] = perRun / ngram;
    // The most ratio_to_ngram this bench holds the check to.
    state.counters["goal"] = 3;
}
BENCHMARK(BM_RepetitionOfThree50KbReplies)->Unit(benchmark::kMillisecond);

} // namespace pellum::dorvik::repetition_bench
