/*
 * Maps the differing stop texts of model providers onto one enum, and the enum back to a fixed
 * name. The match is exact, and a text found in a list wins over the tool-call flag.
 */
#include "services/dorvik/inference/FinishReason.h"

#include <QtCore/QStringList>

namespace pellum::dorvik {

QString finishReasonName(FinishReason reason)
{
    switch (reason) {
    case FinishReason::stop: return QStringLiteral("stop");
    case FinishReason::length: return QStringLiteral("length");
    case FinishReason::toolCalls: return QStringLiteral("toolCalls");
    case FinishReason::contentFilter: return QStringLiteral("contentFilter");
    case FinishReason::malformedToolCall: return QStringLiteral("malformedToolCall");
    case FinishReason::other: return QStringLiteral("other");
    case FinishReason::unknown: return QStringLiteral("unknown");
    }
    // Reached only by a value outside the enumerators, such as one cast from a number.
    return QStringLiteral("unknown");
}

FinishReason normalizeFinishReason(const std::optional<QString>& providerText, bool hasToolCalls)
{
    // A missing text stays unknown even when the step produced tool calls.
    if (!providerText)
        return FinishReason::unknown;
    static const QStringList stops = {"stop", "end_turn", "stop_sequence", "STOP", "FINISH_REASON_UNSPECIFIED"};
    static const QStringList lengths = {"length", "max_tokens", "MAX_TOKENS", "model_context_window_exceeded"};
    static const QStringList filters = {"content_filter", "SAFETY", "refusal"};
    static const QStringList malformed = {"malformed_function_call", "MALFORMED_FUNCTION_CALL"};
    const QString& text = *providerText;
    if (stops.contains(text))
        return FinishReason::stop;
    if (lengths.contains(text))
        return FinishReason::length;
    if (text == QLatin1String("tool_calls"))
        return FinishReason::toolCalls;
    if (filters.contains(text))
        return FinishReason::contentFilter;
    if (malformed.contains(text))
        return FinishReason::malformedToolCall;
    // The flag counts only here: "STOP" with a tool call is still stop, while an unlisted text
    // with one becomes toolCalls.
    return hasToolCalls ? FinishReason::toolCalls : FinishReason::other;
}

} // namespace pellum::dorvik
