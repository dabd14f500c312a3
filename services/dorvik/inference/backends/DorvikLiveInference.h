#pragma once

#include "services/dorvik/inference/RetryWithBackoff.h"
#include "services/dorvik/inference/backends/DorvikBaseInference.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace pellum::dorvik {

class AiAnalyticsSink;

//! \brief What every backend's loops and providers are made with.
struct DorvikInferencePorts
{
    //! What every provider reads for its request headers (workspace, routing time).
    ProviderContext context;
    //! Receives the loops' trace events. Optional: unset, nothing is recorded.
    std::shared_ptr<AiAnalyticsSink> analytics;
    //! The shared loop's retries.
    RetryOptions conversationRetry = RetryOptions::conversation();
    //! The retries of a media loop.
    RetryOptions mediaRetry = RetryOptions::media();
};

//! \brief Which provider the live backend makes, where it sends requests and with what.
struct DorvikLiveSettings
{
    //! "openai", "openai-compat", "vertex" or "anthropic".
    QString platform;
    //! None: the platform's public API.
    std::optional<QString> baseUrl;
    std::optional<QString> apiKey;
    //! None: kDefaultModel.
    std::optional<QString> model;
};

//! \brief One provider reached directly: a shared agent loop over the provider the
//! settings describe.
//!
//! Running conversations keep the loop they started on; refreshProvider() swaps the
//! provider inside that loop, so their later steps use the new one.
class DorvikLiveInference : public DorvikBaseInference
{
public:
    static constexpr const char* kDefaultModel = "gpt-4o";
    static constexpr int kMaxSteps = 25;

    DorvikLiveInference(DorvikInferencePorts ports, DorvikLiveSettings settings);
    ~DorvikLiveInference() override;

    //! Fails with StateError "DorvikLiveInference is not initialized" before the shared loop
    //! exists.
    Future<AgentRunResult> completeConversation(ConversationPtr conversation, UpdateCallback onUpdate,
                                                DorvikResponseFormat format) override;
    //! Initialises when needed; the provider kind's media kinds, none without a provider.
    Future<MediaModalities> resolveMediaSupport() override;

    //! A provider made anew from the current settings goes into the shared loop.
    void refreshProvider();
    //! Kept, and set on the current provider too; every provider made later gets it.
    void setRefreshApiKey(std::function<Future<bool>()> refresh);
    void setRefreshRouting(std::function<Future<void>()> refresh);

    const std::shared_ptr<LlmProvider>& provider() const { return m_provider; }
    const std::shared_ptr<AgentLoop>& loop() const { return m_loop; }
    const DorvikLiveSettings& settings() const { return m_settings; }

protected:
    DorvikLiveInference(std::string_view className, DorvikInferencePorts ports, DorvikLiveSettings settings);

    Future<void> onInitialize() override;
    //! The live start: a provider from the settings, and a new shared loop over it.
    void startSharedLoop();
    //! The provider of the settings, with this backend's two refreshers.
    std::shared_ptr<LlmProvider> resolveProvider();
    //! The loop ports of every loop this backend makes, over \a provider with \a retry.
    virtual AgentLoopPorts loopPorts(std::shared_ptr<LlmProvider> provider, RetryOptions retry) const;

    DorvikInferencePorts m_ports;
    DorvikLiveSettings m_settings;

private:
    std::shared_ptr<LlmProvider> m_provider;
    std::shared_ptr<AgentLoop> m_loop;
    std::function<Future<bool>()> m_refreshApiKey;
    std::function<Future<void>()> m_refreshRouting;
};

} // namespace pellum::dorvik
