#pragma once

#include "services/dorvik/inference/LlmHttpClient.h"
#include "services/dorvik/inference/StepContract.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmMessage.h"
#include "services/dorvik/models/DorvikLlmTool.h"

#include <string>
#include <utility>
#include <vector>

namespace pellum::dorvik::test {

//! A tool named \a name that answers "ok" and no payload.
DorvikLlmTool namedTool(const std::string& name, std::vector<utils::JsonSchemaProperty> parameters = {});

//! "add_contact" with a required name, a phone and a meeting date of the pattern
//! YYYY-MM-DD: the tool the demo model fills from a user's text.
DorvikLlmTool contactTool();

//! A pending call \a id of tool \a name with \a args.
ToolCallPtr callOf(const std::string& id, const std::string& name = "draft_records", const std::string& args = "{}");

//! An assistant message with \a text and live calls \a ids (each named "tool_" + id).
MessagePtr assistantWith(const std::string& text, const std::vector<std::string>& ids = {});

//! A tool message answering \a id with \a text.
MessagePtr resultFor(const std::string& id, const std::string& text = "done");

//! The descriptions of \a messages: "user", "assistant[A,B]", "tool(A)" and so on, for
//! comparing the shape of a list.
std::vector<std::string> shapeOf(const std::vector<MessagePtr>& messages);

//! The keys of \a object in their order.
std::vector<std::string> keysOf(const Json& object);

//! \brief One step read by a reply reader of type \a Reader: each item goes to its
//! onSseEvent (or onRawChunk) as JSON text, then the stream ends with a status.
//!
//! Counts the publications and records the id of each one.
template<typename Reader>
struct ReplyStep
{
    ConversationPtr conversation = DorvikLlmConversation::withSystemPrompt("");
    int updates = 0;
    std::vector<std::string> publishedIds;

    StepResult read(const std::vector<Json>& items, int status = 200)
    {
        Reader reader(conversation, [this] {
            ++updates;
            publishedIds.push_back(conversation->messages.back()->id());
        });
        for (const Json& item : items) {
            const QString text = QString::fromStdString(item.dump());
            if constexpr (requires { reader.onRawChunk(text); })
                reader.onRawChunk(text);
            else
                reader.onSseEvent(text);
        }
        return reader.finish(StreamResult{status, {}});
    }
};

} // namespace pellum::dorvik::test
