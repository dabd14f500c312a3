#pragma once

#include "core/async/Future.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "corelink/host/PermissionStatus.h"
#include "services/analytics/client/AnalyticsClient.h"
#include "services/analytics/models/AnalyticsEvent.h"
#include "services/analytics/models/AnalyticsValue.h"
#include "services/analytics/senders/PostHogApiProvider.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pellum::analytics {

class AnalyticsRecord;
class PostHogSdkProvider;
class AppAnalyticsService;

struct AppAnalyticsPorts
{
    //! The analytics project key (a build setting). Empty: no senders, `track` answers true.
    QString projectKey;
    //! The ingestion endpoint's base address (a build setting).
    QString host;
    //! Posts a batch (required when the key is set): see PostHogApiPorts::post.
    std::function<Future<PostAnswer>(const QUrl&, const QByteArray&, std::chrono::milliseconds)> post;
    //! Event times and ids; unset ones use the system clock and random uuids.
    std::function<QDateTime()> now;
    std::function<QString()> newUuid;
    //! The folder where the client's state and the queue are kept; none keeps them in memory.
    std::optional<QString> dataFolder;
    //! The permission states the person properties mirror; unset ones leave that property out.
    std::function<Future<corelink::host::PermissionStatus>()> notificationPermission;
    std::function<Future<corelink::host::PermissionStatus>()> contactsPermission;
    //! Makes the SDK sender; unset, the program's own over our client. A test gives one that fails.
    std::function<std::unique_ptr<PostHogSdkProvider>(AnalyticsClientPorts, std::shared_ptr<PostHogApiProvider>)>
        makeSdkSender;
    //! Called by `reset`, so that the holder hands out a fresh instance next.
    std::function<void(const AppAnalyticsService*)> retire;
    //! Keeps every tracked event as sent (with or without senders); may be null.
    std::shared_ptr<AnalyticsRecord> record;
};

//! \brief The one product-analytics object of the program: events with their properties,
//! who they are about (the user id, the name and address as person properties), the
//! current workspace and the registered super properties, and the two permission person
//! properties.
//!
//! Without a project key it has no senders: every call still runs and logs and `track` and
//! `identify` answer true. With one, the SDK sender makes the events and the batch sender,
//! which shares its queue, delivers them. No operation throws to its caller; `track`,
//! `identify` and `resetIdentity` answer false for a failure, the others return nothing.
//! Any call before the start waits for it. The log lines carry the user id, never a name
//! or an address.
class AppAnalyticsService : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    //! How long the wipe waits for the batch sender's flush.
    static constexpr std::chrono::milliseconds kWipeFlushLimit{3000};

    explicit AppAnalyticsService(AppAnalyticsPorts ports);
    ~AppAnalyticsService() override;

    //! Sends \a event (its wire name) with \a properties less the absent ones; true when sent,
    //! or when there is no SDK sender.
    Future<bool> track(AnalyticsEvent event, AnalyticsProperties properties = {});
    //! Identifies the person; false for a blank user id (nothing changes then).
    Future<bool> identify(std::optional<QString> email, QString userId, std::optional<QString> userName = std::nullopt);
    //! Sets `org_uid` and `org_name` as super properties, unless they are those set last.
    Future<void> setOrganisation(QString uid, QString name);
    //! Registers the entries that differ from the registered ones and sends only those.
    Future<void> registerProperties(AnalyticsProperties properties);
    //! Sends `notification_permission` and `contacts_permission` when they changed since
    //! the last accepted send; does nothing before a user was identified.
    Future<void> syncPermissionProperties();
    //! Forgets the person, the workspace and the registered super properties.
    Future<bool> resetIdentity();
    //! The application came to the foreground, or went to the background.
    void applicationResumed();
    void applicationPaused();

    //! Cancels the batch sender's timer and drops both senders; retires this instance.
    void reset() override;

    //! The senders (none without a key, or before the start); for tests.
    const PostHogSdkProvider* sdkSender() const { return m_sdk.get(); }
    const PostHogApiProvider* batchSender() const { return m_batches.get(); }
    std::optional<QString> userId() const { return m_userId; }
    const AnalyticsProperties& registeredProperties() const { return m_registered; }
    const AnalyticsProperties& sentPersonProperties() const { return m_sentPerson; }

    //! "granted", "limited", "undecided" or "denied".
    static QString permissionValue(corelink::host::PermissionStatus status);

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    Future<bool> ensureStarted();
    AnalyticsProperties organisationProperties() const;
    Future<void> flushBatches();

    AppAnalyticsPorts m_ports;
    std::unique_ptr<PostHogSdkProvider> m_sdk;
    std::shared_ptr<PostHogApiProvider> m_batches;
    std::optional<QString> m_userId;
    std::optional<std::pair<QString, QString>> m_organisation;
    AnalyticsProperties m_registered;
    AnalyticsProperties m_sentPerson;
};

} // namespace pellum::analytics
