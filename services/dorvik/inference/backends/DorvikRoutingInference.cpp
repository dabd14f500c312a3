/*
 * Sends conversations through the project's proxy on the platform and model the routing access
 * names. Ordinary runs copy the default route into the inherited settings and use the live
 * backend's shared loop. Media runs bypass those settings: each picks a route by media kind and
 * builds a private loop with its own refreshers. Both paths read the session token when they build
 * a provider, and both hold the backend by plain pointer, so it must outlive its runs.
 */
#include "services/dorvik/inference/backends/DorvikRoutingInference.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "services/dorvik/data/DorvikRoutingRepository.h"
#include "services/dorvik/inference/backends/InferenceProviders.h"

#include <algorithm>

namespace pellum::dorvik {

namespace routing_inference {

// Drops the returned access, since the loop's port only needs to know when the reload has finished
// or failed.
Future<void> reload(DorvikRoutingRepository* routing)
{
    co_await routing->getRoutingAccess(true);
}

} // namespace routing_inference

//! A media conversation's own loop, and what its refreshers rebuild the provider from.
struct DorvikRoutingInference::MediaLoop
{
    DorvikRoutingInference* backend = nullptr;
    std::function<DorvikRoute(const DorvikRoutingAccess&)> pick;
    DorvikRoutingAccess access;
    std::shared_ptr<AgentLoop> loop;
};

DorvikRoutingInference::DorvikRoutingInference(DorvikInferencePorts ports, DorvikRoutingInferencePorts routing)
    : DorvikLiveInference("DorvikRoutingInference", std::move(ports), DorvikLiveSettings{}), m_routing(std::move(routing))
{
    // The checks look at m_routing because the `routing` parameter has already been moved from.
    requirePorts("DorvikRoutingInference", {{"routing", m_routing.routing != nullptr},
                                            {"sessionToken", bool(m_routing.sessionToken)}});
}

QString DorvikRoutingInference::proxyUrl() const
{
    // The path brings its own leading slash, so projectUrl is expected without a trailing one.
    return m_routing.projectUrl + QStringLiteral("/functions/v1");
}

AgentLoopPorts DorvikRoutingInference::loopPorts(std::shared_ptr<LlmProvider> provider, RetryOptions retry) const
{
    AgentLoopPorts ports = DorvikLiveInference::loopPorts(std::move(provider), std::move(retry));
    // Used only while the provider has no routing refresher of its own (before a start
    // that succeeded): the loop then reloads the routing itself on a 412.
    DorvikRoutingRepository* routing = m_routing.routing;
    ports.reloadRouting = [routing] { return routing_inference::reload(routing); };
    return ports;
}

// Changes the settings only. A running provider keeps its old values until refreshProvider() or
// startSharedLoop() follows.
void DorvikRoutingInference::pointAt(const DorvikRoutingAccess& access)
{
    m_settings.platform = access.defaultPlatform;
    m_settings.baseUrl = proxyUrl();
    m_settings.apiKey = m_routing.sessionToken();
    m_settings.model = access.defaultModel;
}

Future<void> DorvikRoutingInference::onInitialize()
{
    // The order matters: the settings must be filled before the loop is built from them, and the
    // refreshers are installed last, which puts them on the new provider as well as on later ones.
    // If the routing cannot be read, no loop is made.
    co_await m_routing.routing->initialize();
    const DorvikRoutingAccess access = co_await m_routing.routing->getRoutingAccess();
    pointAt(access);
    startSharedLoop();
    setRefreshApiKey([this] { return refreshSharedApiKey(); });
    setRefreshRouting([this] { return refreshSharedRouting(); });
}

Future<void> DorvikRoutingInference::refreshSharedRouting()
{
    const DorvikRoutingAccess access = co_await m_routing.routing->getRoutingAccess(true);
    pointAt(access);
    refreshProvider();
}

Future<bool> DorvikRoutingInference::refreshSharedApiKey()
{
    const DorvikRoutingAccess access = co_await m_routing.routing->getRoutingAccess(true);
    const std::optional<QString> token = m_routing.sessionToken();
    // With the same address and token a rebuild could not cure a refused key, so the answer is
    // false. For example, a provider holding token A is kept while the session still gives A, and
    // replaced once it gives B.
    if (provider() && provider()->baseUrl == proxyUrl() && provider()->apiKey == token)
        co_return false;
    pointAt(access);
    refreshProvider();
    co_return true;
}

Future<AgentRunResult> DorvikRoutingInference::completeConversation(ConversationPtr conversation,
                                                                    UpdateCallback onUpdate, DorvikResponseFormat format)
{
    const DorvikRoutingAccess access = co_await m_routing.routing->getRoutingAccess();
    const DorvikRoute route = access.defaultRoute();
    conversation->modelUse = "default";
    m_settings.baseUrl = proxyUrl();
    m_settings.apiKey = m_routing.sessionToken();
    m_settings.model = route.model;
    // m_settings.platform still names the platform of the last build, so it is compared before
    // being overwritten. Moving from "openai" to "vertex" builds a new loop, while runs already
    // under way stay on the old one.
    if (route.platform != m_settings.platform || !provider()) {
        m_settings.platform = route.platform;
        startSharedLoop();
    }
    // The qualified call goes to the live backend's version; an unqualified one would call this
    // override again.
    co_return co_await DorvikLiveInference::completeConversation(std::move(conversation), std::move(onUpdate),
                                                                 std::move(format));
}

std::shared_ptr<LlmProvider> DorvikRoutingInference::providerForRoute(const DorvikRoute& route) const
{
    return providerFor(m_ports.context, m_routing.sessionToken(), proxyUrl(), LanguageModel{route.model}, route.platform);
}

// Needs media->loop to be set already. A strong pointer in the refreshers would close a cycle from
// loop to provider to refresher and back, and the loop would never be freed.
void DorvikRoutingInference::wire(const std::shared_ptr<MediaLoop>& media)
{
    // The refreshers reach the loop weakly: the provider they sit on belongs to the loop.
    const std::weak_ptr<MediaLoop> weak = media;
    const std::shared_ptr<LlmProvider>& provider = media->loop->provider();
    provider->refreshApiKey = [weak]() -> Future<bool> {
        const std::shared_ptr<MediaLoop> m = weak.lock();
        if (!m || m->backend->m_routing.sessionToken() == m->loop->provider()->apiKey)
            return Future<bool>::ready(false);
        m->loop->setProvider(m->backend->providerForRoute(m->pick(m->access)));
        // The replacement provider comes without these refreshers, so they are attached again for
        // its own later use.
        wire(m);
        return Future<bool>::ready(true);
    };
    provider->refreshRouting = [weak] {
        const std::shared_ptr<MediaLoop> m = weak.lock();
        return m ? reloadMediaRouting(m) : Future<void>::ready();
    };
}

// Taking `media` by value keeps the loop alive in this frame while the reload is awaited.
Future<void> DorvikRoutingInference::reloadMediaRouting(std::shared_ptr<MediaLoop> media)
{
    const DorvikRoutingAccess access = co_await media->backend->m_routing.routing->getRoutingAccess(true);
    // The same pick is applied to the fresh access, so an image conversation stays on the image
    // route even if that route now names another platform.
    media->loop->setProvider(media->backend->providerForRoute(media->pick(access)));
    wire(media);
}

std::shared_ptr<DorvikRoutingInference::MediaLoop>
DorvikRoutingInference::loopFor(std::function<DorvikRoute(const DorvikRoutingAccess&)> pick, DorvikRoutingAccess access,
                                RetryOptions retry)
{
    auto media = std::make_shared<MediaLoop>();
    media->backend = this;
    media->pick = std::move(pick);
    media->access = std::move(access);
    // Reads pick and access back from `media`, because the parameters were moved into it above.
    media->loop = std::make_shared<AgentLoop>(loopPorts(providerForRoute(media->pick(media->access)), std::move(retry)));
    wire(media);
    return media;
}

Future<AgentRunResult> DorvikRoutingInference::completeMediaConversation(ConversationPtr conversation,
                                                                         UpdateCallback onUpdate)
{
    co_await initialize();
    DorvikRoutingAccess access = co_await m_routing.routing->getRoutingAccess();
    // Must come before modelUse is overwritten below, since a media kind named there decides the
    // result.
    const std::optional<MediaModality> modality = mediaModalityOf(*conversation);
    auto pick = [modality](const DorvikRoutingAccess& a) { return modality ? a.mediaRoute(*modality) : a.defaultRoute(); };
    conversation->modelUse = pick(access).key.toStdString();
    // This local is the strong owner of the MediaLoop for the length of the run; without it the
    // weak refreshers would find nothing.
    const std::shared_ptr<MediaLoop> media = loopFor(pick, std::move(access), m_ports.mediaRetry);
    LlmProvider::CallOptions options;
    options.onUpdate = std::move(onUpdate);
    co_return co_await media->loop->run(std::move(conversation), std::move(options));
}

std::optional<MediaModality> DorvikRoutingInference::mediaModalityOf(const DorvikLlmConversation& conversation)
{
    if (conversation.modelUse) {
        if (auto named = mediaModalityFromName(QString::fromStdString(*conversation.modelUse)))
            return named;
    }
    // Parts of an unrecognised MIME type are passed over. An image part followed by an audio part
    // gives image.
    for (const MessagePtr& message : conversation.messages) {
        for (const MessagePartPtr& part : message->parts()) {
            if (const auto* media = dynamic_cast<const MediaPart*>(part.get())) {
                if (auto kind = mediaModalityFromMimeType(QString::fromStdString(media->mimeType())))
                    return kind;
            }
        }
    }
    return std::nullopt;
}

bool DorvikRoutingInference::reads(const DorvikRoute& route, MediaModality modality)
{
    if (!route.isSet() || std::find(route.modalities.begin(), route.modalities.end(), modality) == route.modalities.end())
        return false;
    MediaModalities kinds;
    try {
        kinds = mediaKindsOf(providerKindFor(route.platform));
    } catch (const ArgumentError&) {
        // An unknown platform counts as unreadable, so one such route does not make the whole
        // media support query fail.
        return false;
    }
    return std::find(kinds.begin(), kinds.end(), modality) != kinds.end();
}

Future<MediaModalities> DorvikRoutingInference::resolveMediaSupport()
{
    co_await initialize();
    const DorvikRoutingAccess access = co_await m_routing.routing->getRoutingAccess();
    MediaModalities supported;
    // Each kind is tested on its own route, so the kinds may come from different platforms. If
    // only the audio route fails the test, the result is image, document.
    for (MediaModality modality : {MediaModality::image, MediaModality::audio, MediaModality::document}) {
        if (reads(access.mediaRoute(modality), modality))
            supported.push_back(modality);
    }
    co_return supported;
}

} // namespace pellum::dorvik
