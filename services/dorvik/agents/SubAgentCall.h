#pragma once

#include "core/async/Future.h"
#include "services/dorvik/inference/rest/AgentLoop.h"
#include "services/dorvik/models/DorvikLlmConversation.h"

#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pellum::collection {
struct CollectionEnvironment;
}

namespace pellum::dorvik {

//! Runs a conversation to its end, calling \a onUpdate whenever the transcript changed: the
//! AI service's completeConversation, which the sub-agent tools run their conversations with.
using CompleteConversation =
    std::function<Future<AgentRunResult>(ConversationPtr conversation, std::function<void()> onUpdate)>;

//! The answer of a sub-agent tool whose calling conversation was stopped.
inline constexpr const char* kUserCancelledProcess = "<system>user cancelled process</system>";

//! \brief The tie between one tool call and the conversation that made it, while a
//! sub-agent runs inside the call.
//!
//! Made first thing in a handler: it registers the awaited listener "tool_process_<call id>"
//! on the calling conversation, so that stopping that conversation waits until the call has
//! wound down. Gone (the handler's frame ends, by an answer or a failure), it removes that
//! listener and the child's, and releases the wait. The calling conversation is held weakly:
//! the hold never keeps it alive.
class SubAgentCall
{
public:
    SubAgentCall(const ConversationPtr& caller, std::string callId);
    ~SubAgentCall();
    SubAgentCall(const SubAgentCall&) = delete;
    SubAgentCall& operator=(const SubAgentCall&) = delete;

    //! "tool_process_<call id>".
    std::string processListener() const { return "tool_process_" + m_callId; }
    //! "tool_process_child_conversation_<call id>".
    std::string childListener() const { return "tool_process_child_conversation_" + m_callId; }

    //! \brief Runs \a child through \a complete while a listener on the calling conversation
    //! stops it when the caller is stopped; that listener is removed afterwards, also when
    //! the run fails (the failure then propagates). On every update, a last message of the
    //! child that is an assistant message with text is handed to \a preview, keyed by the
    //! child's id. When the caller was stopped before the listener was in place, the child is
    //! stopped before it runs.
    Future<void> runChild(ConversationPtr child, CompleteConversation complete, ToolPreviewCallback preview);

private:
    std::weak_ptr<DorvikLlmConversation> m_caller;
    std::string m_callId;
    Completer<void> m_done;
};

//! The text argument \a key of a tool call; empty when absent or not a text.
std::string textArgument(const std::optional<Json>& arguments, const char* key);

//! \brief The English progress line of a "varnel.progress.*" key from the text table of
//! \a environment, each "{name}" replaced by its value and, with \a count, the key's "one"
//! or "other" form with "{}" replaced by the count.
std::string progressText(const collection::CollectionEnvironment& environment, const std::string& key,
                         const std::map<std::string, std::string>& named = {}, std::optional<int> count = std::nullopt);

//! Hands progressText of \a key to \a preview under that key.
void showProgress(const ToolPreviewCallback& preview, const collection::CollectionEnvironment& environment,
                  const std::string& key, const std::map<std::string, std::string>& named = {},
                  std::optional<int> count = std::nullopt);

} // namespace pellum::dorvik
