/*
 * Shows, lists and clears desktop notifications through a NotificationCenter and routes their
 * clicks. Showing passes through mayShow(), which checks the permission and then setUp(); listing
 * and clearing need setUp() alone, so they do not depend on the permission. setUp() shares one
 * running or successful attempt in m_setUp and holds back new ones until m_setUpRetryAt. The click
 * handler handed over during set-up leads to openPayload(), which sends routes on to
 * navigateReplacing() with its delayed retries.
 */
#include "services/notifications/NotificationService.h"

#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"

#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>

#include <algorithm>
#include <exception>

namespace pellum::notifications {

namespace {

QString describe(const std::exception_ptr& error)
{
    return QString::fromStdString(errorText(error));
}

void print(const QString& line)
{
    qCDebug(lcNotifications).noquote() << line;
}

// Each step takes a whole 16-bit unit, and unsigned arithmetic wraps at 32 bits. For "a",
// 0x811c9dc5 xor 0x61 is 0x811c9da4, and the multiplication leaves 0xe40c292c.
std::uint32_t fnv1a(const QString& text)
{
    std::uint32_t hash = 0x811c9dc5u;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 0x01000193u;
    }
    return hash;
}

} // namespace

NotificationService::NotificationService(NotificationCenter& center, NotificationPermission& permission,
                                         NotificationRouting routing)
    : m_center(center), m_permission(permission), m_routing(std::move(routing))
{
    requirePorts("NotificationService", {{"isChatRoom", bool(m_routing.isChatRoom)}});
}

// The mask clears the sign bit, so 0xe40c292c becomes 0x640c292c and the id is never negative. It
// depends on the room id alone, so clearRooms() can compute it again without a stored mapping.
int NotificationService::messageNotificationId(const QString& roomId)
{
    return int(fnv1a(roomId) & 0x7fffffffu);
}

int NotificationService::localNotificationId(const QString& title, std::int64_t epochMs)
{
    // Title "a" at 5 ms gives 0xe40c292c xor 5, masked to 0x640c2929. With the same title, ids
    // differ for different times less than 2^31 ms apart, about 24 days.
    return int((std::uint64_t(fnv1a(title)) ^ std::uint64_t(epochMs)) & 0x7fffffffu);
}

bool NotificationService::payloadAsksForUnreviewed(const QString& payload)
{
    const QUrl url(payload);
    if (!url.isValid())
        return false;
    const QUrlQuery query(url);
    // Values are compared decoded and case-sensitively: "/runs?tab=drafts" matches,
    // "/runs?unreviewed=True" does not. A missing key reads as an empty string and so matches
    // nothing.
    return query.queryItemValue(QStringLiteral("tab"), QUrl::FullyDecoded) == QLatin1String("drafts")
        || query.queryItemValue(QStringLiteral("unreviewed"), QUrl::FullyDecoded) == QLatin1String("true")
        || query.queryItemValue(QStringLiteral("sortByUnreviewed"), QUrl::FullyDecoded) == QLatin1String("true");
}

std::chrono::milliseconds NotificationService::setUpRetryDelay(int failures)
{
    std::chrono::milliseconds delay = kFirstSetUpRetry;
    // One failure waits 1 minute, two wait 2, five wait 16; six reach 32 and are cut to 30. The
    // loop stops once the limit is reached, so a large count cannot overflow the delay.
    for (int i = 1; i < failures && delay < kLongestSetUpRetry; ++i)
        delay *= 2;
    return std::min(delay, kLongestSetUpRetry);
}

Future<bool> NotificationService::setUp()
{
    if (!m_setUp) {
        // A desktop that could not be reached is not asked again at every operation.
        if (m_setUpRetryAt && async::Clock::now() < *m_setUpRetryAt)
            co_return false;
        ++m_setUpGeneration;
        m_setUp = runSetUp();
    }
    // The number is kept because m_setUp can change during the wait. Two callers waiting on
    // attempt 1 both see it fail; if attempt 2 has started before the second resumes, 1 no longer
    // equals 2 and attempt 2 stays.
    const std::uint64_t generation = m_setUpGeneration;
    Future<bool> pending = *m_setUp;
    const bool ok = co_await pending;
    // A failed set-up is forgotten so that the first operation after its backoff tries
    // again; a later set-up started meanwhile is left alone.
    if (!ok && generation == m_setUpGeneration)
        m_setUp.reset();
    co_return ok;
}

Future<bool> NotificationService::runSetUp()
{
    try {
        // The handler captures this, so the service has to outlive the center's calls to it.
        Future<void> connecting = m_center.setUp([this](const std::optional<QString>& payload) { openPayload(payload); });
        co_await connecting;
        m_failedSetUps = 0;
        m_setUpRetryAt.reset();
        co_return true;
    } catch (...) {
        ++m_failedSetUps;
        // Said once per run: the desktop rarely changes while the program runs.
        if (!m_saidSetUpFailure) {
            m_saidSetUpFailure = true;
            print(QStringLiteral("NotificationService: local notifications could not be set up: ")
                  + describe(std::current_exception()));
        }
        m_setUpRetryAt = async::Clock::now() + setUpRetryDelay(m_failedSetUps);
        co_return false;
    }
}

Future<bool> NotificationService::mayShow()
{
    // Asked again for each show, and before setUp(), so without the permission a show starts no
    // desktop connection.
    Future<bool> granted = m_permission.isGranted();
    if (!co_await granted)
        co_return false;
    Future<bool> ready = setUp();
    co_return co_await ready;
}

Future<void> NotificationService::showMessage(QString title, QString body, QString thread, int id, bool quiet,
                                              QString payload)
{
    try {
        Future<bool> allowed = mayShow();
        if (!co_await allowed)
            co_return;
        // The fields are set by position, with payload ahead of thread, the reverse of this
        // method's parameters; quiet turns into its opposite, sound.
        Future<void> showing = m_center.show(LocalNotification{id, title, body, payload, thread, !quiet});
        co_await showing;
    } catch (...) {
        print(QStringLiteral("NotificationService: showing a message notification failed: ")
              + describe(std::current_exception()));
    }
}

Future<void> NotificationService::showLocal(QString title, QString body, QString payload)
{
    try {
        Future<bool> allowed = mayShow();
        if (!co_await allowed)
            co_return;
        const int id = localNotificationId(title, m_epochMs());
        Future<void> showing = m_center.show(LocalNotification{id, title, body, payload, {}, false});
        co_await showing;
    } catch (...) {
        print(QStringLiteral("NotificationService: showing a local notification failed: ")
              + describe(std::current_exception()));
    }
}

Future<QSet<QString>> NotificationService::activeRooms()
{
    try {
        Future<bool> ready = setUp();
        if (!co_await ready)
            co_return QSet<QString>{};
        Future<QSet<QString>> listing = m_center.activeThreads();
        QSet<QString> threads = co_await listing;
        // Notices from showLocal() have an empty thread, which callers would otherwise take for a
        // room id.
        threads.remove(QString());
        co_return threads;
    } catch (...) {
        print(QStringLiteral("NotificationService: listing active notifications failed: ")
              + describe(std::current_exception()));
        co_return QSet<QString>{};
    }
}

Future<void> NotificationService::clearRooms(QStringList roomIds)
{
    // An empty list returns before it could start a set-up.
    if (roomIds.isEmpty())
        co_return;
    try {
        Future<bool> ready = setUp();
        if (!co_await ready)
            co_return;
        for (const QString& roomId : roomIds) {
            Future<void> cancelling = m_center.cancel(messageNotificationId(roomId));
            co_await cancelling;
        }
    } catch (...) {
        print(QStringLiteral("NotificationService: clearing room notifications failed: ")
              + describe(std::current_exception()));
    }
}

Future<void> NotificationService::setBadgeCount(int)
{
    return Future<void>::ready();
}

void NotificationService::openPayload(const std::optional<QString>& payload)
{
    print(QStringLiteral("Notification opened: ") + payload.value_or(QString()));
    // A payload counts as a route when it starts with a slash; others end here before any event is
    // recorded.
    if (!payload || !payload->startsWith(QLatin1Char('/')))
        return;
    if (m_routing.isChatRoom(*payload)) {
        // Clicks arrive in a plain function that cannot wait, so the coroutine runs detached and
        // owns a copy of the payload.
        async::detach(openChatRoom(*payload), "notification click");
        return;
    }
    if (m_routing.track)
        m_routing.track(analytics::AnalyticsEvent::notificationOpened,
                        {{QStringLiteral("kind"), QStringLiteral("autopilot_run")},
                         {QStringLiteral("has_unreviewed"), payloadAsksForUnreviewed(*payload)}});
    if (m_routing.openingCollection)
        m_routing.openingCollection(QStringLiteral("notification"));
    async::detach(navigateReplacing(*payload), "notification navigation");
}

Future<void> NotificationService::openChatRoom(QString payload)
{
    if (m_routing.track)
        m_routing.track(analytics::AnalyticsEvent::notificationOpened, {{QStringLiteral("kind"), QStringLiteral("message")}});
    if (m_routing.openingChat)
        m_routing.openingChat(QStringLiteral("notification"));
    if (m_routing.raiseWindow) {
        try {
            // Raising is awaited before navigating, because attemptNavigation() needs a navigator
            // on a shown view.
            Future<void> raising = m_routing.raiseWindow();
            co_await raising;
        } catch (...) {
            // The room still opens when the window could not be brought forward.
            print(QStringLiteral("NotificationService: raising the window failed: ")
                  + describe(std::current_exception()));
        }
    }
    Future<void> navigating = navigateReplacing(payload);
    co_await navigating;
}

bool NotificationService::attemptNavigation(const QString& path)
{
    if (!m_routing.navigatorShown || !m_routing.navigatorShown()) {
        print(QStringLiteral("Router context not available for immediate navigation"));
        return false;
    }
    try {
        // An unset go still leads to true, so it counts as success and starts no retries.
        if (m_routing.go)
            m_routing.go(path);
        return true;
    } catch (...) {
        // A throwing go also returns false and is therefore retried like a hidden navigator.
        print(QStringLiteral("Failed to navigate immediately: ") + describe(std::current_exception()));
        return false;
    }
}

Future<void> NotificationService::navigateReplacing(QString path)
{
    if (!path.startsWith(QLatin1Char('/'))) {
        print(QStringLiteral("Invalid redirect path format: ") + path + QStringLiteral(" (must start with /)"));
        co_return;
    }
    try {
        if (attemptNavigation(path)) {
            print(QStringLiteral("Successfully navigated to: ") + path);
            co_return;
        }
        print(QStringLiteral("Scheduling delayed navigation attempts for: ") + path);
        int attempt = 0;
        // Each wait starts after the previous attempt, so tries come at about 0, 500, 1500, 3500
        // and 6500 ms. The success line names the last wait, not the total.
        for (const std::chrono::milliseconds wait : kNavigationRetryDelays) {
            Future<void> waiting = async::delay(wait);
            co_await waiting;
            if (attemptNavigation(path)) {
                print(QStringLiteral("Successfully navigated to ") + path + QStringLiteral(" after ")
                      + QString::number(wait.count()) + QStringLiteral("ms delay"));
                co_return;
            }
            ++attempt;
            // The fourth failure skips this line, as the one after the loop reports it.
            if (attempt < int(std::size(kNavigationRetryDelays)))
                print(QStringLiteral("Navigation attempt ") + QString::number(attempt)
                      + QStringLiteral(" failed, retrying..."));
        }
        print(QStringLiteral("Failed to navigate after all retry attempts: ") + path);
    } catch (...) {
        print(QStringLiteral("Error navigating to path ") + path + QStringLiteral(": ")
              + describe(std::current_exception()));
    }
}

} // namespace pellum::notifications
