#pragma once

#include "services/notifications/NotificationCenter.h"
#include "services/notifications/NotificationPorts.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace pellum::notifications {

//! \brief The program's single door to the desktop's local notifications: one message
//! notification per room, plain notices with a route, and what a click opens.
//!
//! Never asks for the permission: it only shows while it is granted. Every operation
//! catches its own errors, prints them to the debug console and returns normally.
//! UI thread only; concurrent first calls share one set-up of the desktop connection.
//!
//! A desktop that offers no notifications (no session bus, no notification daemon) is
//! said once per run, at the first failed set-up. Further set-ups wait out a backoff
//! (setUpRetryDelay()) and fail silently; until then every operation does nothing. A
//! set-up that succeeds at last is kept, as a first one is.
class NotificationService
{
public:
    //! How long after a failed navigation each further attempt runs.
    static constexpr std::chrono::milliseconds kNavigationRetryDelays[] = {
        std::chrono::milliseconds(500), std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
        std::chrono::milliseconds(3000)};

    //! The wait after the first failed set-up; it doubles with each further failure.
    static constexpr std::chrono::milliseconds kFirstSetUpRetry = std::chrono::minutes(1);
    //! The longest wait between two set-ups.
    static constexpr std::chrono::milliseconds kLongestSetUpRetry = std::chrono::minutes(30);

    NotificationService(NotificationCenter& center, NotificationPermission& permission, NotificationRouting routing);
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    //! The one notification slot of a room: 32-bit FNV-1a over the id's UTF-16 code
    //! units, low 31 bits.
    static int messageNotificationId(const QString& roomId);
    //! The id of a plain notice: the title's hash xor the time in epoch milliseconds, low
    //! 31 bits, so notices of different milliseconds never replace each other.
    static int localNotificationId(const QString& title, std::int64_t epochMs);
    //! How long set-ups wait after \a failures failed ones in a row (at least one):
    //! kFirstSetUpRetry, doubled for each further failure, at most kLongestSetUpRetry.
    static std::chrono::milliseconds setUpRetryDelay(int failures);
    //! Whether a payload's query asks for unreviewed work: "tab" is "drafts", or
    //! "unreviewed" or "sortByUnreviewed" is "true".
    static bool payloadAsksForUnreviewed(const QString& payload);

    Future<void> showMessage(QString title, QString body, QString thread, int id, bool quiet, QString payload);
    Future<void> showLocal(QString title, QString body, QString payload);
    //! The rooms with a notification on screen (empty when the desktop is not reachable).
    Future<QSet<QString>> activeRooms();
    //! Cancels the notifications of \a roomIds, in order; stops at the first failure.
    Future<void> clearRooms(QStringList roomIds);
    //! The application shows no badge count.
    Future<void> setBadgeCount(int count);
    //! A click on a notification whose payload is \a payload.
    void openPayload(const std::optional<QString>& payload);

    //! The clock of the notice ids; the system clock unless a test sets one.
    void setEpochClock(std::function<std::int64_t()> clock) { m_epochMs = std::move(clock); }

private:
    Future<bool> setUp();
    //! Whether the permission is granted and the desktop is set up; may throw.
    Future<bool> mayShow();
    Future<bool> runSetUp();
    Future<void> openChatRoom(QString payload);
    //! Replacing navigation, retried while the navigator is not shown yet.
    Future<void> navigateReplacing(QString path);
    bool attemptNavigation(const QString& path);

    NotificationCenter& m_center;
    NotificationPermission& m_permission;
    NotificationRouting m_routing;
    std::optional<Future<bool>> m_setUp;
    std::uint64_t m_setUpGeneration = 0;
    //! Failed set-ups since the last success (or the start).
    int m_failedSetUps = 0;
    bool m_saidSetUpFailure = false;
    //! When the next set-up may start (async::Clock time); none while none failed.
    std::optional<std::chrono::milliseconds> m_setUpRetryAt;
    std::function<std::int64_t()> m_epochMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
};

} // namespace pellum::notifications
