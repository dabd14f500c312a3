// History compaction of the assistant's conversation: the older turns folded into one
// summary message before a turn, when the last prompt was large or the conversation idle.
#include "services/dorvik/varnel/VarnelCompaction.h"

#include "core/errors/RequiredPorts.h"

#include "core/async/Guarded.h"
#include "services/dorvik/varnel/VarnelPrompt.h"
#include "services/dorvik/varnel/VarnelTranscript.h"

#include <algorithm>
#include <cctype>

namespace pellum::dorvik::varnel {
namespace varnel_compaction_local {

// Two limits decide between two ways of folding. A last prompt of 260,000 tokens is folded
// straight away through a model summary; one of 120,000 is folded only after a pause longer than
// kIdle, and then as a plain transcript; one of 90,000 is left alone.
constexpr long long kSummaryTokens = 250'000;
constexpr long long kTranscriptTokens = 100'000;
constexpr async::Clock::Duration kIdle{300'000};

// For text of nothing but whitespace, first is end() and last.base() is begin(), so the comparison
// fails and an empty string comes back instead of a reversed range. The unsigned char parameter
// matters because std::isspace is undefined for negative values.
std::string trimmed(const std::string& text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    const auto last = std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) { return std::isspace(c) != 0; });
    return first < last.base() ? std::string(first, last.base()) : std::string();
}

} // namespace varnel_compaction_local

VarnelCompaction::VarnelCompaction(VarnelCompactionPorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    requirePorts("VarnelCompaction", {{"conversation", bool(m_ports.conversation)},
                                      {"completeConversation", bool(m_ports.completeConversation)},
                                      {"loadAsset", bool(m_ports.loadAsset)},
                                      {"collectionEnvironment", m_ports.collectionEnvironment != nullptr},
                                      {"notify", bool(m_ports.notify)}});
}

VarnelCompaction::~VarnelCompaction() = default;

void VarnelCompaction::completionEnded(std::optional<long long> promptTokens)
{
    // A completion without usage leaves the earlier size standing but still moves the time, so the
    // idle period restarts while the size check goes on using the last known number.
    if (promptTokens)
        m_lastPromptTokens = *promptTokens;
    m_lastCompletionAt = async::Clock::now();
}

Future<void> VarnelCompaction::maybeCompact()
{
    using namespace varnel_compaction_local;
    // Before any completion has ended the idle time counts as zero, which rules out the transcript
    // mode.
    const async::Clock::Duration idle =
        m_lastCompletionAt ? async::Clock::now() - *m_lastCompletionAt : async::Clock::Duration(0);
    const bool summaryMode = m_lastPromptTokens >= kSummaryTokens;
    const bool transcriptMode = m_lastPromptTokens >= kTranscriptTokens && idle > kIdle;
    if (!summaryMode && !transcriptMode)
        co_return;
    // The pointer is kept across the wait below, both to keep this conversation alive and to
    // recognise it afterwards.
    ConversationPtr examined = m_ports.conversation();
    if (!examined)
        co_return;
    const std::optional<std::size_t> cut = varnelCutIndex(examined->messages);
    if (!cut || *cut == 0)
        co_return;
    std::string transcript = varnelRenderSpan(examined->messages, *cut, *m_ports.collectionEnvironment).toStdString();
    if (transcript.empty())
        co_return;
    // The rendered transcript stays in place when llmSummary answers none, so a failed or empty
    // summary still leads to a compaction.
    if (summaryMode) {
        Future<std::optional<std::string>> summarising = llmSummary(transcript);
        const std::optional<std::string> summary = co_await guarded(this, summarising);
        if (summary)
            transcript = *summary;
    }
    // The current conversation may have been replaced while the summary was made; the result then
    // belongs to a conversation no longer shown and is dropped.
    if (m_ports.conversation() != examined)
        co_return;
    auto& messages = examined->messages;
    // Folded messages are marked and stay in the list. With a cut of 6, messages 0 to 5 are marked
    // and the summary goes in at index 6, ahead of the first turn kept whole.
    for (std::size_t i = 0; i < *cut && i < messages.size(); ++i) {
        if (messages[i])
            messages[i]->isCompacted = true;
    }
    messages.insert(messages.begin() + static_cast<std::ptrdiff_t>(*cut), std::make_shared<VarnelSummaryMessage>(transcript));
    // Zero keeps the next call from folding again on the old size; a completion that reports usage
    // sets it anew.
    m_lastPromptTokens = 0;
    m_ports.notify();
}

// Runs a separate conversation and takes its last assistant message with visible text; none means
// the caller keeps its transcript.
Future<std::optional<std::string>> VarnelCompaction::llmSummary(std::string transcript)
{
    std::optional<std::string> answer;
    try {
        // Kept after the first successful load. A failed load leaves it unset, so the next summary
        // tries again.
        if (!m_summaryPromptTemplate) {
            Future<std::string> asset = m_ports.loadAsset(kVarnelSummaryPromptAsset);
            m_summaryPromptTemplate = co_await guarded(this, asset);
        }
        ConversationPtr summary = DorvikLlmConversation::withSystemPrompt(*m_summaryPromptTemplate);
        summary->spanName = "ask_ai_summary";
        summary->reasoningEffort = "low";
        summary->addMessage(DorvikLlmMessage::user(std::move(transcript)));
        Future<AgentRunResult> run = m_ports.completeConversation(summary, [] {});
        const AgentRunResult result = co_await guarded(this, run);
        for (const MessagePtr& message : result.conversation->messages) {
            if (!message || message->role() != DorvikLlmMessageRole::assistant)
                continue;
            const std::string text = varnel_compaction_local::trimmed(message->content().value_or(std::string()));
            if (!text.empty())
                answer = text;
        }
    } catch (const async::OwnerGoneError&) {
        // The owner no longer exists, so falling back to the transcript would let the caller touch
        // a destroyed object.
        throw;
    } catch (...) {
        // The plain transcript stands in for a summary that could not be made.
        answer.reset();
    }
    co_return answer;
}

} // namespace pellum::dorvik::varnel
