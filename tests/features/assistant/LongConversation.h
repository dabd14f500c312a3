#pragma once

#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelFillTools.h"
#include "services/dorvik/varnel/VarnelPrompt.h"

#include <any>
#include <memory>
#include <string>

namespace pellum::assistant::test {

//! A long answer of week \a n: a paragraph, six list items with a bold run, and a closing line.
inline std::string weekAnswer(int n)
{
    std::string text = "The orders of week " + std::to_string(n) + " came in from **three** chats.\n\n";
    for (int line = 0; line < 6; ++line)
        text += "- Order " + std::to_string(n * 10 + line) + " for the Harbour Street flat, paid on the 14th\n";
    text += "\nEverything else is as it was: nothing waits on your review.";
    return text;
}

//! Fills \a conversation up to \a messages messages: questions with long answers, and now and
//! then a step whose outcome shows, a finished fill, or the summary of what came before.
inline void fillConversation(const dorvik::ConversationPtr& conversation, std::size_t messages)
{
    using namespace dorvik;
    using namespace dorvik::varnel;
    for (int i = 0; conversation->messages.size() < messages; ++i) {
        conversation->addMessage(DorvikLlmMessage::user("<user_message>What came in, week " + std::to_string(i) + "?</user_message>"));
        if (i % 10 == 3) {
            auto call = std::make_shared<DorvikLlmToolCall>("call-" + std::to_string(i), "read_chats", "{}");
            call->status = DorvikLlmToolCallStatus::success;
            call->result = std::any(VarnelNothingToFill{});
            DorvikLlmMessage::AssistantParts parts;
            parts.toolCalls = std::make_shared<ToolCallList>(ToolCallList{call});
            conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
            conversation->addMessage(DorvikLlmMessage::tool(call->id, "Nothing new.", DorvikLlmTool("read_chats", "d", {}, {})));
        }
        DorvikLlmMessage::AssistantParts parts;
        parts.content = weekAnswer(i);
        conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
        if (i % 10 == 6)
            conversation->addMessage(VarnelFillFinishedMessage::make("done", QStringLiteral("run-%1").arg(i), {"Orders"}));
        if (i == 1)
            conversation->addMessage(std::make_shared<VarnelSummaryMessage>("the first orders"));
    }
}

} // namespace pellum::assistant::test
