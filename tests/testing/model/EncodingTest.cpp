/*
 * Checks the model wire encoders byte for byte and the request checker by the refusals it gives.
 * Reply tests fill a ScriptedReply, let the model builders turn it into events or a Script, and
 * compare the result with fixture files or literal strings. Json is the ordered variant, so keys
 * come out in the order they were written and whole strings can be compared. The request tests run
 * the other way: a literal body is parsed and handed to requestProblem, which returns nothing or a
 * message. The tests share no state.
 */
#include "testing/model/RequestChecks.h"
#include "testing/model/WireEncoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace pellum::test {
namespace {

using model::Format;
using model::ScriptedReply;
using Json = nlohmann::ordered_json;

// A file that cannot be opened gives an empty string, so a wrong name shows up as a byte mismatch
// in the comparing test, not as a read error.
std::string fixture(const std::string& name)
{
    // Binary mode keeps CR LF pairs as they are on every platform; the comparison is by exact
    // bytes.
    std::ifstream in(std::string(PELLUM_MODEL_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Joins only the bytes, so the comparison does not depend on where the script was cut into pieces.
std::string joinedPieces(const model::Script& script)
{
    std::string out;
    for (const auto& p : script.pieces)
        out += p.bytes;
    return out;
}

// The values here and the fixture files belong together: changing an id, a count or a text means
// changing the matching file as well. Each format fills just the fields its fixture shows, and the
// rest keep the defaults of ScriptedReply.
ScriptedReply sampleReply(Format format)
{
    ScriptedReply r;
    r.model = "m";
    r.inputTokens = 10;
    r.outputTokens = format == Format::anthropic ? 20 : 5;
    // The counts differ by format, so a swapped field shows in the bytes. Cached tokens are 2 for
    // openAi, 100 for anthropic and 1 for gemini; reasoning tokens on the next line are 1, 1 and
    // 2.
    r.cachedTokens = format == Format::anthropic ? 100 : format == Format::gemini ? 1 : 2;
    r.reasoningTokens = format == Format::gemini ? 2 : 1;
    switch (format) {
    case Format::openAi:
        r.id = "chatcmpl-1";
        r.reasoning = {"th"};
        r.text = {"Hel"};
        r.toolCalls = {{"call_1", "report", {R"({"outcome":"done"})"}, "s1"}};
        break;
    case Format::anthropic:
        r.id = "msg_1";
        r.reasoning = {"…"};
        r.reasoningSignature = "sig";
        r.text = {"Hi"};
        // The arguments come in two pieces that are not valid JSON alone and join to
        // {"outcome":"done"}. A builder therefore has to pass pieces on as text and cannot parse
        // them one by one.
        r.toolCalls = {{"toolu_1", "report", {R"({"outcome":)", R"("done"})"}, {}}};
        break;
    case Format::gemini:
        r.id = "r1";
        r.reasoning = {"plan…"};
        r.reasoningSignature = "sig1";
        r.text = {"Hello"};
        r.toolCalls = {{"fc1", "report", {R"({"outcome":"done"})"}, "sig2"}};
        break;
    }
    return r;
}

// One row of the table below: a format and the name of its fixture, relative to
// PELLUM_MODEL_FIXTURES.
struct FixtureCase
{
    Format format;
    const char* file;
};

class ReplyFixture : public ::testing::TestWithParam<FixtureCase>
{
};

// Runs the full path from reply through the default shape to the script. Status and ending are
// checked apart from the bytes, since joinedPieces does not show them.
TEST_P(ReplyFixture, BuilderWritesTheFixtureBytes)
{
    const auto [format, file] = GetParam();
    const auto script = model::replyScript(format, sampleReply(format), model::defaultShape(format, false));
    EXPECT_EQ(joinedPieces(script), fixture(file));
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.ending, model::Ending::end);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReplyFixture,
                         ::testing::Values(FixtureCase{Format::openAi, "openai_reply.sse"},
                                           FixtureCase{Format::anthropic, "anthropic_reply.sse"},
                                           FixtureCase{Format::gemini, "gemini_reply.json"}));

TEST(ModelEncoding, SseOptionsShapeTheLines)
{
    // The second event has no "type" on purpose: with eventLines it must get its data line without
    // an event line before it.
    const std::vector<Json> events = {{{"type", "ping"}}, {{"a", 1}}};
    struct Case
    {
        model::SseOptions options;
        const char* bytes;
    };
    // Starts from default options and lets the caller change a few, so each case below names just
    // the flags it is about.
    auto with = [](auto set) {
        model::SseOptions o;
        set(o);
        return o;
    };
    // The flags also have to work together. crlf changes the line end and the blank line alike,
    // done adds its line after the last event, and dropFinalLF takes off the whole closing blank
    // line, not one character. In the last case the output therefore stops right after [DONE],
    // without the four bytes of "\r\n\r\n".
    const Case cases[] = {
        {{}, "data: {\"type\":\"ping\"}\n\ndata: {\"a\":1}\n\n"},
        {with([](auto& o) { o.crlf = true; }), "data: {\"type\":\"ping\"}\r\n\r\ndata: {\"a\":1}\r\n\r\n"},
        {with([](auto& o) { o.eventLines = true; }), "event: ping\ndata: {\"type\":\"ping\"}\n\ndata: {\"a\":1}\n\n"},
        {with([](auto& o) { o.pingComments = true; }), ": ping\ndata: {\"type\":\"ping\"}\n\n: ping\ndata: {\"a\":1}\n\n"},
        {with([](auto& o) { o.noBlankAfterColon = true; }), "data:{\"type\":\"ping\"}\n\ndata:{\"a\":1}\n\n"},
        {with([](auto& o) { o.done = true; }), "data: {\"type\":\"ping\"}\n\ndata: {\"a\":1}\n\ndata: [DONE]\n\n"},
        {with([](auto& o) { o.dropFinalLF = true; }), "data: {\"type\":\"ping\"}\n\ndata: {\"a\":1}"},
        {with([](auto& o) { o.crlf = o.done = o.dropFinalLF = true; }), "data: {\"type\":\"ping\"}\r\n\r\ndata: {\"a\":1}\r\n\r\ndata: [DONE]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model::sse(events, c.options), c.bytes);
}

TEST(ModelEncoding, JsonArrayJoinsWithCrLfCommas)
{
    // The comma stands on a line of its own between CR LF pairs, and no line break follows the
    // last element.
    EXPECT_EQ(model::jsonArray({{{"a", 1}}, {{"b", 2}}}), "[{\"a\":1}\r\n,\r\n{\"b\":2}]");
    // The second argument switches to indented output with two spaces per level.
    EXPECT_EQ(model::jsonArray({{{"a", 1}}}, true), "[{\n  \"a\": 1\n}]");
    // An empty list still gives a valid array.
    EXPECT_EQ(model::jsonArray({}), "[]");
}

// Cuts are made at byte offsets with no regard for characters or events, so that readers can be
// fed awkward pieces. Whatever the cut, joining the pieces must give the text back.
TEST(ModelEncoding, SplitsCutAnywhere)
{
    const std::string text = "data: {\"t\":\"é\"}";
    // In UTF-8 é is the two bytes C3 A9. Here C3 is at offset 12, so inChar is 13 and the cut
    // falls between the two.
    const auto inChar = text.find("\xc3") + 1;
    // The text is 16 bytes long. Offsets 2 and 13 cut it into bytes 0-1, 2-12 and 13-15; 0 and 999
    // lie at or beyond the edges and must not add empty pieces.
    const auto pieces = model::splitAt(text, {2, inChar, 0, 999});
    // An assertion, because the lines below index three pieces.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], "da");
    EXPECT_EQ(pieces[1].back(), '\xc3');
    EXPECT_EQ(pieces[2].front(), '\xa9');
    EXPECT_EQ(pieces[0] + pieces[1] + pieces[2], text);
    EXPECT_EQ(model::splitEvery("abcdefg", 3), (std::vector<std::string>{"abc", "def", "g"}));
    // A size of 0 means no cutting at all, so the text comes back as one piece.
    EXPECT_EQ(model::splitEvery("abc", 0), (std::vector<std::string>{"abc"}));
    // A run of spaces stays with the word before it, which keeps the double space when the pieces
    // are joined.
    EXPECT_EQ(model::splitWords("Hello big  world"), (std::vector<std::string>{"Hello ", "big  ", "world"}));
}

TEST(ModelEncoding, BuildersSendTheRarerEvents)
{
    ScriptedReply r;
    // An empty id must leave the key out of the event, not send it as an empty string.
    r.id.clear();
    r.refusal = {"No."};
    const auto openAi = model::openAiEvents(r);
    EXPECT_FALSE(openAi.front().contains("id"));
    EXPECT_EQ(openAi.front()["choices"][0]["delta"]["refusal"], "No.");

    // The same reply goes on to the anthropic builder, still with its refusal set. The redacted
    // block is expected as the second event.
    r.redactedThinking = "opaque";
    const auto anthropic = model::anthropicEvents(r);
    EXPECT_EQ(anthropic[1]["content_block"], (Json{{"type", "redacted_thinking"}, {"data", "opaque"}}));

    ScriptedReply malformed;
    // A stop text set by hand reaches finishReason unchanged. The call has an empty id and no
    // argument pieces, and its functionCall must then carry no "id" key.
    malformed.stop = "MALFORMED_FUNCTION_CALL";
    malformed.toolCalls = {{"", "report", {}, {}}};
    const auto gemini = model::geminiChunks(malformed);
    EXPECT_EQ(gemini.back()["candidates"][0]["finishReason"], "MALFORMED_FUNCTION_CALL");
    EXPECT_FALSE(gemini.back()["candidates"][0]["content"]["parts"][0]["functionCall"].contains("id"));

    ScriptedReply failing;
    // Trailing events follow the reply. In the anthropic script the error is the very last piece,
    // with an event line taken from its "type".
    failing.trailingEvents = {{{"type", "error"}, {"error", {{"type", "overloaded_error"}, {"message", "busy"}}}}};
    const auto script = model::replyScript(Format::anthropic, failing, model::defaultShape(Format::anthropic, false));
    EXPECT_EQ(script.pieces.back().bytes, "event: error\ndata: {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":\"busy\"}}\n\n");
    // With the same reply the openAi stream still closes with [DONE], so a trailing event never
    // takes the last place there.
    const auto openAiScript = model::replyScript(Format::openAi, failing, model::defaultShape(Format::openAi, false));
    EXPECT_EQ(openAiScript.pieces.back().bytes, "data: [DONE]\n\n");

    // Leaving the stop out means the key is absent, not null. The reply has no content, so the
    // events are found at fixed places; content would shift them, as the redacted block above
    // takes index 1 in the anthropic list.
    ScriptedReply open;
    open.omitStop = true;
    EXPECT_FALSE(model::openAiEvents(open)[0]["choices"][0].contains("finish_reason"));
    EXPECT_FALSE(model::anthropicEvents(open)[1]["delta"].contains("stop_reason"));
}

// Covers the short forms: text may be a list, a plain string such as the reasoning becomes a list
// of one, a call without an id gets "call_1", and an arguments object is written as one compact
// piece.
TEST(ModelEncoding, ReplyFromJsonReadsTheReadmeForm)
{
    const auto r = ScriptedReply::fromJson(Json::parse(
        R"({"id":"x","text":["a","b"],"reasoning":"r","signature":"s","tool_calls":[{"name":"f","arguments":{"k":1}}],"usage":{"input":3,"output":4}})"));
    EXPECT_EQ(r.text, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.reasoning, (std::vector<std::string>{"r"}));
    ASSERT_EQ(r.toolCalls.size(), 1u);
    EXPECT_EQ(r.toolCalls[0].id, "call_1");
    EXPECT_EQ(r.toolCalls[0].argumentPieces, (std::vector<std::string>{R"({"k":1})"}));
    EXPECT_EQ(r.inputTokens, 3);
    // An empty call object is refused with invalid_argument. A JSON syntax error would throw a
    // different type, so the test cannot pass by a typo in the literal.
    EXPECT_THROW(ScriptedReply::fromJson(Json::parse(R"({"tool_calls":[{}]})")), std::invalid_argument);
}

struct CheckCase
{
    // Becomes part of the test name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    Format format;
    // Must be valid JSON, because the test parses it before the check runs.
    const char* body;
    //! A part of the refusal, or "" when the request passes.
    const char* refusal;
};

class RequestCheck : public ::testing::TestWithParam<CheckCase>
{
};

// Looks for a part of the message, so the wording around it may change without breaking the case.
TEST_P(RequestCheck, RefusesWhatTheApiRefuses)
{
    const auto& c = GetParam();
    const auto problem = model::requestProblem(c.format, Json::parse(c.body));
    if (std::string(c.refusal).empty()) {
        // The message is streamed only when the expectation fails, which is when problem holds a
        // value; otherwise it is not dereferenced.
        EXPECT_FALSE(problem.has_value()) << *problem;
    } else {
        // Has to stop the test here, since the next line dereferences problem.
        ASSERT_TRUE(problem.has_value());
        EXPECT_NE(problem->find(c.refusal), std::string::npos) << *problem;
    }
}

// The cases come in pairs around each rule. A tool result needs an earlier call, and an openAi or
// anthropic call needs its result before the next user text: call c1 followed by "and?" is
// refused, followed by its tool message it passes. Strict openAi schemas must require every
// property and close every object, also inside array items, where 'b' is missed; without strict
// the same gap passes. Gemini bodies carry no call ids and use the role "model", so "assistant" is
// refused. Refusals are matched letter for letter, spelling included.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestCheck,
    ::testing::Values(
        CheckCase{"openai_plain", Format::openAi, R"({"model":"m","messages":[{"role":"system","content":""},{"role":"user","content":"hi"}]})", ""},
        CheckCase{"openai_unknown_role", Format::openAi, R"({"model":"m","messages":[{"role":"robot","content":"hi"}]})", "'robot'"},
        CheckCase{"openai_result_without_call", Format::openAi,
                  R"({"model":"m","messages":[{"role":"user","content":"hi"},{"role":"tool","tool_call_id":"c1","content":"x"}]})",
                  "preceeding message with 'tool_calls'"},
        CheckCase{"openai_call_unanswered", Format::openAi,
                  R"({"model":"m","messages":[{"role":"user","content":"hi"},{"role":"assistant","tool_calls":[{"id":"c1","type":"function","function":{"name":"f","arguments":"{}"}}]},{"role":"user","content":"and?"}]})",
                  "c1"},
        CheckCase{"openai_call_answered", Format::openAi,
                  R"({"model":"m","messages":[{"role":"user","content":"hi"},{"role":"assistant","tool_calls":[{"id":"c1","type":"function","function":{"name":"f","arguments":"{}"}}]},{"role":"tool","tool_call_id":"c1","name":"f","content":"ok"}]})",
                  ""},
        CheckCase{"openai_strict_optional_property", Format::openAi,
                  R"({"model":"m","messages":[{"role":"user","content":"hi"}],"tools":[{"type":"function","function":{"name":"find","parameters":{"type":"object","properties":{"q":{"type":"string"},"n":{"type":"integer"}},"required":["q"],"additionalProperties":false},"strict":true}}]})",
                  "Missing 'n'"},
        CheckCase{"openai_strict_open_object", Format::openAi,
                  R"({"model":"m","messages":[{"role":"user","content":"hi"}],"response_format":{"type":"json_schema","json_schema":{"name":"r","schema":{"type":"object","properties":{"a":{"type":"string"}},"required":["a"]},"strict":true}}})",
                  "additionalProperties"},
        CheckCase{"openai_strict_nested", Format::openAi,
                  R"({"model":"m","messages":[{"role":"user","content":"hi"}],"response_format":{"type":"json_schema","json_schema":{"name":"r","schema":{"type":"object","properties":{"a":{"type":"array","items":{"type":"object","properties":{"b":{"type":"string"}},"additionalProperties":false}}},"required":["a"],"additionalProperties":false},"strict":true}}})",
                  "Missing 'b'"},
        CheckCase{"openai_not_strict_optional_property", Format::openAi,
                  R"({"model":"m","messages":[{"role":"user","content":"hi"}],"tools":[{"type":"function","function":{"name":"find","parameters":{"type":"object","properties":{"q":{"type":"string"}}},"strict":false}}]})",
                  ""},
        CheckCase{"anthropic_plain", Format::anthropic, R"({"model":"m","max_tokens":32000,"messages":[{"role":"user","content":"hi"}]})", ""},
        CheckCase{"anthropic_no_max_tokens", Format::anthropic, R"({"model":"m","messages":[]})", "max_tokens"},
        CheckCase{"anthropic_system_role", Format::anthropic, R"({"model":"m","max_tokens":1,"messages":[{"role":"system","content":"hi"}]})", "'user' or 'assistant'"},
        CheckCase{"anthropic_result_without_call", Format::anthropic,
                  R"({"model":"m","max_tokens":1,"messages":[{"role":"user","content":[{"type":"tool_result","tool_use_id":"t1","content":"x"}]}]})",
                  "corresponding `tool_use`"},
        CheckCase{"anthropic_call_unanswered", Format::anthropic,
                  R"({"model":"m","max_tokens":1,"messages":[{"role":"user","content":"a"},{"role":"assistant","content":[{"type":"tool_use","id":"t1","name":"f","input":{}}]},{"role":"user","content":"b"}]})",
                  "without `tool_result`"},
        CheckCase{"anthropic_call_answered", Format::anthropic,
                  R"({"model":"m","max_tokens":1,"messages":[{"role":"user","content":"a"},{"role":"assistant","content":[{"type":"tool_use","id":"t1","name":"f","input":{}}]},{"role":"user","content":[{"type":"tool_result","tool_use_id":"t1","content":"ok"}]}]})",
                  ""},
        CheckCase{"gemini_plain", Format::gemini, R"({"contents":[{"role":"user","parts":[{"text":"hi"}]}],"systemInstruction":{"parts":[{"text":""}]}})", ""},
        CheckCase{"gemini_unknown_role", Format::gemini, R"({"contents":[{"role":"assistant","parts":[{"text":"hi"}]}]})", "valid role"},
        CheckCase{"gemini_result_without_call", Format::gemini,
                  R"({"contents":[{"role":"user","parts":[{"functionResponse":{"name":"f","response":{"content":"x"}}}]}]})",
                  "function response turn"},
        CheckCase{"gemini_call_answered", Format::gemini,
                  R"({"contents":[{"role":"user","parts":[{"text":"a"}]},{"role":"model","parts":[{"functionCall":{"name":"f","args":{}}}]},{"role":"user","parts":[{"functionResponse":{"name":"f","response":{"content":"x"}}}]}]})",
                  "" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pellum::test
