/*
 * Judges whether a finished step said anything and assembles the headers of a provider's request.
 * For the latter, headersFor joins the provider's own headers, the two optional context callbacks
 * and the fields telemetryOf copies from the conversation, and leaves names and order to
 * requestHeaders.
 */
#include "services/dorvik/inference/StepContract.h"

namespace pellum::dorvik {

namespace step_contract_local {

std::optional<QString> text(const std::optional<std::string>& value)
{
    if (!value)
        return std::nullopt;
    return QString::fromStdString(*value);
}

} // namespace step_contract_local

StepResult::StepResult(MessagePtr message, FinishReason finishReason, DorvikLlmUsageDetails usage,
                       std::optional<QString> finishMessage)
    : m_message(std::move(message)), m_finishReason(finishReason), m_usage(usage),
      m_finishMessage(std::move(finishMessage))
{
}

bool StepResult::isEmpty() const
{
    // A finish message counts as content even when its text is empty, and tool calls count without
    // any words.
    if (m_finishMessage || (m_message && m_message->hasToolCalls()))
        return false;
    // A null message is treated like one without content: both are empty.
    const auto content = m_message ? m_message->content() : std::nullopt;
    return !content || QString::fromStdString(*content).trimmed().isEmpty();
}

bool StepResult::isEmptyAbnormalStop() const
{
    return m_finishReason == FinishReason::other && isEmpty();
}

bool StepResult::isEmptyLengthStop() const
{
    return m_finishReason == FinishReason::length && isEmpty();
}

RequestTelemetry telemetryOf(const DorvikLlmConversation& conversation)
{
    using step_contract_local::text;
    RequestTelemetry telemetry;
    telemetry.conversationId = QString::fromStdString(conversation.id);
    telemetry.sessionId = text(conversation.sessionId);
    telemetry.traceId = text(conversation.traceId);
    telemetry.spanId = text(conversation.spanId);
    telemetry.parentId = text(conversation.parentId);
    telemetry.spanName = text(conversation.spanName);
    telemetry.isAutopilot = conversation.isAutopilot;
    telemetry.modelUse = text(conversation.modelUse);
    return telemetry;
}

HttpHeaders LlmProvider::providerHeaders() const
{
    // Reads apiKey at each call, so a key replaced between two steps goes into the next request.
    return bearerHeaders(apiKey);
}

HttpHeaders LlmProvider::headersFor(const DorvikLlmConversation& conversation) const
{
    RequestHeaderSources sources;
    sources.providerHeaders = providerHeaders();
    // Calling an unset std::function throws std::bad_function_call, so each callback is tested
    // first; both are asked anew for each request.
    if (m_context.organisationUid)
        sources.organisationUid = m_context.organisationUid();
    if (m_context.routingUpdatedAt)
        sources.routingUpdatedAt = m_context.routingUpdatedAt();
    return requestHeaders(sources, telemetryOf(conversation));
}

} // namespace pellum::dorvik
