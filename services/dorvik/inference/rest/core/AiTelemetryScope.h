#pragma once

//! \file
//! The telemetry scope of model calls: values that travel with an asynchronous call chain
//! (core/async/TaskLocal), seen by every task started inside a body, however deep and
//! however late, and never outside it or by a sibling chain. `startAiTrace` copies them
//! into a conversation when a run starts.

#include "core/async/TaskLocal.h"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace pellum::dorvik {

class DorvikLlmConversation;

//! The scope's keys; a nested scope hides the keys it sets and keeps the others.
struct AiScopeValues
{
    //! The trace of the enclosing run.
    std::optional<std::string> aiParentTraceId;
    //! The session to which new conversations belong.
    std::optional<std::string> aiParentSessionId;
    //! The work belongs to background extraction.
    std::optional<bool> aiParentAutopilot;
    //! The span of the enclosing tool call.
    std::optional<std::string> aiParentSpanId;
    //! The enclosing tool's name: the span name of child conversations.
    std::optional<std::string> aiParentName;
};

namespace ai_scope_detail {

extern const async::TaskLocal<AiScopeValues> kAiScope;

//! The enclosing values with those \a inner sets laid over them.
AiScopeValues merged(const AiScopeValues& inner);

template<typename Body>
auto runWith(const AiScopeValues& values, Body&& body) -> std::invoke_result_t<Body&>
{
    // A coroutine body takes the values it starts with along to every await and every
    // task it starts, so the scope only needs to stand while the body is being started.
    auto scope = kAiScope.set(merged(values));
    return std::forward<Body>(body)();
}

} // namespace ai_scope_detail

//! The values of the current chain (all absent outside any scope).
AiScopeValues currentAiScope();

//! Runs \a body with `aiParentSessionId` = \a sessionId; answers the body's result.
template<typename Body>
auto runInAiSession(std::string sessionId, Body&& body)
{
    AiScopeValues values;
    values.aiParentSessionId = std::move(sessionId);
    return ai_scope_detail::runWith(values, std::forward<Body>(body));
}

//! Runs \a body with the run id as session and the autopilot flag set.
template<typename Body>
auto runForAutopilotRun(std::string runId, Body&& body)
{
    AiScopeValues values;
    values.aiParentSessionId = std::move(runId);
    values.aiParentAutopilot = true;
    return ai_scope_detail::runWith(values, std::forward<Body>(body));
}

//! The values runForAiTurn sets for \a conversation's tool call \a spanId named \a name.
AiScopeValues aiTurnValues(const DorvikLlmConversation& conversation, std::string spanId, std::string name);

//! Runs \a body (a tool handler) with the conversation's trace, session (`sessionId`, else
//! `id`) and autopilot flag, the tool call's span id and the tool's name.
template<typename Body>
auto runForAiTurn(const DorvikLlmConversation& conversation, Body&& body, std::string spanId, std::string name)
{
    return ai_scope_detail::runWith(aiTurnValues(conversation, std::move(spanId), std::move(name)),
                                    std::forward<Body>(body));
}

//! At the start of every run: joins the scope's trace or opens a new one (`traceId`,
//! `isRootTrace`), takes the scope's span as `parentId`, and the scope's name and session
//! where the conversation has none; sets `isAutopilot` when the scope says so, never back.
void startAiTrace(DorvikLlmConversation& conversation);

} // namespace pellum::dorvik
