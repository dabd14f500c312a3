#pragma once

#include "testing/model/Script.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace pellum::model {

//! How events are written as server-sent events.
struct SseOptions
{
    //! Lines end in CR LF instead of LF.
    bool crlf = false;
    //! Each event is preceded by "event: <its type>" (the payload's "type").
    bool eventLines = false;
    //! A ": ping" comment before every event.
    bool pingComments = false;
    //! "data:<json>" instead of "data: <json>".
    bool noBlankAfterColon = false;
    //! A last "data: [DONE]" event.
    bool done = false;
    //! The last line of the body loses its line feed.
    bool dropFinalLF = false;
};

//! Each event as "data: <json>" and a blank line, shaped by \a options.
std::string sse(const std::vector<nlohmann::ordered_json>& events, const SseOptions& options = {});
//! "[" + the objects joined by CR LF "," CR LF + "]"; \a pretty puts line breaks inside
//! the objects as the public stream does.
std::string jsonArray(const std::vector<nlohmann::ordered_json>& objects, bool pretty = false);
//! \a bytes cut before each of \a positions (ascending, inside the text).
std::vector<std::string> splitAt(const std::string& bytes, const std::vector<std::size_t>& positions);
//! \a bytes cut every \a n bytes (whole when n is 0).
std::vector<std::string> splitEvery(const std::string& bytes, std::size_t n);
//! \a bytes cut into one piece per word (each word with the spaces after it).
std::vector<std::string> splitWords(const std::string& text);

//! One tool call of a neutral reply; its arguments come in pieces of JSON text.
struct ToolCallReply
{
    std::string id;
    std::string name;
    std::vector<std::string> argumentPieces;
    //! A thought signature (OpenAI's extra_content, Gemini's thoughtSignature).
    std::string signature;
};

//! \brief A reply described once, without a wire format; the builders below turn it
//! into each format's events.
struct ScriptedReply
{
    //! The message id; none sends chunks without one (OpenAI).
    std::string id = "reply-1";
    std::string model = "demo";
    std::vector<std::string> reasoning;
    std::string reasoningSignature;
    //! Anthropic's redacted thinking block, sent first when set.
    std::string redactedThinking;
    std::vector<std::string> text;
    //! OpenAI refusal deltas.
    std::vector<std::string> refusal;
    std::vector<ToolCallReply> toolCalls;
    //! "stop", "tool_calls", "length", or a format's own value passed through; empty:
    //! "tool_calls" with calls, else "stop".
    std::string stop;
    //! No finish indication at all.
    bool omitStop = false;
    int inputTokens = 0;
    int outputTokens = 0;
    int cachedTokens = 0;
    int reasoningTokens = 0;
    //! Events sent after the built ones, as they stand: an Anthropic error event, the
    //! proxy's error object, a Gemini prompt block.
    std::vector<nlohmann::ordered_json> trailingEvents;

    //! From the JSON form in the README; throws std::invalid_argument.
    static ScriptedReply fromJson(const nlohmann::ordered_json& value);
};

//! Chat-completion chunks, usage last.
std::vector<nlohmann::ordered_json> openAiEvents(const ScriptedReply& reply);
//! Messages events from message_start to message_stop.
std::vector<nlohmann::ordered_json> anthropicEvents(const ScriptedReply& reply);
//! Generate-content chunks, the finish reason and usage on the last.
std::vector<nlohmann::ordered_json> geminiChunks(const ScriptedReply& reply);

//! How a reply's bytes go out.
struct StreamShape
{
    SseOptions sse;
    //! Gemini: a JSON array instead of server-sent events.
    bool jsonArray = false;
    bool pretty = false;
    //! Pieces of this many bytes (0: one piece per event).
    std::size_t splitEvery = 0;
    int pieceDelayMs = 0;
};

//! The usual shape of \a format: "[DONE]" for OpenAI, event lines for Anthropic, a JSON
//! array for Gemini unless \a geminiSse.
StreamShape defaultShape(Format format, bool geminiSse);
//! The reply as a streamed 200 answer in \a format.
Script replyScript(Format format, const ScriptedReply& reply, const StreamShape& shape);
//! The bytes of a reply's events in \a shape, one string per event.
std::vector<std::string> encodedEvents(Format format, const std::vector<nlohmann::ordered_json>& events, const StreamShape& shape);

} // namespace pellum::model
