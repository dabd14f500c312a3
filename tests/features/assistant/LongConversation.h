#pragma once

#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelFillTools.h"
#include "services/dorvik/varnel/VarnelPrompt.h"
#include "services/dorvik/varnel/models/CollectionEdit.h"
#include "tests/features/assistant/SearchFixture.h"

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

//! Puts a call of \a tool that succeeded with \a result into \a conversation, with its answer.
inline void addToolStep(const dorvik::ConversationPtr& conversation, const std::string& id, const std::string& tool,
                        std::any result, const std::string& answer)
{
    using namespace dorvik;
    auto call = std::make_shared<DorvikLlmToolCall>(id, tool, "{}");
    call->status = DorvikLlmToolCallStatus::success;
    call->result = std::move(result);
    DorvikLlmMessage::AssistantParts parts;
    parts.toolCalls = std::make_shared<ToolCallList>(ToolCallList{call});
    conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
    conversation->addMessage(DorvikLlmMessage::tool(id, answer, DorvikLlmTool(tool, "d", {}, {})));
}

//! Fills \a conversation up to \a messages messages: questions with long answers, and now and
//! then a step whose outcome shows (a record search that matched, a proposed change of a
//! collection, nothing new to fill), a finished fill, or the summary of what came before.
inline void fillConversation(const dorvik::ConversationPtr& conversation, std::size_t messages)
{
    using namespace dorvik;
    using namespace dorvik::varnel;
    for (int i = 0; conversation->messages.size() < messages; ++i) {
        conversation->addMessage(DorvikLlmMessage::user("<user_message>What came in, week " + std::to_string(i) + "?</user_message>"));
        const std::string id = "call-" + std::to_string(i);
        if (i % 10 == 3)
            addToolStep(conversation, id, "read_chats", std::any(VarnelNothingToFill{}), "Nothing new.");
        if (i % 10 == 5) {
            CollectionEdit::Make make;
            make.collectionUid = QStringLiteral("orders");
            make.collectionName = QStringLiteral("Orders");
            make.ruleBefore = QStringLiteral("One order a customer places.");
            make.rule = QStringLiteral("One order a customer places and pays for, week %1.").arg(i);
            addToolStep(conversation, id, "update_collection",
                        std::any(std::vector<CollectionEditPtr>{std::make_shared<CollectionEdit>(std::move(make))}),
                        "Proposed.");
        }
        if (i % 10 == 8)
            addToolStep(conversation, id, "search_records", std::any(ordersSearch(("search-" + std::to_string(i)).c_str(), 3)),
                        "3 orders match.");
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
