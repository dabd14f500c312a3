/*
 * Turns the text a step ended with into a real tool call, or records a failed call that the model
 * is asked to repeat. The answer steers the caller: after true the message holds a call still to
 * be executed, after false the transcript already contains that call's result.
 */
#include "services/dorvik/inference/rest/AgentLoopRecovery.h"

#include "services/dorvik/inference/rest/core/PythonRecover.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikUuid.h"

#include <optional>

namespace pellum::dorvik {

bool AgentLoopRecovery::recover(DorvikLlmConversation& conversation, const std::string& finishMessage,
                                const MessagePtr& message, const std::function<void()>& onUpdate)
{
    std::optional<DorvikLlmTool> candidate;
    for (const DorvikLlmTool& tool : conversation.tools()) {
        if (finishMessage.find(tool.name()) != std::string::npos) {
            candidate = tool;
            break;
        }
    }
    const std::string id = "call_" + newUuidV4();
    // Built on the calls the message already has, because overrideToolCalls replaces the list.
    ToolCallList calls = message->liveToolCalls();
    if (candidate) {
        if (const std::optional<Json> arguments = PythonRecover::recover(finishMessage, candidate->name())) {
            // Dumps on one line; invalid UTF-8 is replaced instead of making the dump throw.
            const std::string argumentsText = arguments->dump(-1, ' ', false, Json::error_handler_t::replace);
            calls.push_back(std::make_shared<DorvikLlmToolCall>(id, candidate->name(), argumentsText));
            message->overrideToolCalls(calls);
            std::vector<MessagePartPtr> parts = message->parts();
            parts.push_back(ToolCallPart::make(id, candidate->name(), argumentsText));
            message->replaceParts(std::move(parts));
            return true;
        }
    }
    const std::string name = candidate ? candidate->name() : std::string(kMalformedName);
    // Dumping the text as a JSON string supplies the quotes and escapes, so say "hi" becomes
    // {"raw":"say \"hi\""}.
    const std::string raw = Json(finishMessage).dump(-1, ' ', false, Json::error_handler_t::replace);
    auto failed = std::make_shared<DorvikLlmToolCall>(id, name, "{\"raw\":" + raw + "}");
    failed->setFail(kMalformedPreview);
    calls.push_back(failed);
    message->overrideToolCalls(calls);
    if (onUpdate)
        onUpdate();
    // Carries the failed call's id, which ties the retry request to that call.
    conversation.addMessage(std::make_shared<DorvikLlmMessage>(
        DorvikLlmMessageRole::tool, id, std::vector<MessagePartPtr>{ToolResultPart::make(id, name, TextToolOutput{kRetryText})}));
    if (onUpdate)
        onUpdate();
    return false;
}

} // namespace pellum::dorvik
