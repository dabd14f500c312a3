/*
 * Gives the app one entry point for analytics and decides what is worth sending. `track`,
 * `identify` and the property calls start the service on demand, then hand their data to the SDK
 * sender, whose events leave through the batch sender. The service remembers the user, the
 * organisation and the properties already passed on, and uses them to skip repeats. Without a
 * project key there are no senders, yet calls still succeed and events still reach the record. On
 * a wipe, queued events are flushed before the identity and the senders are dropped.
 */
#include "services/analytics/service/AppAnalyticsService.h"

#include "services/analytics/service/AnalyticsRecord.h"

#include "services/analytics/senders/PostHogSdkProvider.h"

#include "core/async/Async.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

#include <QtCore/QDir>
#include <QtCore/QUuid>

#include <stdexcept>

namespace pellum::analytics {

using corelink::host::PermissionStatus;

namespace app_analytics_local {

void info(const QString& line)
{
    qCInfo(lcAnalytics).noquote() << logging::text(line.toStdString());
}

void warn(const QString& line)
{
    qCWarning(lcAnalytics).noquote() << logging::text(line.toStdString());
}

// Fills in the system's UTC time and random UUIDs where no port is given. Without a data folder
// `stateFile` stays unset. `deliver` is left for the SDK sender to set.
AnalyticsClientPorts clientPorts(const AppAnalyticsPorts& ports)
{
    AnalyticsClientPorts out;
    out.now = ports.now ? ports.now : [] { return QDateTime::currentDateTimeUtc(); };
    out.newUuid = ports.newUuid ? ports.newUuid : [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    if (ports.dataFolder)
        out.stateFile = QDir(*ports.dataFolder).filePath(QStringLiteral("analytics/client.json"));
    return out;
}

} // namespace app_analytics_local

AppAnalyticsService::AppAnalyticsService(AppAnalyticsPorts ports)
    : Wipe("AppAnalyticsService"), m_ports(std::move(ports))
{
}

AppAnalyticsService::~AppAnalyticsService() = default;

// A sender that can't start is logged and not treated as a failed start, so the service can still
// run and record events.
Future<void> AppAnalyticsService::onInitialize()
{
    using namespace app_analytics_local;
    info(QStringLiteral("🔧 Analytics: Initializing with environment configuration"));
    if (m_ports.projectKey.isEmpty()) {
        warn(QStringLiteral("⚠️ Analytics: PostHog API key or host not provided, skipping PostHog SDK"));
        info(QStringLiteral("ℹ️ Analytics: PostHog API key not provided, skipping PostHog API provider"));
    } else {
        // An exception leaves `m_batches` null. The SDK sender is still made, but
        // PostHogSdkProvider refuses to initialise without a batch sender.
        try {
            PostHogApiPorts batchPorts;
            batchPorts.post = m_ports.post;
            if (m_ports.dataFolder)
                batchPorts.queueFile = QDir(*m_ports.dataFolder).filePath(QStringLiteral("analytics/queue.jsonl"));
            m_batches = std::make_shared<PostHogApiProvider>(m_ports.host, m_ports.projectKey, std::move(batchPorts));
        } catch (const std::exception& e) {
            warn(QStringLiteral("❌ Analytics: PostHog API initialization error: ") + QString::fromUtf8(e.what()));
        }
        // The SDK sender's events go out through the batch sender's queue.
        m_sdk = m_ports.makeSdkSender ? m_ports.makeSdkSender(clientPorts(m_ports), m_batches)
                                      : std::make_unique<PostHogSdkProvider>(clientPorts(m_ports), m_batches);
        Future<bool> sdkReady = m_sdk->initialize(m_ports.projectKey);
        // `m_sdk` stays set after a false answer; a PostHogSdkProvider then answers false to each
        // call, which `track` passes on.
        if (!co_await sdkReady)
            warn(QStringLiteral("⚠️ Analytics: PostHog SDK initialization failed"));
        // The flush of kept events has to follow a successful `initialize`, because the batch
        // sender's loop sends nothing before it. Going through a timer of zero length keeps the
        // start from waiting for the post.
        if (m_batches) {
            Future<bool> batchesReady = m_batches->initialize();
            if (!co_await batchesReady)
                warn(QStringLiteral("⚠️ Analytics: PostHog API initialization failed"));
            // Events kept from an earlier run go out now.
            else if (m_batches->queued() > 0)
                m_batches->schedule(std::chrono::milliseconds(0));
        }
    }
    info(QStringLiteral("Analytics: Initialization completed"));
}

// Turns a failed start into false so that callers can await it without handling the exception.
// They don't stop on false: they carry on with whatever senders exist.
Future<bool> AppAnalyticsService::ensureStarted()
{
    if (isInitialized())
        co_return true;
    try {
        Future<void> starting = initialize();
        co_await starting;
        co_return true;
    } catch (const std::exception&) {
        co_return false;
    }
}

Future<bool> AppAnalyticsService::track(AnalyticsEvent which, AnalyticsProperties properties)
{
    const QString event = wireName(which);
    try {
        Future<bool> started = ensureStarted();
        co_await started;
        // Absent values are removed once, so the record and the sender get the same properties.
        const AnalyticsProperties sent = properties.withoutAbsent();
        // Recorded before sending, so the event is there even when the sender refuses it or
        // doesn't exist.
        if (m_ports.record)
            m_ports.record->add(event, sent);
        // Stays true without a sender: a missing project key is not reported to callers as a
        // failure.
        bool result = true;
        if (m_sdk) {
            Future<bool> tracking = m_sdk->track(event, sent);
            result = co_await tracking;
        }
        app_analytics_local::info(
            QStringLiteral("📈 Analytics: Tracked \"%1\" with %2 properties").arg(event).arg(sent.size()));
        co_return result;
    } catch (const std::exception&) {
        app_analytics_local::warn(QStringLiteral("❌ Analytics: Event tracking failed"));
        co_return false;
    }
}

Future<bool> AppAnalyticsService::identify(std::optional<QString> email, QString userId, std::optional<QString> userName)
{
    using namespace app_analytics_local;
    // Trimming is for the check only: an id of blanks is refused, but any other id is sent exactly
    // as given.
    if (userId.trimmed().isEmpty()) {
        warn(QStringLiteral("❌ Analytics: User ID cannot be empty"));
        co_return false;
    }
    try {
        Future<bool> started = ensureStarted();
        co_await started;
        // Must be set before `syncPermissionProperties` is started below, which returns at once
        // when no user is known.
        m_userId = userId;
        AnalyticsProperties person;
        if (userName) {
            person.set(QStringLiteral("name"), *userName);
            person.set(QStringLiteral("$name"), *userName);
        }
        if (email) {
            person.set(QStringLiteral("email"), *email);
            person.set(QStringLiteral("$email"), *email);
        }
        bool result = true;
        if (m_sdk) {
            Future<bool> identifying = m_sdk->identify(person, userId, userName);
            result = co_await identifying;
        }
        // Detached so that the caller's answer doesn't wait for the permission reads. It comes
        // after the identify call, so the person is named before properties are set on them.
        async::detach(syncPermissionProperties(), "analytics permission properties");
        // The user id only: the name stays out of the log.
        info(QStringLiteral("👤 Analytics: User identified as ") + userId);
        co_return result;
    } catch (const std::exception&) {
        warn(QStringLiteral("❌ Analytics: User identification failed"));
        co_return false;
    }
}

// Empty without an organisation, otherwise the two properties that `setOrganisation` sends.
AnalyticsProperties AppAnalyticsService::organisationProperties() const
{
    if (!m_organisation)
        return {};
    return {{QStringLiteral("org_uid"), m_organisation->first}, {QStringLiteral("org_name"), m_organisation->second}};
}

Future<void> AppAnalyticsService::setOrganisation(QString uid, QString name)
{
    std::pair<QString, QString> workspace{uid, name};
    // Compares both parts, so a new name under the same uid is sent again, while an exact repeat
    // ends here.
    if (m_organisation && *m_organisation == workspace)
        co_return;
    // Stored before the first await: a second call with the same pair that arrives during the send
    // is then seen as a repeat.
    m_organisation = std::move(workspace);
    try {
        Future<bool> started = ensureStarted();
        co_await started;
        if (m_sdk) {
            Future<bool> sending = m_sdk->updateSuperProperties(organisationProperties());
            co_await sending;
        }
        app_analytics_local::info(QStringLiteral("🏢 Analytics: Organisation set - ") + uid);
    } catch (const std::exception&) {
        app_analytics_local::warn(QStringLiteral("❌ Analytics: Organisation failed"));
    }
}

// Sends only what differs from the values registered so far. With {a: 1} registered, a call with
// {a: 1, b: 2} sends {b: 2}, and a call with {a: 1} alone sends nothing and doesn't start the
// service.
Future<void> AppAnalyticsService::registerProperties(AnalyticsProperties properties)
{
    AnalyticsProperties changed;
    for (const auto& [key, value] : properties)
        if (!m_registered.contains(key) || !(m_registered.value(key) == value))
            changed.set(key, value);
    if (changed.empty())
        co_return;
    // They count as registered even when the send fails: a value is sent again only when it changes.
    for (const auto& [key, value] : changed)
        m_registered.set(key, value);
    try {
        Future<bool> started = ensureStarted();
        co_await started;
        if (m_sdk) {
            Future<bool> sending = m_sdk->updateSuperProperties(changed);
            co_await sending;
        }
    } catch (const std::exception&) {
        app_analytics_local::warn(QStringLiteral("❌ Analytics: Register properties failed"));
    }
}

// Reduces the host's five states to four words: `unauthorised` means the user hasn't decided yet,
// while `blocked` and `restricted` both become "denied".
QString AppAnalyticsService::permissionValue(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::authorised:
        return QStringLiteral("granted");
    case PermissionStatus::limited:
        return QStringLiteral("limited");
    case PermissionStatus::unauthorised:
        return QStringLiteral("undecided");
    case PermissionStatus::blocked:
    case PermissionStatus::restricted:
        return QStringLiteral("denied");
    }
    // Reached only by a value outside the listed states. In `syncPermissionProperties` the
    // exception ends that sync with a log line.
    throw std::invalid_argument("a permission state without a mapping");
}

// Reads the permissions, compares them with what was last accepted, and sends the difference. If
// notifications were sent as "granted" and contacts have since gone from "undecided" to "denied",
// only "contacts_permission" goes out.
Future<void> AppAnalyticsService::syncPermissionProperties()
{
    if (!m_userId)
        co_return;
    try {
        AnalyticsProperties states;
        // A permission without a port is left out altogether, not reported as denied. If a read
        // throws, neither state is sent in this sync.
        if (m_ports.notificationPermission) {
            Future<PermissionStatus> reading = m_ports.notificationPermission();
            states.set(QStringLiteral("notification_permission"), permissionValue(co_await reading));
        }
        if (m_ports.contactsPermission) {
            Future<PermissionStatus> reading = m_ports.contactsPermission();
            states.set(QStringLiteral("contacts_permission"), permissionValue(co_await reading));
        }
        AnalyticsProperties changed;
        for (const auto& [key, value] : states)
            if (!m_sentPerson.contains(key) || !(m_sentPerson.value(key) == value))
                changed.set(key, value);
        if (changed.empty() || !m_sdk)
            co_return;
        Future<bool> sending = m_sdk->setPersonProperties(changed);
        // Recorded only once accepted: a failed send is tried again at the next sync.
        if (co_await sending)
            for (const auto& [key, value] : changed)
                m_sentPerson.set(key, value);
    } catch (const std::exception&) {
        app_analytics_local::warn(QStringLiteral("❌ Analytics: Permission properties failed"));
    }
}

// Unlike `track`, this doesn't start the service: it answers false when it isn't running.
Future<bool> AppAnalyticsService::resetIdentity()
{
    if (!isInitialized()) {
        app_analytics_local::warn(QStringLiteral("❌ Analytics: Service not initialized - call initialize() first"));
        co_return false;
    }
    try {
        // Cleared before the await, so a call arriving during the reset doesn't see the old user.
        // Emptying the organisation and the registered properties also means the same values are
        // sent again for the next user and not skipped as repeats.
        m_userId.reset();
        m_organisation.reset();
        m_registered = {};
        bool result = true;
        if (m_sdk) {
            Future<bool> resetting = m_sdk->reset();
            result = co_await resetting;
        }
        app_analytics_local::info(QStringLiteral("🔄 Analytics: User identity reset"));
        co_return result;
    } catch (const std::exception&) {
        app_analytics_local::warn(QStringLiteral("❌ Analytics: Reset failed"));
        co_return false;
    }
}

// Has no effect before the senders exist and doesn't start the service.
void AppAnalyticsService::applicationResumed()
{
    if (m_sdk)
        m_sdk->applicationOpened();
}

void AppAnalyticsService::applicationPaused()
{
    if (m_sdk)
        m_sdk->applicationBackgrounded();
}

// Bounds the wait so that a slow network can't hold up a wipe, and swallows exceptions so that
// `onWipe` goes on to its next steps. A normal return doesn't mean an empty queue: after a failed
// post the flush completes with a retry scheduled.
Future<void> AppAnalyticsService::flushBatches()
{
    if (!m_batches)
        co_return;
    try {
        Future<void> flushing = async::withTimeout(m_batches->flush(), kWipeFlushLimit);
        co_await flushing;
    } catch (const std::exception&) {
        // A hang or a failure ends the wait: the events stay queued for the next run.
    }
}

// The order matters: the flush needs the batch sender and `resetIdentity` needs the SDK sender,
// and `reset` lets go of both.
Future<void> AppAnalyticsService::onWipe()
{
    Future<void> flushing = flushBatches();
    co_await flushing;
    Future<bool> resetting = resetIdentity();
    co_await resetting;
    reset();
}

void AppAnalyticsService::reset()
{
    // The flush may have left a retry timer, and a send that outlasted the time limit can still
    // hold the batch sender alive. Cancelling makes that timer's callback do nothing.
    if (m_batches)
        m_batches->cancelTimer();
    m_sdk.reset();
    m_batches.reset();
    // Kept last because the port is handed the service itself; no member is used after this call.
    if (m_ports.retire)
        m_ports.retire(this);
}

} // namespace pellum::analytics
