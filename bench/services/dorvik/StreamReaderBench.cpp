// The readers of streamed model replies over 1 MB, delivered whole, in 16 KB pieces and
// in 1-byte pieces, beside a plain JSON parse of the same payloads.
#include "services/dorvik/inference/StreamReaders.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using pellum::dorvik::RawObjectReader;
using pellum::dorvik::SseReader;
using pellum::dorvik::Utf8Decoder;

// 1 << 20 is 1,048,576 bytes. Both body builders append whole units until they reach this size, so
// a body ends slightly above it. Throughput is therefore computed from body.size() and not from
// this constant.
constexpr std::size_t kBodyBytes = 1 << 20;

//! Many small events, as a long reply streams them: about 1 MB of "data:" lines.
const std::string& sseBody()
{
    static const std::string body = [] {
        std::string out;
        int i = 0;
        while (out.size() < kBodyBytes) {
            // Each event is one "data:" line closed by a blank line. The two bytes \xc3\xb6 are a
            // single UTF-8 character, so 1-byte delivery splits it across two decode calls and the
            // decoder has to carry the first half over.
            out += "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"w\xc3\xb6rd ";
            out += std::to_string(i++);
            out += "\"}}\n\n";
        }
        return out;
    }();
    return body;
}

//! One 1 MB object inside an array, as a long Gemini part arrives.
const std::string& objectBody()
{
    static const std::string body = [] {
        std::string text;
        // In the JSON text these become escaped quotes, an escaped backslash and bare braces, all
        // inside one string. A reader that counted braces without tracking strings and escapes
        // would misplace the object's end. The last escape is a three-byte character, again split
        // by small pieces.
        while (text.size() < kBodyBytes)
            text += "a \\\"quoted\\\" {brace} and C:\\\\ path \xe2\x82\xac ";
        return "[{\"candidates\":[{\"content\":{\"role\":\"model\",\"parts\":[{\"text\":\"" + text + "\"}]},\"finishReason\":\"STOP\"}]}]";
    }();
    return body;
}

template<typename Reader>
void feed(Reader& reader, const std::string& body, std::size_t piece)
{
    Utf8Decoder decoder;
    std::string decoded;
    // A piece of 0 stands for the whole body: the step becomes body.size() and the loop runs once.
    // Using 0 as the step itself would never advance.
    const std::size_t step = piece == 0 ? body.size() : piece;
    for (std::size_t at = 0; at < body.size(); at += step) {
        decoded.clear();
        // The last piece is cut to what remains, so no read goes past the body. One decoder serves
        // all pieces because it may hold an incomplete character between them.
        decoder.decode(body.data() + at, std::min(step, body.size() - at), decoded);
        reader.feed(decoded.data(), decoded.size());
    }
    reader.finish();
}

void BM_SseReader(benchmark::State& state)
{
    const std::string& body = sseBody();
    std::size_t events = 0;
    for (auto _ : state) {
        // A new reader per iteration keeps parse state from leaking between runs. Adding up the
        // non-empty payloads gives the callback a result that is used after the loop.
        SseReader reader([&](const QString& payload) { events += static_cast<std::size_t>(payload.size() > 0); });
        feed(reader, body, static_cast<std::size_t>(state.range(0)));
    }
    benchmark::DoNotOptimize(events);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_SseReader)->Arg(0)->Arg(16 * 1024)->Arg(1)->Unit(benchmark::kMillisecond);

//! Every event's payload parsed once with nlohmann::json, the lines found by a plain scan.
void BM_SsePlainJsonParse(benchmark::State& state)
{
    const std::string& body = sseBody();
    std::size_t values = 0;
    for (auto _ : state) {
        std::size_t start = 0;
        while (start < body.size()) {
            const std::size_t lf = body.find('\n', start);
            const std::size_t end = lf == std::string::npos ? body.size() : lf;
            // "data: " is 6 bytes, so parsing starts after it, and the blank line between events
            // has length 0 and is passed over. Each parsed object has three top-level members
            // (type, index, delta), so each event adds 3.
            if (end - start > 6)
                values += nlohmann::json::parse(body.begin() + static_cast<long>(start) + 6, body.begin() + static_cast<long>(end)).size();
            start = end + 1;
        }
    }
    benchmark::DoNotOptimize(values);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_SsePlainJsonParse)->Unit(benchmark::kMillisecond);

void BM_RawObjectReader(benchmark::State& state)
{
    const std::string& body = objectBody();
    std::size_t objects = 0;
    for (auto _ : state) {
        RawObjectReader reader([&](const QString&) { ++objects; });
        feed(reader, body, static_cast<std::size_t>(state.range(0)));
    }
    // The body holds exactly one object inside its array, so the callbacks must equal the
    // iterations. A split or missed object turns the result into an error instead of a misleading
    // time.
    if (objects != static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("the object was not delivered once per run");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_RawObjectReader)->Arg(0)->Arg(16 * 1024)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RawPlainJsonParse(benchmark::State& state)
{
    const std::string& body = objectBody();
    std::size_t values = 0;
    for (auto _ : state)
        values += nlohmann::json::parse(body).size();
    benchmark::DoNotOptimize(values);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_RawPlainJsonParse)->Unit(benchmark::kMillisecond);

} // namespace
