/*
 * Holds the place of a local backend: the start and each conversation return futures that already
 * carry an error, so nothing is thrown at the call itself.
 */
#include "services/dorvik/inference/backends/DorvikLocalInference.h"

#include "core/errors/Errors.h"

namespace pellum::dorvik {

DorvikLocalInference::DorvikLocalInference() : DorvikBaseInference("DorvikLocalInference") {}

Future<void> DorvikLocalInference::onInitialize()
{
    return Future<void>::failed(
        std::make_exception_ptr(UnimplementedError("DorvikLocalInference.initialize is not implemented yet")));
}

Future<AgentRunResult> DorvikLocalInference::completeConversation(ConversationPtr, UpdateCallback, DorvikResponseFormat)
{
    return Future<AgentRunResult>::failed(
        std::make_exception_ptr(UnimplementedError("DorvikLocalInference.completeConversation is not implemented yet")));
}

Future<MediaModalities> DorvikLocalInference::resolveMediaSupport()
{
    // Media support is answered without initialize(), so the question succeeds with an empty list
    // although the start fails.
    return Future<MediaModalities>::ready(MediaModalities{});
}

} // namespace pellum::dorvik
