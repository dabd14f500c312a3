#pragma once

#include "services/dorvik/models/DorvikLlmMessage.h"

#include <functional>
#include <string>

namespace pellum::dorvik {

class DorvikLlmConversation;

//! \brief The agent loop's answer to a step that ended with a call written out as text.
class AgentLoopRecovery
{
public:
    AgentLoopRecovery() = delete;

    static constexpr const char* kMalformedName = "malformed_function_call";
    static constexpr const char* kMalformedPreview = "Malformed tool call";
    static constexpr const char* kRetryText = "Tool call failed: malformed arguments. Retry the tool call.";

    //! \brief Turns \a finishMessage into a call of \a message and answers true; or, when it
    //! does not read, answers false after adding a failed call and a result asking the model
    //! to retry.
    //!
    //! The candidate is the first tool of the conversation whose name occurs in the text.
    //! A rebuilt call ("call_" and a UUID, the JSON of the keyword arguments) joins the
    //! message's calls and parts. A failed call names the candidate, else
    //! "malformed_function_call", carries the text as {"raw": ...}, has status `fail` with
    //! preview "Malformed tool call", joins the calls only (no part), and is answered by a
    //! tool message with the retry sentence.
    static bool recover(DorvikLlmConversation& conversation, const std::string& finishMessage,
                        const MessagePtr& message, const std::function<void()>& onUpdate);
};

} // namespace pellum::dorvik
