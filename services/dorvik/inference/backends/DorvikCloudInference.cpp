/*
 * Stands in for a cloud backend whose start succeeds and records the service's address and HTTP
 * client, while conversations fail and no media kinds are reported.
 */
#include "services/dorvik/inference/backends/DorvikCloudInference.h"

#include "core/config/AppConfig.h"
#include "core/errors/Errors.h"
#include "services/dorvik/inference/LlmHttpClient.h"

namespace pellum::dorvik {

DorvikCloudInference::DorvikCloudInference() : DorvikBaseInference("DorvikCloudInference") {}

Future<void> DorvikCloudInference::onInitialize()
{
    m_api = DorvikApi{QString::fromStdString(config::AppConfig::cloudInferenceUrl()), &LlmHttpClient::network()};
    return Future<void>::ready();
}

Future<AgentRunResult> DorvikCloudInference::completeConversation(ConversationPtr, UpdateCallback, DorvikResponseFormat)
{
    // The error travels inside the returned future instead of being thrown here, so a caller meets
    // it on awaiting.
    return Future<AgentRunResult>::failed(
        std::make_exception_ptr(UnimplementedError("DorvikCloudInference.completeConversation is not implemented yet")));
}

Future<MediaModalities> DorvikCloudInference::resolveMediaSupport()
{
    return Future<MediaModalities>::ready(MediaModalities{});
}

} // namespace pellum::dorvik
