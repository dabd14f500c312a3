#pragma once

#include "core/async/Future.h"
#include "services/dorvik/models/DorvikLlmConversation.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik {

class AiAnalytics;

//! Texts the model reads for the outcomes of its calls.
namespace agent_texts {
inline constexpr const char* kNotFoundPrefix = "Tool not found: ";
inline constexpr const char* kFailedPrefix = "Tool call failed: ";
inline constexpr const char* kSomethingWentWrong = "Something went wrong";
inline constexpr const char* kNotRun = "Not run: the user stopped the turn before this call started.";
inline constexpr const char* kHeldPreview = "Held until the results are read";
inline constexpr const char* kAbortedPreview = "Aborted";
inline constexpr const char* kInvalidInputPreview = "Invalid input";
inline constexpr const char* kToolErrorPreview = "Tool error";
} // namespace agent_texts

//! \brief The tool calls of one assistant message, as the agent loop executes them.
//!
//! Calls start in order without waiting for each other, each handler inside runForAiTurn
//! under a span of its own; a `stopAfterCall` tool first waits for every call started before
//! it, and is not run when one of them failed, or is held while a result still needs
//! reading. Results are appended at those waits and at the end, always in call order.
//! After a cancel the calls not started get a "Not run" result; calls not started after a
//! failure leave the message together with their parts.
class AgentToolPass
{
public:
    //! Runs the calls of \a message (in \a conversation) and answers whether a
    //! `stopAfterCall` tool succeeded. \a analytics may be null. Never throws for a
    //! failing handler: every failure becomes the call's result text.
    static Future<bool> execute(ConversationPtr conversation, MessagePtr message, std::function<void()> onUpdate,
                                const AiAnalytics* analytics);

    //! \brief The tool a call named \a callName means among \a names (in the conversation's
    //! order): the exact name; else the one name containing it; else the most similar name
    //! whose trigram similarity reaches 0.85, scored by Levenshtein similarity when the
    //! longer name has more than 30 characters and by Jaro-Winkler otherwise, when that score
    //! reaches 0.9 (the earlier name wins a tie). None when nothing fits.
    static std::optional<std::string> resolveToolName(const std::string& callName,
                                                      const std::vector<std::string>& names);
};

} // namespace pellum::dorvik
