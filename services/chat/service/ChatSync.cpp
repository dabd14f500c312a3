/*
 * Keeps a sync stream of the native core running and passes its updates on to injected hooks and
 * named callbacks. startSync opens the stream and waits for its Initialized update; a stream that
 * fails or closes normally leads through scheduleReconnect and attemptReconnect back to startSync.
 * Each start owns a SyncStart record shared with its stream handlers, and forgetSubscription marks
 * that record ended so that late calls from an old stream are dropped. The subscription, the timer
 * id and the pause flag together decide whether a reconnect may go ahead. A key store of another
 * login leaves this loop and goes to recoverFromStoreMismatch.
 */
#include "services/chat/service/ChatSync.h"

#include "corelink/NativeCoreApi.h"
#include "corelink/NativeCoreException.h"
#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/network/NetworkUtils.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/data/repository/LocalChatRepository.h"

#include <QtCore/QPointer>

namespace pellum::chat {

namespace {

// Six delays of 2, 4, 8, 16, 32 and 64 seconds, so about two minutes of waiting before
// scheduleReconnect gives up.
constexpr int kMaxReconnects = 6;
// Limits only how long startSync waits. The stream stays open afterwards, and onUpdate still
// accepts a later Initialized.
constexpr auto kEngineStartWait = std::chrono::seconds(10);
constexpr auto kFlushWait = std::chrono::seconds(5);
constexpr auto kStopWait = std::chrono::seconds(2);

const char* const kEngineTimeoutText = "Encryption could not start: the chat engine did not come up in time.";
const char* const kAnotherLoginText = "Encryption could not start: this device's keys belong to another login.";

QStringList roomIdList(const std::vector<std::string>& ids)
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(ids.size()));
    for (const auto& id : ids)
        out.push_back(QString::fromStdString(id));
    return out;
}

// The map is a vector of pairs searched in order. A replaced callback keeps its place, so
// callbacks run in the order in which their keys were first registered.
template<typename Map, typename Value>
Value storeCallback(Map& map, const std::string& key, Value value)
{
    for (auto& entry : map) {
        if (entry.first == key) {
            entry.second = value;
            return value;
        }
    }
    map.emplace_back(key, value);
    return value;
}

template<typename Map>
std::optional<typename Map::value_type::second_type> removeCallback(Map& map, const std::string& key)
{
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->first == key) {
            // Moved out before the erase, which destroys the entry and invalidates the iterator.
            auto removed = std::move(it->second);
            map.erase(it);
            return removed;
        }
    }
    return std::nullopt;
}

} // namespace

//! What the handlers of one sync start share.
struct ChatSync::SyncStart
{
    // Completed by the Initialized update or by a store mismatch, so its completion alone does not
    // mean that the engine is up.
    Completer<void> initialized;
    // The error text of a key store that belongs to another login. While it is set, startSync
    // recovers instead of starting encryption.
    std::optional<QString> mismatch;
    bool mismatchOtherUser = false;
    //! The start stopped waiting for the initialised signal (in time or not).
    bool waitOver = false;
    //! The wait ended without the signal; a late one still counts.
    bool timedOut = false;
    //! Its subscription was forgotten: nothing of this stream counts any more.
    bool ended = false;
    // Holds the start time until the first update with rooms arrives, then is emptied so that the
    // duration is tracked once per start.
    std::optional<async::Clock::Duration> firstRoomsStarted;
};

ChatSync::ChatSync(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

ChatSync::~ChatSync()
{
    if (m_connectivitySubscription)
        QObject::disconnect(*m_connectivitySubscription);
    if (m_syncSubscription)
        m_syncSubscription->cancel();
}

bool ChatSync::storeHasToken() const
{
    return m_deps.repository().isAuthenticated();
}

ChatSync::RoomsUpdated ChatSync::setRoomsUpdatedCallback(const std::string& key, RoomsUpdated callback)
{
    return storeCallback(m_roomsUpdatedCallbacks, key, std::move(callback));
}

std::optional<ChatSync::RoomsUpdated> ChatSync::disposeRoomsUpdatedCallback(const std::string& key)
{
    return removeCallback(m_roomsUpdatedCallbacks, key);
}

ChatSync::IncomingMessage ChatSync::setIncomingMessageCallback(IncomingMessage callback)
{
    return storeCallback(m_incomingMessageCallbacks, "message_notifier", std::move(callback));
}

void ChatSync::disposeIncomingMessageCallback()
{
    removeCallback(m_incomingMessageCallbacks, "message_notifier");
}

// The new status is stored before the signal, so listeners that call status() read the new one.
void ChatSync::setStatus(ChatServiceStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

Future<void> ChatSync::start()
{
    return startSync();
}

// Two ways lead out of the offline state: the backoff timer and the connectivity listener,
// whichever comes first.
void ChatSync::startOffline()
{
    subscribeConnectivity();
    scheduleReconnect();
}

// Expects that no subscription is open, which attemptReconnect and resumeSync check before
// calling. The returned future ends only after the engine wait and any store recovery, not when
// the stream opens.
Future<void> ChatSync::startSync()
{
    ChatRepository& repository = m_deps.repository();
    const auto device = repository.deviceId();
    if (!device)
        throw BackendError("Missing Device ID. Please log out and log back in.");
    auto start = std::make_shared<SyncStart>();
    // Lets forgetSubscription mark this start as ended while the handlers and this coroutine still
    // hold it.
    m_currentStart = start;
    if (m_deps.resumeOutstandingSends)
        m_deps.resumeOutstandingSends();
    if (m_deps.registerSuperProperty)
        m_deps.registerSuperProperty("chat_device_id", device->toStdString());
    start->firstRoomsStarted = firstRoomsClock();
    // True at once when there is nothing to wait for, otherwise false until onUpdate sees the
    // first non-empty room list.
    m_firstRoomsReceived.setValue(!start->firstRoomsStarted.has_value());

    auto stream = m_deps.core().startSync(repository.userId().value_or(QString()).toStdString(), device->toStdString(),
                                          repository.homeserverUri().toString().toStdString(),
                                          repository.accessToken().value_or(QString()).toStdString());
    // The handlers can be called after this object is destroyed; the QPointer is then null and
    // they do nothing.
    QPointer<ChatSync> self(this);
    m_syncSubscription = stream.listen(
        [self, start](const corelink::chat::SyncUpdate& update) {
            if (self)
                self->onUpdate(start, update);
        },
        [self, start](std::exception_ptr error) {
            if (self)
                self->onStreamError(start, std::move(error));
        },
        [self, start]() {
            if (self)
                self->onStreamClosed(start);
        });
    subscribeConnectivity();

    bool inTime = false;
    try {
        Future<void> initialized =
            async::withTimeout(start->initialized.future(), kEngineStartWait, "the chat engine did not start");
        co_await guarded(this, initialized);
        inTime = true;
    } catch (...) {
        qCCritical(lcChatService).noquote() << logging::text(
            "CHAT SERVICE: Timed out waiting for the chat engine to start encryption", std::current_exception());
    }
    start->waitOver = true;
    start->timedOut = !inTime;
    // A mismatch also completes the wait in time, and a pause can end the start during it. Neither
    // may count as connected.
    if (inTime && !start->mismatch && !start->ended)
        markConnected();
    // Handles a mismatch that arrived during the wait. One that arrives after waitOver was set is
    // recovered by onStreamError, so each mismatch is handled in one place.
    if (start->mismatch) {
        Future<void> recovered = recoverFromStoreMismatch(*start->mismatch, start->mismatchOtherUser);
        co_await recovered;
        co_return;
    }
    if (inTime) {
        if (m_deps.startEncryption)
            m_deps.startEncryption();
    } else if (m_deps.failEncryption) {
        // The stream is not dropped here, so a slow engine can still connect through the timedOut
        // branch of onUpdate.
        m_deps.failEncryption(QString::fromLatin1(kEngineTimeoutText), "engine_timeout");
    }
}

// Each markConnected restarts the count.
std::optional<async::Clock::Duration> ChatSync::connectedFor() const
{
    if (!m_connectedSince)
        return std::nullopt;
    return async::Clock::now() - *m_connectedSince;
}

// Clearing the counters gives the next failure a fresh backoff from 2 seconds and one new
// re-authentication. The status is set last, so that statusChanged listeners already find the new
// times.
void ChatSync::markConnected()
{
    m_connectedAt = QDateTime::currentDateTime();
    m_connectedSince = async::Clock::now();
    m_reconnectAttempts = 0;
    m_reauthTried = false;
    setStatus(ChatServiceStatus::connected);
}

void ChatSync::onUpdate(std::shared_ptr<SyncStart> start, corelink::chat::SyncUpdate update)
{
    using namespace corelink::chat;
    if (start->ended)
        return;
    if (std::holds_alternative<SyncUpdate_Initialized>(update)) {
        // A repeated Initialized, or one after a mismatch, finds the completer already used.
        if (!start->initialized.isCompleted())
            start->initialized.complete();
        if (m_deps.flushChatUsage)
            m_deps.flushChatUsage();
        // An engine slower than the wait still comes up: honour it as a start in time.
        if (start->timedOut) {
            // Cleared first, so that another Initialized on the same stream does not restart the
            // encryption again.
            start->timedOut = false;
            markConnected();
            // Lets trackSyncFailed count a later engine timeout again, since this one was
            // overcome.
            m_reportedSyncFailures.erase("engine_timeout");
            if (m_deps.restartEncryption)
                m_deps.restartEncryption();
        }
    } else if (const auto* room = std::get_if<SyncUpdate_Room>(&update)) {
        const QStringList ids = roomIdList(room->roomIds());
        if (m_deps.roomsWritten)
            m_deps.roomsWritten(ids);
        notifyRoomsUpdated(ids);
        // A key shared by another device after a verification arrives with a sync.
        if (m_deps.roomsSynced)
            m_deps.roomsSynced();
        // An empty room list does not stop the clock: if the first update has no rooms and the
        // second has two, the duration is measured at the second.
        if (start->firstRoomsStarted && !ids.isEmpty()) {
            const auto elapsed = async::Clock::now() - *start->firstRoomsStarted;
            start->firstRoomsStarted.reset();
            if (m_deps.setFirstRoomsReported)
                m_deps.setFirstRoomsReported();
            m_firstRoomsReceived.setValue(true);
            if (m_deps.track)
                m_deps.track(analytics::AnalyticsEvent::chatRoomsFirstReceived,
                             {{"duration_ms", static_cast<long long>(elapsed.count())}});
        }
    } else if (const auto* event = std::get_if<SyncUpdate_Event>(&update)) {
        const QString roomId = QString::fromStdString(event->roomId);
        const QString eventId = QString::fromStdString(event->eventId);
        // Runs before the listeners, which may read what this hook has to refresh first.
        if (m_deps.eventWritten)
            m_deps.eventWritten(roomId, eventId);
        notifyRoomsUpdated(QStringList{roomId});
    } else if (std::holds_alternative<SyncUpdate_Bridges>(update)) {
        if (m_deps.reloadBridges) {
            Future<void> reload = m_deps.reloadBridges();
            // The reload is not awaited, so a failure would go unseen without this handler. It
            // captures the future to read the error from it.
            reload.onComplete([reload] {
                if (reload.hasError())
                    qCCritical(lcChatService).noquote()
                        << logging::text("CHAT SERVICE: bridge reload failed", reload.error());
            });
        }
    } else if (const auto* incoming = std::get_if<SyncUpdate_Incoming>(&update)) {
        const QString roomId = QString::fromStdString(incoming->roomId);
        const QString eventId = QString::fromStdString(incoming->eventId);
        // Iterates over a copy, because a callback may register or remove callbacks and so change
        // the vector during the loop.
        const auto callbacks = m_incomingMessageCallbacks;
        for (const auto& entry : callbacks)
            entry.second(roomId, eventId);
    }
}

void ChatSync::forgetSubscription()
{
    // Set at once, while the cancel below is only queued: updates delivered in between are
    // ignored.
    if (m_currentStart)
        m_currentStart->ended = true;
    if (!m_syncSubscription)
        return;
    // A forgotten stream is also cancelled. The cancel runs from the queue because this
    // may be called from inside the stream's own handler, which the cancel releases.
    auto subscription = std::move(*m_syncSubscription);
    // Emptied now rather than when the cancel runs, because scheduleReconnect, which the stream
    // handlers call next, returns early while a subscription is held.
    m_syncSubscription.reset();
    async::Scheduler::post([subscription]() mutable { subscription.cancel(); });
}

// A mismatch skips the backoff, since a plain retry would meet the same key store. Any other error
// is retried through scheduleReconnect.
void ChatSync::onStreamError(std::shared_ptr<SyncStart> start, std::exception_ptr error)
{
    if (start->ended)
        return;
    qCCritical(lcChatService).noquote() << logging::text("CHAT SERVICE: Sync stream failed", error);
    forgetSubscription();
    setStatus(ChatServiceStatus::connectionError);
    const auto code = corelink::NativeCoreException::codeOf(error);
    if (code == corelink::NativeCoreErrorCode::CryptoStoreOtherUser
        || code == corelink::NativeCoreErrorCode::CryptoStoreOtherDevice) {
        start->mismatch = QString::fromStdString(errorText(error));
        start->mismatchOtherUser = code == corelink::NativeCoreErrorCode::CryptoStoreOtherUser;
        // Wakes startSync at once instead of letting it wait out the 10 seconds; it then finds the
        // mismatch and recovers.
        if (!start->initialized.isCompleted())
            start->initialized.complete();
        // A start that no longer waits would never look at the mismatch: recover here.
        if (start->waitOver)
            async::detach(recoverFromStoreMismatch(*start->mismatch, start->mismatchOtherUser),
                          "CHAT SERVICE: store recovery");
        return;
    }
    scheduleReconnect();
}

void ChatSync::onStreamClosed(std::shared_ptr<SyncStart> start)
{
    // After a mismatch the recovery decides what happens next, so a close must not also schedule a
    // reconnect.
    if (start->mismatch || start->ended)
        return;
    qCInfo(lcChatService).noquote() << logging::text("CHAT SERVICE: Sync stream closed");
    forgetSubscription();
    setStatus(ChatServiceStatus::disconnected);
    scheduleReconnect();
}

// Another user's store leads to sign-out. Another device's store is rebuilt once in this object's
// life, followed by a new start; a second mismatch ends in failEncryption. The text is taken by
// value because the coroutine can outlive the caller's string.
Future<void> ChatSync::recoverFromStoreMismatch(QString text, bool otherUser)
{
    qCInfo(lcChatService).noquote() << logging::text("CHAT SERVICE: key store belongs to another login: "
                                                     + text.toStdString());
    setStatus(ChatServiceStatus::disconnected);
    if (otherUser) {
        if (m_deps.logout)
            m_deps.logout();
        co_return;
    }
    if (m_storeRecoveryTried) {
        if (m_deps.failEncryption)
            m_deps.failEncryption(QString::fromLatin1(kAnotherLoginText), "encryption_failed");
        co_return;
    }
    // Set before the restart below. If that start hits a mismatch too, it comes back here and
    // stops instead of looping.
    m_storeRecoveryTried = true;
    ChatRepository& repository = m_deps.repository();
    Future<void> recreated = repository.local().recreateCryptoTables();
    co_await guarded(this, recreated);
    Future<void> again = startSync();
    co_await again;
}

// Doubles from 2 seconds: attempt 0 gives 2 s, attempt 5 gives 64 s, and attempt 6 would give 128
// s and is cut to 120 s. The attempt must not be negative.
std::chrono::milliseconds ChatSync::reconnectDelay(int attempt)
{
    const auto ceiling = std::chrono::milliseconds(120000);
    // Keeps the shift small, so that a large attempt number cannot overflow it.
    if (attempt >= 16)
        return ceiling;
    const auto delay = std::chrono::milliseconds(2000LL << attempt);
    return delay < ceiling ? delay : ceiling;
}

// Does nothing while paused, without a token, with a stream open or with a timer pending, so
// callers may call it after any failure without stacking timers.
void ChatSync::scheduleReconnect()
{
    if (m_syncPaused || !storeHasToken() || m_syncSubscription || m_reconnectTimer)
        return;
    const int n = m_reconnectAttempts;
    // The count is of attempts scheduled since the last reset, so the seventh call in a row gives
    // up. A restored connection or resumeSync starts the count again.
    if (n >= kMaxReconnects) {
        qCCritical(lcChatService).noquote() << logging::text(
            "CHAT SERVICE: Giving up reconnecting after " + std::to_string(n) + " attempts", std::string());
        trackSyncFailed("reconnect_exhausted");
        setStatus(ChatServiceStatus::connectionError);
        return;
    }
    const auto delay = reconnectDelay(n);
    m_reconnectAttempts = n + 1;
    qCInfo(lcChatService).noquote() << logging::text("CHAT SERVICE: Reconnecting in "
                                                     + std::to_string(delay.count() / 1000) + "s (attempt "
                                                     + std::to_string(n + 1) + ")");
    // The scheduled task is never withdrawn. Cancelling clears the stored id, and the task
    // compares its own: if timer 3 was cancelled and timer 4 set, task 3 finds 4 and returns.
    const std::uint64_t id = ++m_nextTimerId;
    m_reconnectTimer = id;
    async::Clock::schedule(delay, [self = QPointer<ChatSync>(this), id] {
        if (!self || self->m_reconnectTimer != id)
            return;
        // Emptied before the attempt, otherwise a failed attempt could not schedule the next one.
        self->m_reconnectTimer.reset();
        async::detach(self->attemptReconnect(), "CHAT SERVICE: reconnect");
    });
}

Future<void> ChatSync::attemptReconnect()
{
    // Checked again because the state may have changed during the delay, and onConnectivity comes
    // here without passing scheduleReconnect.
    if (m_syncPaused || !storeHasToken() || m_syncSubscription)
        co_return;
    ChatRepository& repository = m_deps.repository();
    if (repository.isOffline()) {
        // Start-up never reached the homeserver: the stored token is checked first.
        try {
            Future<void> checked = repository.recheckToken();
            co_await guarded(this, checked);
        } catch (...) {
            qCInfo(lcChatService).noquote()
                << logging::text("CHAT SERVICE: Reconnect attempt failed: " + errorText(std::current_exception()));
            // Without a checked token no stream is opened; the next timer repeats the check.
            scheduleReconnect();
            co_return;
        }
        // The check counts as this round's re-authentication, so the next attempt does not add
        // another.
        m_reauthTried = true;
    } else if (!m_reauthTried) {
        // Set before the call, so a failed re-authentication is not repeated until markConnected
        // or cancelReconnect clears the flag. The failure is only logged, and the start below is
        // still tried.
        m_reauthTried = true;
        try {
            Future<void> reauth = repository.reauthenticate();
            co_await guarded(this, reauth);
            qCInfo(lcChatService).noquote() << logging::text("CHAT SERVICE: Re-authenticated with the homeserver");
        } catch (...) {
            qCInfo(lcChatService).noquote()
                << logging::text("CHAT SERVICE: Re-authentication failed: " + errorText(std::current_exception()));
        }
    }
    // The awaits above gave other code time to pause the sync or open a stream; going on would
    // start a second one.
    if (m_syncPaused || m_syncSubscription)
        co_return;
    try {
        Future<void> started = startSync();
        co_await guarded(this, started);
        qCInfo(lcChatService).noquote() << logging::text("CHAT SERVICE: Sync restarted");
    } catch (...) {
        // Catches a start that throws, such as one without a device id. A stream that opens and
        // fails later is handled by onStreamError instead.
        qCInfo(lcChatService).noquote() << logging::text("CHAT SERVICE: Reconnect attempt failed: "
                                                         + errorText(std::current_exception()));
        scheduleReconnect();
    }
}

// Clearing the id is enough to disarm a pending timer, as its task compares ids before acting.
void ChatSync::cancelReconnect()
{
    m_reconnectTimer.reset();
    m_reconnectAttempts = 0;
    m_reauthTried = false;
}

// Called by every start, so the guard keeps a restart from connecting a second listener.
void ChatSync::subscribeConnectivity()
{
    if (m_connectivitySubscription || !m_deps.network)
        return;
    if (!m_deps.network->isInitialized())
        async::detach(m_deps.network->initialize(), "CHAT SERVICE: connectivity");
    m_connectivitySubscription = QObject::connect(m_deps.network, &network::NetworkUtils::connectionChanged, this,
                                                  [this](bool connected) { onConnectivity(connected); });
}

// Skips the rest of the backoff. If the sixth attempt was waiting its 64 seconds, it runs now, and
// a failure after it waits 2 seconds again.
void ChatSync::onConnectivity(bool connected)
{
    if (!connected || m_syncSubscription || m_syncPaused)
        return;
    qCInfo(lcChatService).noquote() << logging::text("CHAT SERVICE: Connection restored, restarting sync");
    m_reconnectAttempts = 0;
    m_reconnectTimer.reset();
    async::detach(attemptReconnect(), "CHAT SERVICE: reconnect");
}

// Without bridge accounts no first rooms are awaited, so the matter is marked as reported and
// later starts do not measure it either. A missing count hook is treated as zero accounts.
std::optional<async::Clock::Duration> ChatSync::firstRoomsClock()
{
    if (m_deps.firstRoomsReported && m_deps.firstRoomsReported())
        return std::nullopt;
    if (m_deps.bridgeAccountCount && m_deps.bridgeAccountCount() > 0)
        return async::Clock::now();
    if (m_deps.setFirstRoomsReported)
        m_deps.setFirstRoomsReported();
    return std::nullopt;
}

void ChatSync::trackSyncFailed(const std::string& reason)
{
    // The insert reports false for a reason already in the set, so a repeat ends here.
    if (!m_reportedSyncFailures.insert(reason).second)
        return;
    if (m_deps.track)
        m_deps.track(analytics::AnalyticsEvent::chatSyncFailed, {{"reason", reason}});
}

// The flag blocks the timer, the connectivity listener and reconnects already under way. A start
// still waiting for the engine finds itself ended and does not report a connection.
Future<void> ChatSync::pauseSync()
{
    cancelReconnect();
    m_syncPaused = true;
    forgetSubscription();
    setStatus(ChatServiceStatus::disconnected);
    co_return;
}

// Clears the backoff before starting. An exception from the start goes to the caller, and no
// reconnect is scheduled here.
Future<void> ChatSync::resumeSync()
{
    m_syncPaused = false;
    cancelReconnect();
    if (storeHasToken() && !m_syncSubscription) {
        Future<void> started = startSync();
        co_await started;
    }
}

// The flush and the stop have separate try blocks, so a failed flush does not prevent the stop.
// Their limits add up to about 7 seconds at worst.
Future<void> ChatSync::stopForLogout()
{
    qCInfo(lcChatService).noquote() << logging::text("E2EE: Flushing pending key backups before wipe...");
    try {
        Future<std::uint32_t> flushed =
            async::withTimeout(m_deps.core().flushBackupKeys(), kFlushWait, "the key backup flush did not answer");
        const auto count = co_await flushed;
        qCInfo(lcChatService).noquote() << logging::text("E2EE: Successfully flushed " + std::to_string(count)
                                                         + " backup keys before wipe.");
    } catch (...) {
        qCInfo(lcChatService).noquote() << logging::text("E2EE: Failed to flush backup keys before wipe: "
                                                         + errorText(std::current_exception()));
    }
    // Set before the next await, so that a restored connection cannot open a new stream while the
    // core is stopping. It stays set until resumeSync.
    m_syncPaused = true;
    try {
        cancelReconnect();
        // The core's stop is bounded too: sign-out must not hang on an engine that no
        // longer answers.
        Future<void> stopped = async::withTimeout(m_deps.core().stopSync(), kStopWait, "the sync did not stop");
        co_await stopped;
    } catch (...) {
        qCCritical(lcChatService).noquote()
            << logging::text("CHAT SERVICE: Could not stop sync for logout", std::current_exception());
    }
    // Outside the try block, so the stream is dropped even when the core did not confirm the stop.
    forgetSubscription();
    setStatus(ChatServiceStatus::disconnected);
}

// Leaves the status as it is; endWipe reports the disconnection once the wipe is over.
void ChatSync::stopForWipe()
{
    cancelReconnect();
    if (m_connectivitySubscription) {
        QObject::disconnect(*m_connectivitySubscription);
        // Emptied so that the next start can subscribe again.
        m_connectivitySubscription.reset();
    }
    forgetSubscription();
}

void ChatSync::endWipe()
{
    setStatus(ChatServiceStatus::disconnected);
}

void ChatSync::notifyRoomsUpdated(const QStringList& roomIds)
{
    // A copy, as in the incoming-message branch, so that a listener may remove itself while being
    // told. It still hears the current round.
    const auto callbacks = m_roomsUpdatedCallbacks;
    for (const auto& entry : callbacks)
        entry.second(roomIds);
}

} // namespace pellum::chat
