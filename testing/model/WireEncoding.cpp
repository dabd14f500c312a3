/*
 * Turns a neutral scripted reply into the bytes of one of three streaming formats.
 * ScriptedReply::fromJson reads the reply, one of three builders turns it into a list of JSON
 * events, encodedEvents frames each event as server-sent events or as part of a JSON array, and
 * replyScript runs these steps and packs the result into a Script. The builders hold what differs
 * in content between the formats, while StreamShape holds what differs in framing, so either can
 * change alone. Keys are sent in the order they are inserted, because the JSON type is the ordered
 * one.
 */
#include "testing/model/WireEncoding.h"

#include <stdexcept>

namespace pellum::model {

using Json = nlohmann::ordered_json;

const char* formatName(Format format)
{
    switch (format) {
    case Format::openAi: return "openai";
    case Format::anthropic: return "anthropic";
    case Format::gemini: return "gemini";
    }
    return "openai";
}

// Tries each format against formatName, so the two can't disagree on spelling. On false, format
// keeps the value it had.
bool formatFromName(const std::string& name, Format& format)
{
    for (Format f : {Format::openAi, Format::anthropic, Format::gemini})
        if (name == formatName(f)) {
            format = f;
            return true;
        }
    return false;
}

// Each event ends with its line end and a blank line, which is what closes an event for the
// reader. With eventLines, an object whose type is "message_stop" becomes "event: message_stop",
// then its data line, then the blank line.
std::string sse(const std::vector<Json>& events, const SseOptions& options)
{
    const std::string eol = options.crlf ? "\r\n" : "\n";
    const std::string data = options.noBlankAfterColon ? "data:" : "data: ";
    std::string out;
    auto event = [&](const std::string& type, const std::string& payload) {
        if (options.pingComments)
            out += ": ping" + eol;
        if (options.eventLines && !type.empty())
            out += "event: " + type + eol;
        out += data + payload + eol + eol;
    };
    // The event name comes from the payload's own "type" string; an event without one gets no
    // event line, even with eventLines set.
    for (const auto& e : events)
        event(e.is_object() && e.contains("type") && e["type"].is_string() ? e["type"].get<std::string>() : std::string(),
              e.dump());
    // The end mark is a bare word rather than JSON, so it is passed as raw text and with no event
    // name.
    if (options.done)
        event({}, "[DONE]");
    if (options.dropFinalLF && !out.empty()) {
        // The blank line goes, and the last data line loses its own line end.
        out.resize(out.size() - 2 * eol.size());
    }
    return out;
}

std::string jsonArray(const std::vector<Json>& objects, bool pretty)
{
    std::string out = "[";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (i > 0)
            out += "\r\n,\r\n";
        out += pretty ? objects[i].dump(2) : objects[i].dump();
    }
    return out + "]";
}

// Positions are offsets into bytes and should ascend: one at or before the last cut, or at or past
// the end, is skipped, so no empty piece arises between cuts. Ten bytes with positions 3, 3, 7 and
// 12 give pieces of 3, 4 and 3 bytes. Empty input gives one empty piece.
std::vector<std::string> splitAt(const std::string& bytes, const std::vector<std::size_t>& positions)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at : positions) {
        if (at <= from || at >= bytes.size())
            continue;
        out.push_back(bytes.substr(from, at - from));
        from = at;
    }
    out.push_back(bytes.substr(from));
    return out;
}

// Ten bytes with n = 4 give pieces of 4, 4 and 2. Zero means no split, and must be caught here
// because the loop below would never advance.
std::vector<std::string> splitEvery(const std::string& bytes, std::size_t n)
{
    if (n == 0 || bytes.size() <= n)
        return {bytes};
    std::vector<std::string> out;
    for (std::size_t at = 0; at < bytes.size(); at += n)
        out.push_back(bytes.substr(at, n));
    return out;
}

// Each word keeps the spaces and newlines after it, so the pieces joined give back the exact text.
// Leading space forms a piece of its own: " a  b" gives " ", "a  " and "b". One of the two inner
// loops always moves, so the outer loop ends.
std::vector<std::string> splitWords(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n')
            ++end;
        while (end < text.size() && (text[end] == ' ' || text[end] == '\n'))
            ++end;
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

namespace wire_encoding_local {

// An absent key gives no pieces, while a null or a number is refused. A list entry that isn't a
// string throws the JSON library's exception, which fromJson converts.
std::vector<std::string> pieceList(const Json& value, const char* key)
{
    std::vector<std::string> out;
    if (!value.contains(key))
        return out;
    const Json& v = value[key];
    if (v.is_string())
        out.push_back(v.get<std::string>());
    else if (v.is_array())
        for (const auto& p : v)
            out.push_back(p.get<std::string>());
    else
        throw std::invalid_argument(std::string("\"") + key + "\" must be a text or a list of texts");
    return out;
}

// Picks a neutral reason first: the scripted one if given, else "tool_calls" when there are calls,
// else "stop". That is then translated, so a reply with one call and no stop ends with
// "tool_calls", "tool_use" or "STOP" depending on the format. A reason with no translation passes
// through unchanged, which lets a script send a format's own word.
std::string stopFor(Format format, const ScriptedReply& reply)
{
    const std::string neutral = !reply.stop.empty() ? reply.stop : reply.toolCalls.empty() ? "stop" : "tool_calls";
    switch (format) {
    case Format::openAi: return neutral;
    case Format::anthropic:
        if (neutral == "stop")
            return "end_turn";
        if (neutral == "tool_calls")
            return "tool_use";
        return neutral == "length" ? "max_tokens" : neutral;
    case Format::gemini:
        if (neutral == "stop" || neutral == "tool_calls")
            return "STOP";
        return neutral == "length" ? "MAX_TOKENS" : neutral;
    }
    return neutral;
}

std::string joined(const std::vector<std::string>& pieces)
{
    std::string out;
    for (const auto& p : pieces)
        out += p;
    return out;
}

} // namespace wire_encoding_local

// Starts from a default reply and overwrites fields from the JSON. Wrong types and a tool call
// without a name surface as JSON exceptions and leave as std::invalid_argument.
ScriptedReply ScriptedReply::fromJson(const Json& value)
{
    using namespace wire_encoding_local;
    if (!value.is_object())
        throw std::invalid_argument("a reply is a JSON object");
    try {
        ScriptedReply r;
        r.id = value.value("id", r.id);
        if (value.contains("id") && value["id"].is_null())
            r.id.clear();
        r.model = value.value("model", r.model);
        r.reasoning = pieceList(value, "reasoning");
        r.reasoningSignature = value.value("signature", std::string());
        r.redactedThinking = value.value("redacted_thinking", std::string());
        r.text = pieceList(value, "text");
        r.refusal = pieceList(value, "refusal");
        if (value.contains("tool_calls"))
            for (const auto& c : value["tool_calls"]) {
                ToolCallReply call;
                // The default id counts the calls read so far, so the first call is "call_1" and
                // the second "call_2", whether or not earlier ones gave their own id.
                call.id = c.value("id", "call_" + std::to_string(r.toolCalls.size() + 1));
                call.name = c.at("name").get<std::string>();
                // Arguments given as an object are serialized into a single piece. To stream them
                // in fragments, or to send text that isn't valid JSON, a script gives a string or
                // a list of strings.
                if (c.contains("arguments") && c["arguments"].is_object())
                    call.argumentPieces = {c["arguments"].dump()};
                else
                    call.argumentPieces = pieceList(c, "arguments");
                call.signature = c.value("signature", std::string());
                r.toolCalls.push_back(std::move(call));
            }
        r.stop = value.value("stop", std::string());
        r.omitStop = value.value("omit_stop", false);
        if (value.contains("trailing_events"))
            for (const auto& e : value["trailing_events"])
                r.trailingEvents.push_back(e);
        // Once "usage" is present, a count it leaves out becomes 0.
        if (value.contains("usage")) {
            const Json& u = value["usage"];
            r.inputTokens = u.value("input", 0);
            r.outputTokens = u.value("output", 0);
            r.cachedTokens = u.value("cached", 0);
            r.reasoningTokens = u.value("reasoning", 0);
        }
        return r;
    } catch (const nlohmann::ordered_json::exception& e) {
        throw std::invalid_argument(std::string("bad reply: ") + e.what());
    }
}

// Emits reasoning, text, refusal and tool calls in that order, one chunk per piece, then the
// finish reason, then a chunk that has usage and an empty choices list. An empty reply still sends
// the finish chunk unless omitStop is set.
std::vector<Json> openAiEvents(const ScriptedReply& reply)
{
    using namespace wire_encoding_local;
    std::vector<Json> out;
    bool first = true;
    auto chunk = [&](Json delta, const Json& finish = Json()) {
        // Only the first chunk carries the role, whichever kind of content comes first. The delta
        // is rebuilt rather than added to, so that "role" stays ahead of the content in the
        // ordered output.
        if (first) {
            Json withRole = {{"role", "assistant"}};
            for (auto& [k, v] : delta.items())
                withRole[k] = v;
            delta = withRole;
            first = false;
        }
        Json choice = {{"index", 0}, {"delta", delta}};
        if (!finish.is_null())
            choice["finish_reason"] = finish;
        Json c;
        if (!reply.id.empty())
            c["id"] = reply.id;
        c["choices"] = Json::array({choice});
        out.push_back(c);
    };
    for (const auto& r : reply.reasoning)
        chunk({{"reasoning_content", r}});
    for (const auto& t : reply.text)
        chunk({{"content", t}});
    for (const auto& r : reply.refusal)
        chunk({{"refusal", r}});
    for (std::size_t i = 0; i < reply.toolCalls.size(); ++i) {
        const auto& call = reply.toolCalls[i];
        // The opening chunk of a call has its id and name with empty arguments. Later chunks
        // repeat only the index, which is how a reader joins the fragments to the right call when
        // there are several.
        Json start = {{"index", i}, {"id", call.id}, {"type", "function"}, {"function", {{"name", call.name}, {"arguments", ""}}}};
        if (!call.signature.empty())
            start["extra_content"] = {{"google", {{"thought_signature", call.signature}}}};
        chunk({{"tool_calls", Json::array({start})}});
        for (const auto& piece : call.argumentPieces)
            chunk({{"tool_calls", Json::array({{{"index", i}, {"function", {{"arguments", piece}}}}})}});
    }
    if (!reply.omitStop)
        chunk(Json::object(), stopFor(Format::openAi, reply));
    // Reasoning tokens appear only as a detail here and aren't added to the total, unlike in
    // geminiChunks: 10 in, 5 out and 3 reasoning total 15 here and 18 there.
    Json usage = {{"prompt_tokens", reply.inputTokens},
                  {"completion_tokens", reply.outputTokens},
                  {"total_tokens", reply.inputTokens + reply.outputTokens},
                  {"prompt_tokens_details", {{"cached_tokens", reply.cachedTokens}}},
                  {"completion_tokens_details", {{"reasoning_tokens", reply.reasoningTokens}}}};
    Json last;
    if (!reply.id.empty())
        last["id"] = reply.id;
    last["choices"] = Json::array();
    last["usage"] = usage;
    out.push_back(last);
    return out;
}

// Wraps the content blocks between message_start and the closing message_delta and message_stop.
// Input and cache counts go out at the start; the final output count comes only with
// message_delta.
std::vector<Json> anthropicEvents(const ScriptedReply& reply)
{
    using namespace wire_encoding_local;
    std::vector<Json> out;
    out.push_back({{"type", "message_start"},
                   {"message",
                    {{"id", reply.id},
                     {"type", "message"},
                     {"role", "assistant"},
                     {"model", reply.model},
                     {"content", Json::array()},
                     {"stop_reason", nullptr},
                     {"stop_sequence", nullptr},
                     {"usage",
                      {{"input_tokens", reply.inputTokens},
                       {"cache_read_input_tokens", reply.cachedTokens},
                       {"cache_creation_input_tokens", 0},
                       {"output_tokens", 1}}}}}});
    // Shared by all calls of block, which raises it after each stop. Blocks are therefore numbered
    // without gaps: with no redacted thinking, the thinking is 0, the text 1 and the first tool
    // call 2.
    int index = 0;
    auto block = [&](const Json& start, const std::vector<Json>& deltas) {
        out.push_back({{"type", "content_block_start"}, {"index", index}, {"content_block", start}});
        for (const auto& d : deltas)
            out.push_back({{"type", "content_block_delta"}, {"index", index}, {"delta", d}});
        out.push_back({{"type", "content_block_stop"}, {"index", index}});
        ++index;
    };
    if (!reply.redactedThinking.empty())
        block({{"type", "redacted_thinking"}, {"data", reply.redactedThinking}}, {});
    if (!reply.reasoning.empty()) {
        std::vector<Json> deltas;
        for (const auto& r : reply.reasoning)
            deltas.push_back({{"type", "thinking_delta"}, {"thinking", r}});
        // The signature follows the last thinking delta inside the same block, before the block is
        // closed; the block's start has it empty.
        if (!reply.reasoningSignature.empty())
            deltas.push_back({{"type", "signature_delta"}, {"signature", reply.reasoningSignature}});
        block({{"type", "thinking"}, {"thinking", ""}, {"signature", ""}}, deltas);
    }
    if (!reply.text.empty()) {
        std::vector<Json> deltas;
        for (const auto& t : reply.text)
            deltas.push_back({{"type", "text_delta"}, {"text", t}});
        block({{"type", "text"}, {"text", ""}}, deltas);
    }
    for (const auto& call : reply.toolCalls) {
        std::vector<Json> deltas;
        for (const auto& piece : call.argumentPieces)
            deltas.push_back({{"type", "input_json_delta"}, {"partial_json", piece}});
        block({{"type", "tool_use"}, {"id", call.id}, {"name", call.name}, {"input", Json::object()}}, deltas);
    }
    // With omitStop the delta is an empty object, but message_delta is still sent for its usage,
    // and message_stop still follows.
    Json delta = Json::object();
    if (!reply.omitStop)
        delta = {{"stop_reason", stopFor(Format::anthropic, reply)}, {"stop_sequence", nullptr}};
    out.push_back({{"type", "message_delta"}, {"delta", delta}, {"usage", {{"output_tokens", reply.outputTokens}}}});
    out.push_back({{"type", "message_stop"}});
    return out;
}

// Collects all parts first, then gives each its own chunk, and finally adds the finish reason,
// usage and model to the last one. Unlike the other two formats, a tool call's arguments go out
// whole, as a JSON value.
std::vector<Json> geminiChunks(const ScriptedReply& reply)
{
    using namespace wire_encoding_local;
    std::vector<Json> parts;
    for (const auto& r : reply.reasoning)
        parts.push_back({{"text", r}, {"thought", true}});
    // Starts true when there is no signature to give, so the loop below needs one test. Otherwise
    // the first text part takes the signature and the later ones go without.
    bool signatureGiven = reply.reasoningSignature.empty();
    for (const auto& t : reply.text) {
        Json part = {{"text", t}};
        if (!signatureGiven) {
            part["thoughtSignature"] = reply.reasoningSignature;
            signatureGiven = true;
        }
        parts.push_back(part);
    }
    for (const auto& call : reply.toolCalls) {
        Json fc;
        if (!call.id.empty())
            fc["id"] = call.id;
        fc["name"] = call.name;
        // The pieces are joined before parsing, since a fragment such as {"a": needn't be valid
        // JSON alone. No text at all counts as an empty object. Parsing is told not to throw, so a
        // failure shows as a discarded value and the error can name the call.
        const std::string text = joined(call.argumentPieces);
        fc["args"] = text.empty() ? Json::object() : Json::parse(text, nullptr, false);
        if (fc["args"].is_discarded())
            throw std::invalid_argument("Gemini tool call arguments must be JSON: " + call.name);
        Json part = {{"functionCall", fc}};
        if (!call.signature.empty())
            part["thoughtSignature"] = call.signature;
        parts.push_back(part);
    }
    std::vector<Json> out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Json candidate = {{"index", 0}, {"content", {{"role", "model"}, {"parts", Json::array({parts[i]})}}}};
        out.push_back({{"candidates", Json::array({candidate})}});
    }
    // A reply with no parts still needs one chunk to carry the finish reason and usage, and
    // out.back() below needs an element.
    if (out.empty())
        out.push_back({{"candidates", Json::array({{{"index", 0}, {"content", {{"role", "model"}, {"parts", Json::array()}}}}})}});
    Json& last = out.back();
    if (!reply.omitStop)
        last["candidates"][0]["finishReason"] = stopFor(Format::gemini, reply);
    last["usageMetadata"] = {{"promptTokenCount", reply.inputTokens},
                             {"candidatesTokenCount", reply.outputTokens},
                             {"totalTokenCount", reply.inputTokens + reply.outputTokens + reply.reasoningTokens},
                             {"thoughtsTokenCount", reply.reasoningTokens},
                             {"cachedContentTokenCount", reply.cachedTokens}};
    if (!reply.id.empty())
        last["responseId"] = reply.id;
    last["modelVersion"] = reply.model;
    return out;
}

// OpenAI streams end with [DONE], Anthropic's name each event on its own line, and Gemini's are a
// JSON array unless geminiSse asks for events.
StreamShape defaultShape(Format format, bool geminiSse)
{
    StreamShape shape;
    if (format == Format::openAi)
        shape.sse.done = true;
    if (format == Format::anthropic)
        shape.sse.eventLines = true;
    if (format == Format::gemini)
        shape.jsonArray = !geminiSse;
    return shape;
}

// Returns one string per event, so that each can be sent as a chunk of its own; the [DONE] mark,
// when wanted, is one more.
std::vector<std::string> encodedEvents(Format format, const std::vector<Json>& events, const StreamShape& shape)
{
    std::vector<std::string> out;
    if (format == Format::gemini && shape.jsonArray) {
        // Brackets and separators are attached to the events themselves: two events give "[" plus
        // the first, then the separator, the second and "]". Joined, they match what jsonArray
        // returns for the same events. An empty list gives no pieces.
        for (std::size_t i = 0; i < events.size(); ++i) {
            std::string piece = i == 0 ? "[" : "\r\n,\r\n";
            piece += shape.pretty ? events[i].dump(2) : events[i].dump();
            if (i + 1 == events.size())
                piece += "]";
            out.push_back(piece);
        }
        return out;
    }
    // Both options concern the end of the stream, but sse runs once per event here. Left on, they
    // would put [DONE] after every event and strip each one's closing blank line, so they are
    // cleared and applied once below.
    SseOptions one = shape.sse;
    one.done = false;
    one.dropFinalLF = false;
    for (const auto& e : events)
        out.push_back(sse({e}, one));
    if (shape.sse.done) {
        SseOptions done = one;
        done.done = true;
        out.push_back(sse({}, done));
    }
    // Cuts the last piece only, which is [DONE] when that is sent. The two line ends to remove are
    // 2 bytes with LF and 4 with CRLF.
    if (shape.sse.dropFinalLF && !out.empty()) {
        const std::size_t eol = shape.sse.crlf ? 2 : 1;
        out.back().resize(out.back().size() - 2 * eol);
    }
    return out;
}

Script replyScript(Format format, const ScriptedReply& reply, const StreamShape& shape)
{
    std::vector<Json> events = format == Format::openAi      ? openAiEvents(reply)
                               : format == Format::anthropic ? anthropicEvents(reply)
                                                             : geminiChunks(reply);
    // Trailing events join before encoding, so they follow the finish and usage events yet still
    // come before [DONE] or the closing bracket.
    events.insert(events.end(), reply.trailingEvents.begin(), reply.trailingEvents.end());
    Script script;
    script.headers = {{"Content-Type", format == Format::gemini && shape.jsonArray ? "application/json; charset=UTF-8" : "text/event-stream"},
                      {"Cache-Control", "no-cache"}};
    std::vector<std::string> pieces = encodedEvents(format, events, shape);
    // Joins everything and cuts it again by size, so chunk borders no longer match event borders
    // and may fall inside a line end or a multi-byte character.
    if (shape.splitEvery > 0) {
        std::string all;
        for (const auto& p : pieces)
            all += p;
        pieces = splitEvery(all, shape.splitEvery);
    }
    // Every piece gets the same pause, the first included.
    for (auto& p : pieces)
        script.pieces.push_back({std::move(p), shape.pieceDelayMs});
    return script;
}

} // namespace pellum::model
