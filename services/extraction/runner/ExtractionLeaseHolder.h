#pragma once

#include "core/async/Clock.h"
#include "core/async/Future.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pellum::chat {
class ChatRepository;
} // namespace pellum::chat

namespace pellum::extraction {

class ExtractionRepository;

//! \brief The room leases of one run on this device: claims them on the backend, renews
//! them every kRenewEvery for kLeaseSeconds at a time, notices rooms lost on the way, and
//! releases them when the session no longer needs them.
//!
//! Everything runs on the UI thread. The renewal can fire while a claim or a release is
//! awaited; the sets change only after each call returns, and a renewal judges loss only
//! over the rooms it sent that are still held, so a claim that completes meanwhile never
//! loses its new rooms. After `dispose` the holder grants nothing and gives back at once
//! whatever a claim under way obtains. Backend failures are logged and never reach the
//! caller; `claimFailed` and `lapsed` tell the runner what they mean. A QObject so that
//! its awaits end with it (async::guarded).
class ExtractionLeaseHolder : public QObject
{
public:
    //! The backend calls the holder makes (the repository's room lease calls).
    struct Leases
    {
        std::function<Future<QSet<QString>>(std::optional<QString> device, QSet<QString> rooms, QString run, int seconds)>
            claim;
        std::function<Future<QSet<QString>>(QSet<QString> rooms, QString run, int seconds)> renew;
        std::function<Future<void>(std::optional<QSet<QString>> rooms, QString run)> release;
    };

    static constexpr int kLeaseSeconds = 240;
    static constexpr async::Clock::Duration kRenewEvery{60'000};
    static constexpr async::Clock::Duration kLeaseLength{kLeaseSeconds * 1000};
    //! A room already held is claimed on the backend again only once the last kept
    //! renewal (or granting claim) is this old; until then its lease has two minutes left
    //! there at the least, and a commit for a room the run no longer leases is refused.
    static constexpr async::Clock::Duration kClaimHeldAgainAfter{kLeaseLength / 2};

    //! The room lease calls of the current repository \a repository reaches.
    static Leases repositoryLeases(std::function<ExtractionRepository&()> repository);
    //! A holder of \a run's leases for this device (\a device: its chat device id, none
    //! when it cannot be read), over the current repository \a repository reaches.
    static std::unique_ptr<ExtractionLeaseHolder> forRun(QString run, std::optional<QString> device,
                                                         std::function<ExtractionRepository&()> repository);
    //! This device's id as \a chats stored it; none when it cannot be read.
    static std::optional<QString> thisDevice(const chat::ChatRepository& chats);

    ExtractionLeaseHolder(QString run, std::optional<QString> device, Leases leases, QObject* parent = nullptr);
    ~ExtractionLeaseHolder() override;

    //! The rooms of \a rooms granted now, possibly none. Rooms held with a renewal younger
    //! than kClaimHeldAgainAfter are granted without asking the backend; the others are
    //! claimed there. A claim that cannot reach the backend grants none of those and sets
    //! claimFailed.
    Future<QSet<QString>> claim(QSet<QString> rooms);
    //! Gives back \a rooms, or every room lease of the run for none. No request when there
    //! is nothing to give back; renewing stops once nothing is held.
    Future<void> release(std::optional<QSet<QString>> rooms = std::nullopt);
    //! Moves those of \a rooms that are held to the lost set.
    void markLost(const QSet<QString>& rooms);
    //! Rooms are held and the last kept renewal (or granting claim) is kLeaseLength or
    //! more ago.
    bool lapsed() const;
    //! Whether any of \a rooms was lost.
    bool lostAny(const QSet<QString>& rooms) const;
    //! The number of the backend grant that holds \a room now, new each time the backend
    //! grants it; none when it is not held. The same number twice means the room was
    //! held without a break in between, so no other device can have worked on it.
    std::optional<std::uint64_t> grantOf(const QString& room) const;
    //! Stops the holder here; nothing is released on the backend.
    void dispose();

    const QString& run() const { return m_run; }
    const std::optional<QString>& device() const { return m_device; }
    const QSet<QString>& held() const { return m_held; }
    const QSet<QString>& lost() const { return m_lost; }
    //! The last claim failed to reach the backend.
    bool claimFailed() const { return m_claimFailed; }
    bool disposed() const { return m_disposed; }
    bool renewing() const { return m_renewing; }

private:
    Future<void> renew();
    void startRenewing();
    void stopRenewing();
    void scheduleTick();

    QString m_run;
    std::optional<QString> m_device;
    Leases m_leases;
    //! Takes \a rooms off the held set, with their grants.
    void dropHeld(const QSet<QString>& rooms);

    QSet<QString> m_held;
    QSet<QString> m_lost;
    QHash<QString, std::uint64_t> m_grants;
    std::uint64_t m_grantCount = 0;
    bool m_claimFailed = false;
    bool m_disposed = false;
    bool m_renewing = false;
    //! Tells the ticks of a stopped timer apart from those of the running one.
    int m_timerGeneration = 0;
    std::optional<async::Clock::Duration> m_lastRenewed;
};

} // namespace pellum::extraction
