#include "bench/support/BenchSupport.h"
#include "services/dorvik/inference/rest/core/HistoryRepair.h"
#include "services/dorvik/models/DorvikLlmTool.h"

#include <QtCore/QtGlobal>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace pellum;
using namespace pellum::dorvik;

namespace {

int g_logLines = 0;

// Counts log lines instead of writing them: the repair's warning is not what is measured,
// and the nothing-to-repair case must write none.
void countLogLine(QtMsgType, const QMessageLogContext&, const QString&)
{
    ++g_logLines;
}

// A long assistant conversation as providers see it: 1,000 messages, 300 of the
// assistant's messages with one tool call each and their results, the rest user and
// assistant text. With \a dropResult, the result of the 150th call is missing.
std::vector<MessagePtr> longConversation(bool dropResult)
{
    const DorvikLlmTool tool("find_records", "Finds records.",
                             [](const std::string&, const std::optional<Json>&, const ToolPreviewCallback&,
                                const std::shared_ptr<DorvikLlmConversation>&) {
                                 return Future<ToolAnswer>::ready(ToolAnswer{});
                             });
    std::vector<MessagePtr> messages;
    int calls = 0;
    while (messages.size() < 1000) {
        messages.push_back(DorvikLlmMessage::user("Which invoices came in this week?"));
        if (calls < 300) {
            const std::string id = "call_" + std::to_string(calls);
            DorvikLlmMessage::AssistantParts parts;
            parts.content = "Looking.";
            parts.toolCalls = std::make_shared<ToolCallList>(
                ToolCallList{std::make_shared<DorvikLlmToolCall>(id, "find_records", R"({"query":"invoice"})")});
            messages.push_back(DorvikLlmMessage::assistant(parts));
            if (!(dropResult && calls == 150))
                messages.push_back(DorvikLlmMessage::tool(id, "3 records found.", tool));
            ++calls;
        }
        DorvikLlmMessage::AssistantParts answer;
        answer.content = "Three invoices came in.";
        messages.push_back(DorvikLlmMessage::assistant(answer));
    }
    messages.resize(1000);
    messages.push_back(DorvikLlmMessage::user("Thanks."));
    return messages;
}

// Each conversation is made once, so that every run over it reads the very same objects,
// laid out on the heap the same way: a repair reads the messages through pointers, and
// where they lie changes its time more than a copy's.
const std::vector<MessagePtr>& conversation(bool dropResult)
{
    static const std::vector<MessagePtr> whole = longConversation(false);
    static const std::vector<MessagePtr> dropped = longConversation(true);
    return dropResult ? dropped : whole;
}

void BM_PlainCopy(benchmark::State& state)
{
    const auto& messages = conversation(false);
    for (auto _ : state) {
        std::vector<MessagePtr> copy = messages;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_PlainCopy);

// The least a repair must do: read every message once (its role; an assistant message's
// call ids, and its text when it has no calls; a tool message's answered id), and answer
// the list of the same pointers. The plain copy above skips the reading, which for a list
// of shared messages costs several times the copy itself.
void BM_ScanAndCopy(benchmark::State& state)
{
    const auto& messages = conversation(false);
    for (auto _ : state) {
        std::size_t read = 0;
        for (const MessagePtr& message : messages) {
            switch (message->role()) {
            case DorvikLlmMessageRole::user:
                break;
            case DorvikLlmMessageRole::tool:
                read += message->toolResult() ? message->toolResult()->id().size() : message->id().size();
                break;
            case DorvikLlmMessageRole::assistant:
                if (const ToolCallList* live = message->liveToolCallsInPlace()) {
                    for (const ToolCallPtr& call : *live)
                        read += call->id.size();
                } else if (const auto text = message->contentView(); text && !text->empty()) {
                    read += std::size_t((*text)[0]);
                }
                break;
            }
        }
        benchmark::DoNotOptimize(read);
        std::vector<MessagePtr> copy = messages;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_ScanAndCopy);

// Repairs \a messages once per iteration and reports the log lines per repair.
void repairEachIteration(benchmark::State& state, const std::vector<MessagePtr>& messages)
{
    g_logLines = 0;
    QtMessageHandler previous = qInstallMessageHandler(countLogLine);
    for (auto _ : state) {
        auto answer = repairHistory(messages);
        benchmark::DoNotOptimize(answer.data());
    }
    qInstallMessageHandler(previous);
    state.counters["log_lines_per_repair"] = benchmark::Counter(g_logLines, benchmark::Counter::kAvgIterations);
}

void BM_RepairNothingToRepair(benchmark::State& state)
{
    const auto& messages = conversation(false);
    if (repairHistory(messages) != messages)
        state.SkipWithError("the fixture needs no repair");
    repairEachIteration(state, messages);
    if (g_logLines != 0)
        state.SkipWithError("nothing to repair, yet something was logged");
}
BENCHMARK(BM_RepairNothingToRepair);

void BM_RepairOneMissingResult(benchmark::State& state)
{
    repairEachIteration(state, conversation(true));
}
BENCHMARK(BM_RepairOneMissingResult);

} // namespace

int main(int argc, char** argv)
{
    return pellum::bench::runWithTimes(
        argc, argv,
        {{"BM_RepairOneMissingResult", "BM_PlainCopy", "history repair / copy", 3},
         {"BM_RepairNothingToRepair", "BM_PlainCopy", "history check, nothing to repair / copy", 3},
         // What reading every message once costs beside the copy, and each repair beside it.
         {"BM_ScanAndCopy", "BM_PlainCopy", "one read of every message and a copy / copy", 0},
         {"BM_RepairOneMissingResult", "BM_ScanAndCopy", "history repair / one read and a copy", 0},
         {"BM_RepairNothingToRepair", "BM_ScanAndCopy", "history check, nothing to repair / one read and a copy", 0}});
}
