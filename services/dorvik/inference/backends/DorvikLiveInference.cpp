/*
 * Runs conversations against one directly reached provider. The start turns the settings into a
 * provider and wraps it in an agent loop that later conversations share. Changed settings take
 * effect only when a provider is made again, either inside the existing loop or together with a
 * new one. The refreshers are kept apart from the provider so that they outlast each replacement.
 */
#include "services/dorvik/inference/backends/DorvikLiveInference.h"

#include "core/errors/Errors.h"
#include "services/dorvik/inference/backends/InferenceProviders.h"
#include "services/dorvik/inference/rest/core/AiAnalytics.h"

namespace pellum::dorvik {

DorvikLiveInference::DorvikLiveInference(DorvikInferencePorts ports, DorvikLiveSettings settings)
    : DorvikLiveInference("DorvikLiveInference", std::move(ports), std::move(settings))
{
}

DorvikLiveInference::DorvikLiveInference(std::string_view className, DorvikInferencePorts ports,
                                         DorvikLiveSettings settings)
    : DorvikBaseInference(className), m_ports(std::move(ports)), m_settings(std::move(settings))
{
}

DorvikLiveInference::~DorvikLiveInference() = default;

Future<void> DorvikLiveInference::onInitialize()
{
    startSharedLoop();
    return Future<void>::ready();
}

// The provider comes first because the loop's ports are built from it. loopPorts() is virtual, so
// a derived backend's additions reach the shared loop too.
void DorvikLiveInference::startSharedLoop()
{
    m_provider = resolveProvider();
    m_loop = std::make_shared<AgentLoop>(loopPorts(m_provider, m_ports.conversationRetry));
}

std::shared_ptr<LlmProvider> DorvikLiveInference::resolveProvider()
{
    const QString model = m_settings.model.value_or(QString::fromLatin1(kDefaultModel));
    std::shared_ptr<LlmProvider> provider =
        providerFor(m_ports.context, m_settings.apiKey, m_settings.baseUrl, LanguageModel{model}, m_settings.platform);
    // Either refresher may still be empty here; the setters then fill it in on the live provider.
    provider->refreshApiKey = m_refreshApiKey;
    provider->refreshRouting = m_refreshRouting;
    return provider;
}

AgentLoopPorts DorvikLiveInference::loopPorts(std::shared_ptr<LlmProvider> provider, RetryOptions retry) const
{
    AgentLoopPorts ports;
    ports.provider = std::move(provider);
    ports.maxSteps = kMaxSteps;
    ports.retry = std::move(retry);
    ports.analytics = m_ports.analytics;
    return ports;
}

// Before a start there is no loop to update, and the new provider is only stored.
void DorvikLiveInference::refreshProvider()
{
    m_provider = resolveProvider();
    if (m_loop)
        m_loop->setProvider(m_provider);
}

void DorvikLiveInference::setRefreshApiKey(std::function<Future<bool>()> refresh)
{
    m_refreshApiKey = std::move(refresh);
    if (m_provider)
        m_provider->refreshApiKey = m_refreshApiKey;
}

void DorvikLiveInference::setRefreshRouting(std::function<Future<void>()> refresh)
{
    m_refreshRouting = std::move(refresh);
    if (m_provider)
        m_provider->refreshRouting = m_refreshRouting;
}

Future<AgentRunResult> DorvikLiveInference::completeConversation(ConversationPtr conversation, UpdateCallback onUpdate,
                                                                 DorvikResponseFormat format)
{
    // The frame holds the loop: a rebuild of the shared loop while this run lasts leaves
    // this run on the loop it started with.
    const std::shared_ptr<AgentLoop> loop = m_loop;
    // The check runs on the local copy, the same loop the run then uses.
    if (!loop)
        throw StateError("DorvikLiveInference is not initialized");
    LlmProvider::CallOptions options;
    options.responseFormat = std::move(format.schema);
    options.responseFormatName = std::move(format.name);
    options.strictResponseSchema = format.strict;
    options.onUpdate = std::move(onUpdate);
    // Awaiting the run here, rather than handing its future on, keeps the frame and so `loop`
    // alive until the run ends.
    co_return co_await loop->run(std::move(conversation), std::move(options));
}

Future<MediaModalities> DorvikLiveInference::resolveMediaSupport()
{
    co_await initialize();
    if (!m_provider)
        co_return MediaModalities{};
    // The answer depends on the platform alone; the configured model is not consulted.
    co_return mediaKindsOf(providerKindFor(m_settings.platform));
}

} // namespace pellum::dorvik
