/*
 * Tracks which rooms a run holds on lease and keeps those leases alive. A claim adds the granted
 * rooms to the held set and starts a chain of timer ticks, each of which sends the held rooms for
 * renewal; releases, losses and disposal take rooms out again. Other calls can run while a backend
 * call is awaited, so the coroutines look at the shared sets again after each await instead of
 * relying on what they saw before it.
 */
#include "services/extraction/runner/ExtractionLeaseHolder.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/logging/ExtractionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/extraction/data/repository/ExtractionRepository.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <algorithm>

namespace pellum::extraction {

namespace extraction_lease_holder {

// Sorted because a QSet has no stable iteration order; the same rooms thus give the same log text.
std::string roomList(const QSet<QString>& rooms)
{
    QStringList sorted(rooms.begin(), rooms.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted.join(QStringLiteral(", ")).toStdString();
}

} // namespace extraction_lease_holder

namespace elh = extraction_lease_holder;

// Each lambda calls the repository function anew for every request, so a repository exchanged
// during the run is picked up by the next call.
ExtractionLeaseHolder::Leases ExtractionLeaseHolder::repositoryLeases(std::function<ExtractionRepository&()> repository)
{
    Leases leases;
    leases.claim = [repository](std::optional<QString> device, QSet<QString> rooms, QString run, int seconds) {
        return repository().claimRoomLeases(std::move(device), std::move(rooms), std::move(run), seconds);
    };
    leases.renew = [repository](QSet<QString> rooms, QString run, int seconds) {
        return repository().renewRoomLeases(std::move(rooms), std::move(run), seconds);
    };
    leases.release = [repository](std::optional<QSet<QString>> rooms, QString run) {
        return repository().releaseRoomLeases(std::move(rooms), std::move(run));
    };
    return leases;
}

std::unique_ptr<ExtractionLeaseHolder> ExtractionLeaseHolder::forRun(QString run, std::optional<QString> device,
                                                                     std::function<ExtractionRepository&()> repository)
{
    return std::make_unique<ExtractionLeaseHolder>(std::move(run), std::move(device),
                                                   repositoryLeases(std::move(repository)));
}

std::optional<QString> ExtractionLeaseHolder::thisDevice(const chat::ChatRepository& chats)
{
    try {
        return chats.deviceId();
    } catch (...) {
        return std::nullopt;
    }
}

ExtractionLeaseHolder::ExtractionLeaseHolder(QString run, std::optional<QString> device, Leases leases, QObject* parent)
    : QObject(parent), m_run(std::move(run)), m_device(std::move(device)), m_leases(std::move(leases))
{
}

ExtractionLeaseHolder::~ExtractionLeaseHolder() = default;

Future<QSet<QString>> ExtractionLeaseHolder::claim(QSet<QString> rooms)
{
    // Reset before the early returns, so a claim that needs no request also clears an earlier
    // failure.
    m_claimFailed = false;
    if (rooms.isEmpty() || m_disposed)
        co_return QSet<QString>();
    // Rooms held with a recent renewal stay this run's without a call: the next chunk of a
    // room read in several costs no claim.
    QSet<QString> kept;
    // One time stands for all held rooms. With A held and renewed 50 seconds ago, a claim for A
    // and B keeps A and asks only for B; at 130 seconds, past the 120 second limit, both are asked
    // for.
    if (m_lastRenewed && async::Clock::now() - *m_lastRenewed < kClaimHeldAgainAfter) {
        kept = rooms;
        kept.intersect(m_held);
        rooms.subtract(kept);
    }
    if (rooms.isEmpty())
        co_return kept;
    QSet<QString> granted;
    try {
        granted = co_await async::guarded(this, m_leases.claim(m_device, rooms, m_run, kLeaseSeconds));
    } catch (...) {
        qCInfo(lcExtractionRunner).noquote() << logging::text("claiming leases for run " + m_run.toStdString() + " failed");
        m_claimFailed = true;
    }
    // The holder may have been disposed during the await. The new rooms must then not enter the
    // cleared held set, and they are handed back so that they do not stay leased until they run
    // out.
    if (m_disposed) {
        if (!granted.isEmpty()) {
            try {
                co_await async::guarded(this, m_leases.release(granted, m_run));
            } catch (...) {
                qCInfo(lcExtractionRunner).noquote() << logging::text("releasing leases claimed for closed run " + m_run.toStdString()
                                                                      + " failed");
            }
        }
        co_return QSet<QString>();
    }
    // An empty grant leaves the old time in place, so lapsed still measures from the last success.
    if (!granted.isEmpty())
        m_lastRenewed = async::Clock::now();
    m_held.unite(granted);
    m_lost.subtract(granted);
    // A room claimed again while held gets a new number as well; the kept rooms retain theirs.
    for (const QString& room : granted)
        m_grants.insert(room, ++m_grantCount);
    if (!m_held.isEmpty())
        startRenewing();
    // A kept room lost while the claim was under way is not granted.
    kept.intersect(m_held);
    co_return granted.unite(kept);
}

Future<void> ExtractionLeaseHolder::release(std::optional<QSet<QString>> rooms)
{
    // A copy, since the held set can change during the await. Rooms named by the caller are sent
    // even when they are not held here.
    const QSet<QString> dropping = rooms ? *rooms : m_held;
    if (dropping.isEmpty()) {
        // Nothing to give back; the rooms still held keep being renewed.
        if (m_held.isEmpty())
            stopRenewing();
        co_return;
    }
    try {
        co_await async::guarded(this, m_leases.release(rooms, m_run));
    } catch (...) {
        qCInfo(lcExtractionRunner).noquote() << logging::text("releasing leases for run " + m_run.toStdString() + " failed");
    }
    // Done after a failed request too: the rooms are no longer renewed, so their leases run out by
    // themselves. They do not enter the lost set, because giving a room back is no loss.
    dropHeld(dropping);
    if (m_held.isEmpty())
        stopRenewing();
}

void ExtractionLeaseHolder::dropHeld(const QSet<QString>& rooms)
{
    m_held.subtract(rooms);
    for (const QString& room : rooms)
        m_grants.remove(room);
}

std::optional<std::uint64_t> ExtractionLeaseHolder::grantOf(const QString& room) const
{
    const auto found = m_grants.constFind(room);
    if (found == m_grants.constEnd() || !m_held.contains(room))
        return std::nullopt;
    return *found;
}

void ExtractionLeaseHolder::markLost(const QSet<QString>& rooms)
{
    QSet<QString> losing = rooms;
    // Rooms already released or never held must not be reported as lost. A lost room stays in that
    // set until a later claim is granted it.
    losing.intersect(m_held);
    dropHeld(losing);
    m_lost.unite(losing);
    if (m_held.isEmpty())
        stopRenewing();
}

bool ExtractionLeaseHolder::lapsed() const
{
    // Renewals go out every 60 seconds, so several must fail in a row: 239 seconds after the last
    // success this is false, at 240 it is true.
    return !m_held.isEmpty() && m_lastRenewed && async::Clock::now() - *m_lastRenewed >= kLeaseLength;
}

bool ExtractionLeaseHolder::lostAny(const QSet<QString>& rooms) const
{
    return m_lost.intersects(rooms);
}

void ExtractionLeaseHolder::dispose()
{
    // Set first so that a claim or renewal still awaited sees it on return. The lost set is kept
    // and can still be queried.
    m_disposed = true;
    stopRenewing();
    m_held.clear();
    m_grants.clear();
}

void ExtractionLeaseHolder::startRenewing()
{
    if (m_renewing)
        return;
    m_renewing = true;
    scheduleTick();
}

void ExtractionLeaseHolder::stopRenewing()
{
    m_renewing = false;
    // A scheduled tick is not cancelled but outdated. If generation 3 has a tick pending and
    // renewing stops and starts again, the old tick compares 3 with 4 and ends; without this, two
    // chains would run side by side.
    ++m_timerGeneration;
}

void ExtractionLeaseHolder::scheduleTick()
{
    async::Clock::schedule(kRenewEvery, [self = QPointer<ExtractionLeaseHolder>(this), generation = m_timerGeneration] {
        if (!self || generation != self->m_timerGeneration)
            return;
        // The next tick is scheduled before the renewal starts, so a slow or failing request does
        // not delay or break the chain.
        self->scheduleTick();
        async::detach(self->renew(), "ExtractionLeaseHolder: renewal");
    });
}

Future<void> ExtractionLeaseHolder::renew()
{
    // The chain keeps ticking after a renewal has lost the last room; such ticks send nothing, and
    // a later claim is served by the same chain.
    if (m_held.isEmpty())
        co_return;
    const QSet<QString> sent = m_held;
    QSet<QString> kept;
    try {
        kept = co_await async::guarded(this, m_leases.renew(sent, m_run, kLeaseSeconds));
    } catch (...) {
        qCInfo(lcExtractionRunner).noquote() << logging::text("renewing leases for run " + m_run.toStdString() + " failed");
        // A failed call does not tell which rooms are gone, so all stay held while the time of the
        // last success ages towards lapsed.
        co_return;
    }
    if (m_disposed)
        co_return;
    if (!kept.isEmpty())
        m_lastRenewed = async::Clock::now();
    // Only rooms this renewal asked about can be lost by it: a claim that completed while
    // it was under way holds its rooms by its own answer, and a release took its own away.
    QSet<QString> lost = sent;
    // If A, B and C were sent, B was released meanwhile and the backend kept A, only C remains as
    // lost.
    lost.intersect(m_held);
    lost.subtract(kept);
    if (lost.isEmpty())
        co_return;
    qCInfo(lcExtractionRunner).noquote() << logging::text("run " + m_run.toStdString() + " lost leases on " + elh::roomList(lost));
    dropHeld(lost);
    m_lost.unite(lost);
}

} // namespace pellum::extraction
