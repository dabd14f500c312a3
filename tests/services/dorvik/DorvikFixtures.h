#pragma once

#include "services/dorvik/models/DorvikLlmMessage.h"
#include "services/dorvik/models/DorvikLlmTool.h"

#include <string>
#include <utility>
#include <vector>

namespace pellum::dorvik::test {

//! A tool named \a name that answers "ok" and no payload.
DorvikLlmTool namedTool(const std::string& name, std::vector<utils::JsonSchemaProperty> parameters = {});

//! A pending call \a id of tool \a name with \a args.
ToolCallPtr callOf(const std::string& id, const std::string& name = "draft_records", const std::string& args = "{}");

//! An assistant message with \a text and live calls \a ids (each named "tool_" + id).
MessagePtr assistantWith(const std::string& text, const std::vector<std::string>& ids = {});

//! A tool message answering \a id with \a text.
MessagePtr resultFor(const std::string& id, const std::string& text = "done");

//! The descriptions of \a messages: "user", "assistant[A,B]", "tool(A)" and so on, for
//! comparing the shape of a list.
std::vector<std::string> shapeOf(const std::vector<MessagePtr>& messages);

} // namespace pellum::dorvik::test
