#pragma once

#include "core/async/Future.h"
#include "services/analytics/client/AnalyticsClient.h"
#include "services/analytics/models/AnalyticsValue.h"

#include <chrono>
#include <memory>
#include <optional>

namespace pellum::analytics {

class PostHogApiProvider;

//! \brief The SDK sender: the service's calls on our own client, whose events wait in the
//! batch sender's queue and go out with its rules a little after they were made.
//!
//! Every operation answers false, doing nothing, until `initialize` succeeded, and false when
//! the client refuses (it never throws).
class PostHogSdkProvider
{
public:
    //! How long a new event waits for others before the queue is flushed.
    static constexpr std::chrono::milliseconds kFlushDelay{10000};

    //! \a clientPorts without `deliver`: the sender sets it to \a batches' queue.
    PostHogSdkProvider(AnalyticsClientPorts clientPorts, std::shared_ptr<PostHogApiProvider> batches);
    virtual ~PostHogSdkProvider();

    virtual Future<bool> initialize(const QString& projectKey);
    bool isInitialized() const { return m_client != nullptr; }

    virtual Future<bool> track(const QString& event, const AnalyticsProperties& properties);
    virtual Future<bool> identify(const AnalyticsProperties& userProperties, const QString& userId,
                          const std::optional<QString>& userName);
    virtual Future<bool> updateSuperProperties(const AnalyticsProperties& properties);
    virtual Future<bool> setPersonProperties(const AnalyticsProperties& properties);
    virtual Future<bool> reset();
    //! Application opened and backgrounded, when the client captures them.
    virtual void applicationOpened();
    virtual void applicationBackgrounded();

    //! The client, once initialised (for tests and the check program).
    const AnalyticsClient* client() const { return m_client.get(); }

private:
    AnalyticsClientPorts m_clientPorts;
    std::shared_ptr<PostHogApiProvider> m_batches;
    std::unique_ptr<AnalyticsClient> m_client;
};

} // namespace pellum::analytics
