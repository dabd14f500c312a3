#pragma once

#include "services/dorvik/models/DorvikLlmMessage.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pellum::dorvik {

//! The (id, name) pairs of one assistant message's tool calls.
using ToolCallIds = std::vector<std::pair<std::string, std::string>>;
using CallsOf = std::function<ToolCallIds(const DorvikLlmMessage& message)>;

//! The calls as `toolCalls` reads them (live calls, else the ToolCallParts): the default.
ToolCallIds callsOfToolCalls(const DorvikLlmMessage& message);
//! Only the message's ToolCallParts, live calls ignored (the Gemini format's reading).
ToolCallIds callsOfToolCallParts(const DorvikLlmMessage& message);

//! \brief \a messages with tool calls and results paired up as providers require.
//!
//! Every call of an assistant message is followed by its result (the earliest tool message
//! answering that id, wherever it stood), or by a new result with an ErrorToolOutput saying
//! the call was interrupted; results whose call is gone are dropped; assistant messages
//! without calls and without text are dropped, and so are those ending the list. When
//! nothing had to change the answer holds the very same objects in the same order and
//! nothing is logged; otherwise one "DORVIK: repaired request history (...)" warning is
//! logged. Never throws for any list of messages; the messages themselves are not changed.
std::vector<MessagePtr> repairHistory(const std::vector<MessagePtr>& messages, const CallsOf& callsOf = {});

} // namespace pellum::dorvik
