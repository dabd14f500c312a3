#pragma once

#include <QtCore/QString>

#include <optional>

namespace pellum::dorvik {

//! Why the model stopped, in the providers' common words. The name is part of the agent
//! loop's stop text ("terminal:<name>").
enum class FinishReason { stop, length, toolCalls, contentFilter, malformedToolCall, other, unknown };

//! "stop", "length", "toolCalls", "contentFilter", "malformedToolCall", "other", "unknown".
QString finishReasonName(FinishReason reason);

//! The reason of a provider's stop text, compared exactly (letter case counts): none is
//! `unknown`; a text no provider vocabulary names is `toolCalls` when the step produced a
//! tool call, else `other`.
FinishReason normalizeFinishReason(const std::optional<QString>& providerText, bool hasToolCalls);

} // namespace pellum::dorvik
