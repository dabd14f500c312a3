/*
 * Runs a media conversation as an ordinary one with no answer schema, which suits backends without
 * a separate media route.
 */
#include "services/dorvik/inference/backends/DorvikBaseInference.h"

namespace pellum::dorvik {

Future<AgentRunResult> DorvikBaseInference::completeMediaConversation(ConversationPtr conversation,
                                                                      UpdateCallback onUpdate)
{
    return completeConversation(std::move(conversation), std::move(onUpdate), DorvikResponseFormat{});
}

} // namespace pellum::dorvik
