#pragma once

#include "core/async/Clock.h"
#include "services/dorvik/models/DorvikJson.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace pellum::dorvik {

class DorvikLlmConversation;
class DorvikLlmToolCall;

//! \brief Where the AI layer's events go, by their wire names: the program's is
//! `AiAnalyticsLog`, which hands them on to the analytics service.
class AiAnalyticsSink
{
public:
    virtual ~AiAnalyticsSink() = default;
    virtual void track(const std::string& event, const Json& properties) = 0;
};

//! \brief The "$ai_trace" event of one agent-loop run and the "$ai_span" event of each tool
//! call it ran.
//!
//! The events carry ids, names, counts, latencies and error classes, and never the text of
//! a message, of a call's arguments or of its result: prompts hold chat content of third
//! parties. Every value sent is clipped to 12,000 characters. A loop without a sink records
//! nothing.
class AiAnalytics
{
public:
    static constexpr std::size_t kClipCharacters = 12'000;

    explicit AiAnalytics(std::shared_ptr<AiAnalyticsSink> sink);

    //! \brief "$ai_trace" for a run that started with \a startCount messages at \a start
    //! (async::Clock time), failed with \a error when it is set. Only for a run that opened
    //! its own trace (`isRootTrace`).
    //!
    //! Properties: "$ai_trace_id", "$ai_session_id" (`sessionId`, else `id`),
    //! "is_autopilot", "$ai_trace_name" (`spanName`, when set), "message_count" (at the
    //! start), "added_message_count", "$ai_latency" (seconds), "$ai_is_error" and, with an
    //! error, "$ai_error" (its category, such as "server").
    void trace(const DorvikLlmConversation& conversation, std::size_t startCount, async::Clock::Duration start,
               const std::exception_ptr& error = nullptr) const;

    //! \brief "$ai_span" for the finished \a call, answered with \a resultText.
    //!
    //! The trace's properties (id, session, autopilot flag, name) and "$ai_span_id",
    //! "$ai_parent_id" (\a parentSpanId, else the conversation's `parentId`, else its
    //! `traceId`), "$ai_span_name" (the call's name), "argument_count", "result_length",
    //! "$ai_latency", "$ai_is_error" (status `fail`) and, when failed, "$ai_error" (the kind
    //! of failure: "tool_not_found", "tool_call_failed", "tool_exception" or "tool_failed").
    void toolSpan(const DorvikLlmConversation& conversation, const DorvikLlmToolCall& call,
                  const std::string& resultText, const std::optional<std::string>& parentSpanId,
                  const std::string& spanId, async::Clock::Duration start) const;

    //! \a value as sent: when its text (a text itself, anything else in its JSON form) is
    //! longer than 12,000 characters, its first 12,000 characters and "…"; else unchanged.
    static Json clipped(const Json& value);

    //! The class of a run's failure: the exception kind, with the HTTP status of a provider
    //! failure and the last failure of exhausted retries, such as
    //! "RetryExhaustedException(ProviderException(401))".
    static std::string errorClass(const std::exception_ptr& error);

    //! The short category of an AI failure that the events carry: exhausted retries take
    //! their last failure's; "empty_reply", "output_limit", "stream_cut"; a provider's answer
    //! by its status ("rate_limited" 429, "outdated_config" 412, "timeout" 408, "rejected"
    //! below 500, "server" from 500, "network" with no answer); a time-out "network";
    //! "unknown" for anything else. Never a provider's message or a tool's output.
    static std::string errorType(const std::exception_ptr& error);

private:
    void send(const std::string& event, const Json& properties) const;

    std::shared_ptr<AiAnalyticsSink> m_sink;
};

} // namespace pellum::dorvik
