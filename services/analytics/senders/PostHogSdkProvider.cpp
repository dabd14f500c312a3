/*
 * Passes analytics calls to a client object and routes the events that client produces into the
 * batch sender. `initialize` must succeed first: it creates the client and gives it a `deliver`
 * function that queues each event and schedules a flush. From then on a true answer means the
 * client took the call, not that anything reached the server. Exceptions derived from
 * std::exception are turned into a log line and a false answer, so callers need only check the
 * result.
 */
#include "services/analytics/senders/PostHogSdkProvider.h"

#include "services/analytics/senders/PostHogApiProvider.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

#include <QtCore/QStringList>

#include <stdexcept>

namespace pellum::analytics {

namespace sdk_provider_local {

void warn(const char* line)
{
    qCWarning(lcAnalytics).noquote() << logging::text(line);
}

} // namespace sdk_provider_local

PostHogSdkProvider::PostHogSdkProvider(AnalyticsClientPorts clientPorts, std::shared_ptr<PostHogApiProvider> batches)
    : m_clientPorts(std::move(clientPorts)), m_batches(std::move(batches))
{
}

PostHogSdkProvider::~PostHogSdkProvider() = default;

Future<bool> PostHogSdkProvider::initialize(const QString& projectKey)
{
    // A repeated call keeps the existing client and ignores the key it is given.
    if (m_client)
        return Future<bool>::ready(true);
    try {
        // Thrown to share the log line and the false answer of the catch below. The key is only
        // tested for being empty; requests carry the one the batch sender was built with.
        if (projectKey.isEmpty() || !m_batches)
            throw std::invalid_argument("no project key or batch sender");
        // Works on a copy, so `m_clientPorts` stays unchanged and a failed start can be tried
        // again.
        AnalyticsClientPorts ports = m_clientPorts;
        // The endpoint and the key are the batch sender's; lifecycle events on, person
        // profiles for identified persons only, no debug output.
        ports.captureApplicationLifecycle = true;
        ports.identifiedProfilesOnly = true;
        // The client's function doesn't own the batch sender; once the sender is gone, an event
        // delivered here is dropped.
        std::weak_ptr<PostHogApiProvider> batches = m_batches;
        ports.deliver = [batches](QByteArray event) {
            if (auto queue = batches.lock()) {
                queue->enqueue(std::move(event));
                // Counts from the first event and not the latest, because `schedule` ignores calls
                // while a timer is pending: events at 0, 4 and 9 s all go at 10 s. A pending retry
                // timer isn't shortened either.
                queue->schedule(kFlushDelay);
            }
        };
        // Assigned last, since `m_client` is what marks the sender as initialised: an exception
        // before this leaves it null.
        m_client = std::make_unique<AnalyticsClient>(std::move(ports));
        qCInfo(lcAnalytics).noquote() << logging::text("🎯 PostHog SDK: Initialized successfully");
        return Future<bool>::ready(true);
    } catch (const std::exception&) {
        sdk_provider_local::warn("❌ PostHog SDK: Initialization failed");
        return Future<bool>::ready(false);
    }
}

Future<bool> PostHogSdkProvider::track(const QString& event, const AnalyticsProperties& properties)
{
    if (!m_client)
        return Future<bool>::ready(false);
    try {
        m_client->capture(event, properties);
        return Future<bool>::ready(true);
    } catch (const std::exception&) {
        sdk_provider_local::warn("❌ PostHog SDK: Track failed");
        return Future<bool>::ready(false);
    }
}

// Builds two sets for the client: `set` for current values and `setOnce` for the initial name.
Future<bool> PostHogSdkProvider::identify(const AnalyticsProperties& userProperties, const QString& userId,
                                          const std::optional<QString>& userName)
{
    if (!m_client)
        return Future<bool>::ready(false);
    try {
        AnalyticsProperties set;
        if (userName) {
            set.set(QStringLiteral("name"), *userName);
            set.set(QStringLiteral("$name"), *userName);
        }
        // The caller's properties come after the name, so a "name" among them is the one set last.
        for (const auto& [key, value] : userProperties)
            set.set(key, value);
        // Needs the merged set, so it follows the loop. {"email": "a"} gains "$email": "a", while
        // a "$email" the caller gave is left alone.
        if (set.contains(QStringLiteral("email")) && !set.contains(QStringLiteral("$email")))
            set.set(QStringLiteral("$email"), set.value(QStringLiteral("email")));
        AnalyticsProperties setOnce;
        if (userName)
            setOnce.set(QStringLiteral("$initial_name"), *userName);
        m_client->identify(userId, set, setOnce);
        m_client->unregisterProperty(QStringLiteral("user_name"));
        // The user id only: names and addresses stay out of the log.
        qCInfo(lcAnalytics).noquote() << logging::text(("👤 PostHog SDK: User identified - " + userId).toStdString());
        return Future<bool>::ready(true);
    } catch (const std::exception&) {
        sdk_provider_local::warn("❌ PostHog SDK: Identify failed");
        return Future<bool>::ready(false);
    }
}

// Registers one key at a time. An absent value ends the loop with a false answer, and the keys
// before it are registered by then.
Future<bool> PostHogSdkProvider::updateSuperProperties(const AnalyticsProperties& properties)
{
    if (!m_client)
        return Future<bool>::ready(false);
    try {
        QStringList keys;
        for (const auto& [key, value] : properties) {
            if (value.isAbsent())
                throw std::invalid_argument("a super property without a value");
            m_client->registerProperty(key, value);
            keys << key;
        }
        // Lists the keys only, which keeps the values out of the log.
        qCInfo(lcAnalytics).noquote()
            << logging::text(("🔧 PostHog SDK: Updated super properties - " + keys.join(QStringLiteral(", "))).toStdString());
        return Future<bool>::ready(true);
    } catch (const std::exception&) {
        sdk_provider_local::warn("❌ PostHog SDK: Update super properties failed");
        return Future<bool>::ready(false);
    }
}

Future<bool> PostHogSdkProvider::setPersonProperties(const AnalyticsProperties& properties)
{
    if (!m_client)
        return Future<bool>::ready(false);
    try {
        m_client->setPersonProperties(properties);
        return Future<bool>::ready(true);
    } catch (const std::exception&) {
        sdk_provider_local::warn("❌ PostHog SDK: Set person properties failed");
        return Future<bool>::ready(false);
    }
}

// The client itself stays, so later calls still work without another `initialize`.
Future<bool> PostHogSdkProvider::reset()
{
    if (!m_client)
        return Future<bool>::ready(false);
    try {
        m_client->reset();
        qCInfo(lcAnalytics).noquote() << logging::text("🔄 PostHog SDK: User identity reset");
        return Future<bool>::ready(true);
    } catch (const std::exception&) {
        sdk_provider_local::warn("❌ PostHog SDK: Reset failed");
        return Future<bool>::ready(false);
    }
}

// Ignored without a client: an opening that comes before `initialize` is not stored for later.
void PostHogSdkProvider::applicationOpened()
{
    if (m_client)
        m_client->applicationOpened();
}

void PostHogSdkProvider::applicationBackgrounded()
{
    if (m_client)
        m_client->applicationBackgrounded();
}

} // namespace pellum::analytics
