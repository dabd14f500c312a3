/*
 * Turns a finished agent-loop run and each finished tool call into a property object and hands it
 * to the sink. Both events start from the same trace properties, add their own measures, and leave
 * through send, which clips every value on the way out. Result texts and exceptions are reduced to
 * lengths, kinds and categories before they reach an event. The methods are const and the sink
 * pointer is the one thing they share.
 */
#include "services/dorvik/inference/rest/core/AiAnalytics.h"

#include "core/errors/Errors.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmToolCall.h"

#include <string_view>

namespace pellum::dorvik {

namespace ai_analytics_local {

double secondsSince(async::Clock::Duration start)
{
    // The cast comes before the division so that the fraction survives: a start 1,500 ticks ago
    // gives 1.5, not 1.
    return static_cast<double>((async::Clock::now() - start).count()) / 1000.0;
}

Json traceProperties(const DorvikLlmConversation& conversation)
{
    Json properties = Json::object();
    if (conversation.traceId)
        properties["$ai_trace_id"] = *conversation.traceId;
    properties["$ai_session_id"] = conversation.sessionId ? *conversation.sessionId : conversation.id;
    properties["is_autopilot"] = conversation.isAutopilot;
    if (conversation.spanName)
        properties["$ai_trace_name"] = *conversation.spanName;
    return properties;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of the text, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

//! The kind of a failed call, read from the fixed opening of its result text.
std::string failureKind(std::string_view resultText)
{
    // These openings must stay equal to the constants in agent_texts. If one changes there alone,
    // such failures fall through to "tool_failed".
    if (startsWith(resultText, "Tool not found: "))
        return "tool_not_found";
    if (startsWith(resultText, "Tool call failed: "))
        return "tool_call_failed";
    // Compared as a whole, so a longer text that merely begins with these words is "tool_failed".
    if (resultText == "Something went wrong")
        return "tool_exception";
    return "tool_failed";
}

//! The byte length of the first \a count code points of UTF-8 \a text (all of it when shorter).
std::size_t prefixBytes(std::string_view text, std::size_t count)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes do not start a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // Tested before counting, so the returned index is where the first surplus character
            // starts and the kept ones stay whole. In "aéb" with a count of 2, "é" takes bytes 1
            // and 2, and the result is 3.
            if (seen == count)
                return i;
            ++seen;
        }
    }
    return text.size();
}

} // namespace ai_analytics_local

AiAnalytics::AiAnalytics(std::shared_ptr<AiAnalyticsSink> sink) : m_sink(std::move(sink)) {}

void AiAnalytics::trace(const DorvikLlmConversation& conversation, std::size_t startCount, async::Clock::Duration start,
                        const std::exception_ptr& error) const
{
    // A run that joined an outer trace stops here, while its tool calls still send their spans.
    if (!m_sink || !conversation.isRootTrace)
        return;
    Json properties = ai_analytics_local::traceProperties(conversation);
    const std::size_t count = conversation.messages.size();
    properties["message_count"] = startCount;
    // Both counts are unsigned, so a conversation that shrank during the run would wrap to a huge
    // number. Starting with 5 messages and ending with 3 gives 0.
    properties["added_message_count"] = count > startCount ? count - startCount : 0;
    properties["$ai_latency"] = ai_analytics_local::secondsSince(start);
    properties["$ai_is_error"] = error != nullptr;
    if (error)
        properties["$ai_error"] = errorType(error);
    send("$ai_trace", properties);
}

void AiAnalytics::toolSpan(const DorvikLlmConversation& conversation, const DorvikLlmToolCall& call,
                           const std::string& resultText, const std::optional<std::string>& parentSpanId,
                           const std::string& spanId, async::Clock::Duration start) const
{
    if (!m_sink)
        return;
    Json properties = ai_analytics_local::traceProperties(conversation);
    properties["$ai_span_id"] = spanId;
    const std::optional<std::string> parent = parentSpanId ? parentSpanId
                                              : conversation.parentId ? conversation.parentId
                                                                      : conversation.traceId;
    // With no parent span, parent id or trace id the property is left out instead of being sent
    // empty.
    if (parent)
        properties["$ai_parent_id"] = *parent;
    properties["$ai_span_name"] = call.name;
    const std::optional<Json> arguments = call.arguments();
    // Only the number of arguments is taken; a call whose arguments give no value counts as 0.
    properties["argument_count"] = arguments ? arguments->size() : 0;
    properties["result_length"] = resultText.size();
    properties["$ai_latency"] = ai_analytics_local::secondsSince(start);
    // The status decides whether the call failed, and the text only names the kind. The status
    // must therefore be final before this call, and a successful result that happens to open with
    // a failure prefix is not reported as an error.
    const bool failed = call.status == DorvikLlmToolCallStatus::fail;
    properties["$ai_is_error"] = failed;
    if (failed)
        properties["$ai_error"] = ai_analytics_local::failureKind(resultText);
    send("$ai_span", properties);
}

Json AiAnalytics::clipped(const Json& value)
{
    // A string is measured by its own text, since dump would add quotes and escapes that count
    // towards the limit.
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    const std::size_t cut = ai_analytics_local::prefixBytes(text, kClipCharacters);
    // Returning the value itself keeps numbers, booleans and objects in their own type. An object
    // that is too long becomes a string holding the start of its JSON.
    if (cut >= text.size())
        return value;
    // Clipping twice is harmless: a clipped text has 12,000 characters plus the ellipsis, and a
    // second pass cuts the ellipsis and puts it back.
    return text.substr(0, cut) + "\u2026";
}

std::string AiAnalytics::errorClass(const std::exception_ptr& error)
{
    const auto status = [](const ProviderException& e) { return "(" + std::to_string(e.statusCode()) + ")"; };
    try {
        // Rethrowing lets the handlers pick the kind by type. The pointer must not be null here,
        // which is why the nested lastError is checked before the recursive call.
        std::rethrow_exception(error);
    } catch (const EmptyReplyException&) {
        return "EmptyReplyException";
    } catch (const OutputLimitException&) {
        return "OutputLimitException";
    } catch (const StreamInterruptedException& e) {
        // A cut stream is also a ProviderException, so its handler has to come before that one or
        // it would never be reached.
        return "StreamInterruptedException" + status(e);
    } catch (const ProviderException& e) {
        return "ProviderException" + status(e);
    } catch (const RetryExhaustedException& e) {
        return "RetryExhaustedException(" + (e.lastError() ? errorClass(e.lastError()) : std::string()) + ")";
    } catch (const RequestCancelledException&) {
        return "RequestCancelledException";
    } catch (const UnsupportedMediaException&) {
        return "UnsupportedMediaException";
    } catch (const TimeoutError&) {
        return "TimeoutError";
    } catch (const ProgrammingError&) {
        return "ProgrammingError";
    } catch (const RecoverableError&) {
        return "RecoverableError";
    } catch (...) {
        return "Error";
    }
}

std::string AiAnalytics::errorType(const std::exception_ptr& error)
{
    if (!error)
        return "unknown";
    try {
        std::rethrow_exception(error);
    } catch (const RetryExhaustedException& e) {
        // Recursion follows nested retries down to the failure beneath them, so retries that ended
        // in a 503 report "server".
        return e.lastError() ? errorType(e.lastError()) : "unknown";
    } catch (const EmptyReplyException&) {
        return "empty_reply";
    } catch (const OutputLimitException&) {
        return "output_limit";
    } catch (const StreamInterruptedException&) {
        return "stream_cut";
    } catch (const ProviderException& e) {
        const int status = e.statusCode();
        // The single codes are tested before the range because 429, 412 and 408 are all below 500
        // and would otherwise read as "rejected". The test for no answer also precedes it, since 0
        // is below 500 too. A 401 ends as "rejected".
        if (status == 429)
            return "rate_limited";
        if (status == 412)
            return "outdated_config";
        if (status == 408)
            return "timeout";
        if (status <= 0)
            return "network";
        return status < 500 ? "rejected" : "server";
    } catch (const TimeoutError&) {
        return "network";
    } catch (...) {
        return "unknown";
    }
}

void AiAnalytics::send(const std::string& event, const Json& properties) const
{
    Json sent = Json::object();
    // Clipping applies to each top-level value as a whole, so a nested object is measured by its
    // complete JSON.
    for (const auto& [key, value] : properties.items())
        sent[key] = clipped(value);
    // The sink is not checked here; trace and toolSpan return early without one, and a new caller
    // must do the same.
    m_sink->track(event, sent);
}

} // namespace pellum::dorvik
