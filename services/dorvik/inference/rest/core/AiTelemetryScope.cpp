/*
 * Passes the trace, session, span, name and autopilot flag of a running AI turn to conversations
 * started inside it, through one task-local value. aiTurnValues builds the values of a turn,
 * merged lays them over those already in force, and startAiTrace reads them into a conversation. A
 * conversation needs startAiTrace before aiTurnValues, which copies its trace id for nested runs
 * to join.
 */
#include "services/dorvik/inference/rest/core/AiTelemetryScope.h"

#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikUuid.h"

namespace pellum::dorvik {

namespace ai_scope_detail {

const async::TaskLocal<AiScopeValues> kAiScope;

AiScopeValues merged(const AiScopeValues& inner)
{
    AiScopeValues values = kAiScope.valueOr(AiScopeValues{});
    // Presence is tested, not the value: an inner autopilot flag of false overrides an outer true,
    // while an unset field keeps the outer one.
    if (inner.aiParentTraceId)
        values.aiParentTraceId = inner.aiParentTraceId;
    if (inner.aiParentSessionId)
        values.aiParentSessionId = inner.aiParentSessionId;
    if (inner.aiParentAutopilot)
        values.aiParentAutopilot = inner.aiParentAutopilot;
    if (inner.aiParentSpanId)
        values.aiParentSpanId = inner.aiParentSpanId;
    if (inner.aiParentName)
        values.aiParentName = inner.aiParentName;
    return values;
}

} // namespace ai_scope_detail

AiScopeValues currentAiScope()
{
    return ai_scope_detail::kAiScope.valueOr(AiScopeValues{});
}

AiScopeValues aiTurnValues(const DorvikLlmConversation& conversation, std::string spanId, std::string name)
{
    AiScopeValues values;
    values.aiParentTraceId = conversation.traceId;
    values.aiParentSessionId = conversation.sessionId ? conversation.sessionId : conversation.id;
    values.aiParentAutopilot = conversation.isAutopilot;
    values.aiParentSpanId = std::move(spanId);
    values.aiParentName = std::move(name);
    return values;
}

void startAiTrace(DorvikLlmConversation& conversation)
{
    const AiScopeValues scope = currentAiScope();
    // The trace id alone decides between joining and opening a trace; a joined run is not root, so
    // AiAnalytics::trace sends nothing for it.
    if (scope.aiParentTraceId) {
        conversation.traceId = scope.aiParentTraceId;
        conversation.isRootTrace = false;
    } else {
        conversation.traceId = newUuidV4();
        conversation.isRootTrace = true;
    }
    // Assigned even when the scope has no span, which clears an earlier parent; name and session
    // below only fill gaps.
    conversation.parentId = scope.aiParentSpanId;
    if (scope.aiParentName && !conversation.spanName)
        conversation.spanName = scope.aiParentName;
    if (scope.aiParentSessionId && !conversation.sessionId)
        conversation.sessionId = scope.aiParentSessionId;
    // The scope can switch autopilot on but never off.
    if (scope.aiParentAutopilot.value_or(false))
        conversation.isAutopilot = true;
}

} // namespace pellum::dorvik
