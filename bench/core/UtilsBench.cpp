// Costs on the path of every model turn: checking and repairing a 1 MiB tool-call argument,
// and text similarity over 10k pairs (tool-name matching and repetition checks).
#include "core/utils/JsonSchema.h"
#include "core/utils/TextSimilarityUtils.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <benchmark/benchmark.h>

using namespace pellum::utils;
using Json = JsonSchema::Json;
using F = JsonSchema::Fields;
using A = JsonSchema::ArrayFields;

namespace {

// Lower bound for the generated payload, 1,048,576 bytes; the last record carries it up to or
// slightly past this.
constexpr std::size_t kArgumentBytes = 1 << 20;

// Describes an object holding a list of records, each an id beside a nested fields object, with a
// pattern, an enum and length limits so that more than plain types is checked. The values from
// bigArguments stay within these limits, for example priority 1 + i % 3 gives 1 to 3 and three
// tags stand against a maximum of ten, so change both together.
JsonSchema recordsSchema()
{
    const JsonSchema text(JsonParameterType::String);
    const JsonSchema fields(JsonParameterType::Object,
                            F().withProperties({{"title", text.copyWith(std::nullopt, true)},
                                                {"body", JsonSchema(JsonParameterType::String, F().withMinLength(1))},
                                                {"priority", JsonSchema(JsonParameterType::Integer, F().withEnum({1, 2, 3}))},
                                                {"tags", JsonSchema::array(text, A().withMaxItems(10))}}));
    const JsonSchema record(JsonParameterType::Object,
                            F().withProperties({{"id", JsonSchema(JsonParameterType::String, F().withPattern("^[a-z0-9_]+$"))},
                                                {"fields", fields.copyWith(std::nullopt, true)}}));
    return JsonSchema(JsonParameterType::Object,
                      F().withProperties({{"records", JsonSchema::array(record, A().withMinItems(1).withRequired())}}));
}

//! About 1 MiB of records as a model writes them.
Json bigArguments()
{
    Json records = Json::array();
    std::size_t size = 0;
    for (int i = 0; size < kArgumentBytes; ++i) {
        Json record = {{"id", "record_" + std::to_string(i)},
                       {"fields",
                        {{"title", "Quarterly review " + std::to_string(i)},
                         {"body", std::string(180, 'x')},
                         {"priority", 1 + i % 3},
                         {"tags", {"finance", "review", "q" + std::to_string(i % 4)}}}}};
        // Adds the record's compact text and one byte for its comma; the wrapper around the list
        // is not counted. This has to come before the move below, which takes the record's
        // content.
        size += record.dump().size() + 1;
        records.push_back(std::move(record));
    }
    return Json{{"records", std::move(records)}};
}

// Times arguments that satisfy the schema; rejected ones are not covered.
void BM_ValidateToolArguments(benchmark::State& state)
{
    const auto schema = recordsSchema();
    const Json arguments = bigArguments();
    for (auto _ : state) {
        auto messages = schema.validate(arguments, "arguments");
        benchmark::DoNotOptimize(messages);
    }
    // The dump runs once, after the timed loop, so serialising is not part of the measured time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * arguments.dump().size()));
}
BENCHMARK(BM_ValidateToolArguments)->Unit(benchmark::kMillisecond);

// The schema wants an array under records but gets a string, so each pass starts from the same
// undecoded input.
void BM_DecodeStringifiedArguments(benchmark::State& state)
{
    const auto schema = recordsSchema();
    const Json full = bigArguments();
    // The list arrives written out as text, the mistake the repair exists for.
    const Json sent = {{"records", full["records"].dump()}};
    for (auto _ : state) {
        auto decoded = schema.decodeStringified(sent);
        benchmark::DoNotOptimize(decoded);
    }
    // Counts the list's text itself, without the backslashes that dumping the outer object would
    // add before its quotes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sent["records"].get_ref<const std::string&>().size()));
}
BENCHMARK(BM_DecodeStringifiedArguments)->Unit(benchmark::kMillisecond);

// The cut leaves 175 of the last body's 180 x characters, so one string and four brackets stay
// open: fields, record, list and outer object.
void BM_LenientParseOfTruncatedArguments(benchmark::State& state)
{
    std::string text = bigArguments().dump();
    // Cut inside the body text of the last record: the first parse fails, the repaired one succeeds.
    text.resize(text.rfind("xxxxxxxxxx") + 5);
    for (auto _ : state) {
        auto parsed = JsonSchema::_decodeJson(text);
        // Without this check a failed repair would be reported as an ordinary timing.
        if (!parsed)
            state.SkipWithError("truncated arguments did not parse after repair");
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LenientParseOfTruncatedArguments)->Unit(benchmark::kMillisecond);

// Uses the same truncated text as the lenient parse but calls only the bracket step, so the two
// rates can be compared.
void BM_BracketRepair(benchmark::State& state)
{
    std::string text = bigArguments().dump();
    text.resize(text.rfind("xxxxxxxxxx") + 5);
    for (auto _ : state) {
        auto repaired = JsonSchema::_balanced(text);
        benchmark::DoNotOptimize(repaired);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BracketRepair)->Unit(benchmark::kMillisecond);

//! 10k pairs: tool names a model invents against known ones, and turn fingerprints.
std::vector<std::pair<QString, QString>> similarityPairs(bool longTexts)
{
    const QStringList names = {QStringLiteral("search_records"), QStringLiteral("create_record"),
                               QStringLiteral("update_record"), QStringLiteral("delete_record"),
                               QStringLiteral("list_collections"), QStringLiteral("send_message")};
    std::vector<std::pair<QString, QString>> pairs;
    pairs.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        // The first index changes every step and the second every six, so all 36 combinations
        // recur every 36 pairs. At i = 7 both sides are create_record.
        QString a = names[i % names.size()];
        QString b = names[(i / names.size()) % names.size()];
        // Makes near misses: at i = 21 delete_record meets delete_recor. The chop works on a copy
        // and leaves the list of names intact.
        if (i % 3 == 0)
            b.chop(1);
        // The quarters agree only when i % 20 is below 4, and the closing exclamation mark keeps
        // the two sentences from ever being equal.
        if (longTexts) {
            a = QStringLiteral("Called %1 with the filter for quarter %2 and found nothing").arg(a).arg(i % 4);
            b = QStringLiteral("Called %1 with the filter for quarter %2 and found nothing!").arg(b).arg(i % 5);
        }
        pairs.emplace_back(a, b);
    }
    return pairs;
}

// Argument 0 compares the bare names, 1 the full sentences; the pairs are built before timing
// starts.
void BM_SimilarityOver10kPairs(benchmark::State& state)
{
    const auto pairs = similarityPairs(state.range(0) != 0);
    for (auto _ : state) {
        int similar = 0;
        for (const auto& [a, b] : pairs)
            similar += TextSimilarityUtils::isSimilar(a, b) ? 1 : 0;
        // Keeping the sum alive stops the optimiser from dropping the comparisons.
        benchmark::DoNotOptimize(similar);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pairs.size()));
}
BENCHMARK(BM_SimilarityOver10kPairs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

// Defines main, so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();
