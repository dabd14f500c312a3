#pragma once

#include "services/dorvik/inference/backends/DorvikLiveInference.h"
#include "services/dorvik/models/DorvikRoutingAccess.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

namespace pellum::dorvik {

class DorvikRoutingRepository;

//! \brief What the routing backend reaches besides the live backend's ports.
struct DorvikRoutingInferencePorts
{
    //! The routing access; required, and must outlive the backend.
    DorvikRoutingRepository* routing = nullptr;
    //! The access token of the current sign-in session, read afresh at every use; none
    //! when nobody is signed in. Required.
    std::function<std::optional<QString>()> sessionToken;
    //! The backend project's URL; the routing proxy is it followed by "/functions/v1".
    QString projectUrl;
};

//! \brief All model traffic through the backend project's routing proxy, authorised with
//! the sign-in session's token; the routing access chooses platform and model per use.
//!
//! Ordinary conversations share one loop on the default route, rebuilt only when the
//! default platform changes: a change of the model or of the session token alone takes
//! effect at the provider's next rebuild (a refresher or a platform change). A media
//! conversation runs on a loop of its own, on the route of its media kind. On HTTP 412
//! "ROUTING_CONFIG_OUTDATED" the routing is reloaded, on HTTP 401 the session token read
//! again, once per run each. There is no lock: a refresher run for one conversation
//! replaces the provider for every conversation on the shared loop.
class DorvikRoutingInference final : public DorvikLiveInference
{
public:
    //! Throws ArgumentError when a required port is unset.
    DorvikRoutingInference(DorvikInferencePorts ports, DorvikRoutingInferencePorts routing);

    //! The project URL followed by "/functions/v1".
    QString proxyUrl() const;

    Future<AgentRunResult> completeConversation(ConversationPtr conversation, UpdateCallback onUpdate,
                                                DorvikResponseFormat format) override;
    Future<AgentRunResult> completeMediaConversation(ConversationPtr conversation, UpdateCallback onUpdate) override;
    Future<MediaModalities> resolveMediaSupport() override;

    //! The media kind a conversation reads: its `modelUse` when that names one, else the
    //! first media part of a known kind, else none.
    static std::optional<MediaModality> mediaModalityOf(const DorvikLlmConversation& conversation);
    //! Whether \a route can read \a modality: it is set, lists the kind, and its platform's
    //! provider reads it. False for an unknown platform.
    static bool reads(const DorvikRoute& route, MediaModality modality);

protected:
    Future<void> onInitialize() override;
    AgentLoopPorts loopPorts(std::shared_ptr<LlmProvider> provider, RetryOptions retry) const override;

private:
    struct MediaLoop;

    //! The shared routing refresher: reloads the routing and rebuilds the provider on its
    //! default route.
    Future<void> refreshSharedRouting();
    //! The shared API-key refresher: true when the provider was rebuilt.
    Future<bool> refreshSharedApiKey();
    void pointAt(const DorvikRoutingAccess& access);
    std::shared_ptr<LlmProvider> providerForRoute(const DorvikRoute& route) const;
    std::shared_ptr<MediaLoop> loopFor(std::function<DorvikRoute(const DorvikRoutingAccess&)> pick,
                                       DorvikRoutingAccess access, RetryOptions retry);
    static void wire(const std::shared_ptr<MediaLoop>& media);
    static Future<void> reloadMediaRouting(std::shared_ptr<MediaLoop> media);

    DorvikRoutingInferencePorts m_routing;
};

} // namespace pellum::dorvik
