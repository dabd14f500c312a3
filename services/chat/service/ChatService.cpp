#include "services/chat/service/ChatService.h"

#include "bridge/NativeCoreApi.h"
#include "bridge/NativeCoreException.h"
#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/config/AppLogger.h"
#include "core/errors/Errors.h"
#include "core/lifecycle/RetiringSingleton.h"
#include "core/network/NetworkUtils.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/data/repository/ChatRoomMemberDataAccess.h"
#include "services/chat/data/repository/LocalChatRepository.h"
#include "services/chat/service/ChatSessionContext.h"

#include <QtCore/QPointer>

namespace pellum::chat {

namespace {

using Holder = lifecycle::RetiringSingleton<ChatService>;
using config::AppLogger;

ChatService::Dependencies& defaults()
{
    static ChatService::Dependencies s_defaults;
    return s_defaults;
}

constexpr int kMaxReconnects = 6;
constexpr auto kInitializedWait = std::chrono::seconds(10);
constexpr auto kFlushWait = std::chrono::seconds(5);
constexpr auto kStopWait = std::chrono::seconds(2);

const char* const kEngineTimeoutText = "Encryption could not start: the chat engine did not come up in time.";
const char* const kAnotherLoginText = "Encryption could not start: this device's keys belong to another login.";

//! The crypto-store code of a core failure, from its structured code only.
bridge::NativeCoreErrorCode storeCodeOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const bridge::NativeCoreException& e) {
        return e.code();
    } catch (...) {
        return bridge::NativeCoreErrorCode::Unknown;
    }
}

QStringList toList(const std::vector<std::string>& ids)
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(ids.size()));
    for (const auto& id : ids)
        out.push_back(QString::fromStdString(id));
    return out;
}

template<typename Map, typename Value>
Value store(Map& map, const std::string& key, Value value)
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
std::optional<typename Map::value_type::second_type> remove(Map& map, const std::string& key)
{
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->first == key) {
            auto removed = std::move(it->second);
            map.erase(it);
            return removed;
        }
    }
    return std::nullopt;
}

} // namespace

//! What the handlers of one sync start share.
struct ChatService::SyncStart
{
    Completer<void> initialized;
    std::optional<QString> mismatch;
    bool mismatchOtherUser = false;
    //! The start stopped waiting for the initialised signal (in time or not).
    bool waitOver = false;
    //! The wait ended without the signal; a late one still counts.
    bool timedOut = false;
    //! Its subscription was forgotten: nothing of this stream counts any more.
    bool ended = false;
    std::optional<async::Clock::Duration> firstRoomsStarted;
};

ChatService& ChatService::instance()
{
    return Holder::get([] { return new ChatService(defaults()); });
}

void ChatService::setDefaultDependencies(Dependencies dependencies)
{
    defaults() = std::move(dependencies);
}

ChatService::ChatService(Dependencies dependencies) : lifecycle::Wipe("ChatService"), m_deps(std::move(dependencies))
{
    if (!m_deps.repository)
        m_deps.repository = []() -> ChatRepository& { return ChatRepository::instance(); };
    connect(&m_chatVisible, &BoolNotifier::valueChanged, this, &ChatService::chatVisibleChanged);
}

ChatService::~ChatService()
{
    // The installed session context answers nobody once this object is gone. The
    // destructor leaves the installed context alone, since it may run at exit, after it.
    if (m_connectivitySubscription)
        QObject::disconnect(*m_connectivitySubscription);
    if (m_syncSubscription)
        m_syncSubscription->cancel();
}

void ChatService::reset()
{
    Holder::retire(this);
}

std::optional<QString> ChatService::userId() const
{
    return m_deps.repository().userId();
}

std::optional<QString> ChatService::deviceId() const
{
    return m_deps.repository().deviceId();
}

bool ChatService::isAuthenticated() const
{
    return m_deps.repository().isAuthenticated();
}

bool ChatService::storeHasToken() const
{
    return isAuthenticated();
}

ChatService::RoomsUpdated ChatService::setRoomsUpdatedCallback(const std::string& key, RoomsUpdated callback)
{
    return store(m_roomsUpdatedCallbacks, key, std::move(callback));
}

std::optional<ChatService::RoomsUpdated> ChatService::disposeRoomsUpdatedCallback(const std::string& key)
{
    return remove(m_roomsUpdatedCallbacks, key);
}

ChatService::IncomingMessage ChatService::setIncomingMessageCallback(IncomingMessage callback)
{
    return store(m_incomingMessageCallbacks, "message_notifier", std::move(callback));
}

void ChatService::disposeIncomingMessageCallback()
{
    remove(m_incomingMessageCallbacks, "message_notifier");
}

void ChatService::setStatus(ChatServiceStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

Future<void> ChatService::onInitialize()
{
    // The chat values read who is signed in through this, from the first room on.
    ChatModelContext::install(std::make_shared<ChatSessionContext>(m_deps.repository, this));
    bool enabled = true;
    if (m_deps.isIntegratedChatEnabled) {
        try {
            Future<bool> asked = m_deps.isIntegratedChatEnabled();
            enabled = co_await asked;
        } catch (...) {
            AppLogger::log("CHAT SERVICE: Error checking Integrated Chat feature status: "
                           + errorText(std::current_exception()));
        }
    }
    if (!enabled) {
        AppLogger::log("CHAT SERVICE: Integrated Chat feature is not enabled, skipping initialization");
        if (!m_e2eeReady.isCompleted())
            m_e2eeReady.complete();
        co_return;
    }
    ChatRepository& repository = m_deps.repository();
    Future<void> ready = repository.initialize();
    co_await ready;
    startBridgeSide();
    if (!storeHasToken()) {
        if (!m_e2eeReady.isCompleted())
            m_e2eeReady.complete();
        co_return;
    }
    if (repository.isOffline()) {
        // The reconnects check the stored token once the homeserver answers again.
        subscribeConnectivity();
        scheduleReconnect();
        co_return;
    }
    Future<void> started = startSync();
    co_await started;
}

Future<void> ChatService::onInitializeError(std::exception_ptr error)
{
    AppLogger::error("CHAT SERVICE: onInitializeError caught", error);
    if (m_deps.reportError)
        m_deps.reportError(error);
    co_return;
}

Future<void> ChatService::startSync()
{
    ChatRepository& repository = m_deps.repository();
    const auto device = repository.deviceId();
    if (!device)
        throw BackendError("Missing Device ID. Please log out and log back in.");
    auto start = std::make_shared<SyncStart>();
    m_currentStart = start;
    if (m_deps.resumeOutstandingSends)
        m_deps.resumeOutstandingSends();
    else
        resumeOutstandingSends();
    if (m_deps.registerSuperProperty)
        m_deps.registerSuperProperty("chat_device_id", device->toStdString());
    start->firstRoomsStarted = firstRoomsClock();
    m_firstRoomsReceived.setValue(!start->firstRoomsStarted.has_value());

    auto stream = m_deps.core().startSync(repository.userId().value_or(QString()).toStdString(), device->toStdString(),
                                          repository.homeserverUri().toString().toStdString(),
                                          repository.accessToken().value_or(QString()).toStdString());
    QPointer<ChatService> self(this);
    m_syncSubscription = stream.listen(
        [self, start](const bridge::chat::SyncUpdate& update) {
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
            async::withTimeout(start->initialized.future(), kInitializedWait, "the chat engine did not start");
        co_await guarded(this, initialized);
        inTime = true;
    } catch (...) {
        AppLogger::error("CHAT SERVICE: Timed out waiting for the chat engine to start encryption",
                         std::current_exception());
    }
    start->waitOver = true;
    start->timedOut = !inTime;
    if (inTime && !start->mismatch && !start->ended)
        markConnected();
    if (start->mismatch) {
        Future<void> recovered = recoverFromStoreMismatch(*start->mismatch, start->mismatchOtherUser);
        co_await recovered;
        co_return;
    }
    if (inTime)
        startEncryption();
    else
        failE2ee(QString::fromLatin1(kEngineTimeoutText), "engine_timeout");
}

void ChatService::markConnected()
{
    m_connectedAt = QDateTime::currentDateTime();
    m_reconnectAttempts = 0;
    m_reauthTried = false;
    setStatus(ChatServiceStatus::connected);
}

void ChatService::onUpdate(std::shared_ptr<SyncStart> start, bridge::chat::SyncUpdate update)
{
    using namespace bridge::chat;
    if (start->ended)
        return;
    if (std::holds_alternative<SyncUpdate_Initialized>(update)) {
        if (!start->initialized.isCompleted())
            start->initialized.complete();
        if (m_deps.flushChatUsage)
            m_deps.flushChatUsage();
        // An engine slower than the wait still comes up: honour it as a start in time.
        if (start->timedOut) {
            start->timedOut = false;
            markConnected();
            m_reportedSyncFailures.erase("engine_timeout");
            m_e2eeInitialized.setError(std::nullopt);
            m_e2eeInitialized.setValue(false);
            startEncryption();
        }
    } else if (const auto* room = std::get_if<SyncUpdate_Room>(&update)) {
        const QStringList ids = toList(room->roomIds());
        ChatRepository& repository = m_deps.repository();
        if (repository.isLocalReady())
            for (const auto& id : ids)
                repository.local().members().invalidateRoom(id);
        const auto callbacks = m_roomsUpdatedCallbacks;
        for (const auto& entry : callbacks)
            entry.second(ids);
        // A key shared by another device after a verification arrives with a sync.
        if (m_deps.initializeE2ee && !m_localKeysReady)
            async::detach(loadLocalRecoveryKeyFromStorage(), "E2EE: key look-up");
        if (start->firstRoomsStarted && !ids.isEmpty()) {
            const auto elapsed = async::Clock::now() - *start->firstRoomsStarted;
            start->firstRoomsStarted.reset();
            if (m_deps.setFirstRoomsReported)
                m_deps.setFirstRoomsReported();
            m_firstRoomsReceived.setValue(true);
            if (m_deps.track)
                m_deps.track("chat_rooms_first_received", {{"duration_ms", std::to_string(elapsed.count())}});
        }
    } else if (const auto* event = std::get_if<SyncUpdate_Event>(&update)) {
        const QString roomId = QString::fromStdString(event->roomId);
        const QString eventId = QString::fromStdString(event->eventId);
        notifyActiveRoomEventsUpdated(roomId, eventId);
        if (mayMoveWatchedSend(roomId, eventId))
            async::detach(checkWatchedSend(roomId, eventId), "CHAT SERVICE: send progress check");
        const auto callbacks = m_roomsUpdatedCallbacks;
        for (const auto& entry : callbacks)
            entry.second(QStringList{roomId});
    } else if (std::holds_alternative<SyncUpdate_Bridges>(update)) {
        if (m_deps.reloadBridges) {
            Future<void> reload = m_deps.reloadBridges();
            reload.onComplete([reload] {
                if (reload.hasError())
                    AppLogger::error("CHAT SERVICE: bridge reload failed", reload.error());
            });
        }
    } else if (const auto* incoming = std::get_if<SyncUpdate_Incoming>(&update)) {
        const QString roomId = QString::fromStdString(incoming->roomId);
        const QString eventId = QString::fromStdString(incoming->eventId);
        const auto callbacks = m_incomingMessageCallbacks;
        for (const auto& entry : callbacks)
            entry.second(roomId, eventId);
    }
}

void ChatService::forgetSubscription()
{
    if (m_currentStart)
        m_currentStart->ended = true;
    if (!m_syncSubscription)
        return;
    // A forgotten stream is also cancelled. The cancel runs from the queue because this
    // may be called from inside the stream's own handler, which the cancel releases.
    auto subscription = std::move(*m_syncSubscription);
    m_syncSubscription.reset();
    async::Scheduler::post([subscription]() mutable { subscription.cancel(); });
}

void ChatService::onStreamError(std::shared_ptr<SyncStart> start, std::exception_ptr error)
{
    if (start->ended)
        return;
    AppLogger::error("CHAT SERVICE: Sync stream failed", error);
    forgetSubscription();
    setStatus(ChatServiceStatus::connectionError);
    const auto code = storeCodeOf(error);
    if (code == bridge::NativeCoreErrorCode::CryptoStoreOtherUser
        || code == bridge::NativeCoreErrorCode::CryptoStoreOtherDevice) {
        start->mismatch = QString::fromStdString(errorText(error));
        start->mismatchOtherUser = code == bridge::NativeCoreErrorCode::CryptoStoreOtherUser;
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

void ChatService::onStreamClosed(std::shared_ptr<SyncStart> start)
{
    if (start->mismatch || start->ended)
        return;
    AppLogger::log("CHAT SERVICE: Sync stream closed");
    forgetSubscription();
    setStatus(ChatServiceStatus::disconnected);
    scheduleReconnect();
}

Future<void> ChatService::recoverFromStoreMismatch(QString text, bool otherUser)
{
    AppLogger::log("CHAT SERVICE: key store belongs to another login: " + text.toStdString());
    setStatus(ChatServiceStatus::disconnected);
    if (otherUser) {
        if (m_deps.logout)
            m_deps.logout();
        co_return;
    }
    if (m_storeRecoveryTried) {
        failE2ee(QString::fromLatin1(kAnotherLoginText), "encryption_failed");
        co_return;
    }
    m_storeRecoveryTried = true;
    ChatRepository& repository = m_deps.repository();
    Future<void> recreated = repository.local().recreateCryptoTables();
    co_await guarded(this, recreated);
    Future<void> again = startSync();
    co_await again;
}

std::chrono::milliseconds ChatService::reconnectDelay(int attempt)
{
    const auto ceiling = std::chrono::milliseconds(120000);
    if (attempt >= 16)
        return ceiling;
    const auto delay = std::chrono::milliseconds(2000LL << attempt);
    return delay < ceiling ? delay : ceiling;
}

void ChatService::scheduleReconnect()
{
    if (m_syncPaused || !storeHasToken() || m_syncSubscription || m_reconnectTimer)
        return;
    const int n = m_reconnectAttempts;
    if (n >= kMaxReconnects) {
        AppLogger::error("CHAT SERVICE: Giving up reconnecting after " + std::to_string(n) + " attempts",
                         std::string());
        trackSyncFailed("reconnect_exhausted");
        setStatus(ChatServiceStatus::connectionError);
        return;
    }
    const auto delay = reconnectDelay(n);
    m_reconnectAttempts = n + 1;
    AppLogger::log("CHAT SERVICE: Reconnecting in " + std::to_string(delay.count() / 1000) + "s (attempt "
                   + std::to_string(n + 1) + ")");
    const std::uint64_t id = ++m_nextTimerId;
    m_reconnectTimer = id;
    async::Clock::schedule(delay, [self = QPointer<ChatService>(this), id] {
        if (!self || self->m_reconnectTimer != id)
            return;
        self->m_reconnectTimer.reset();
        async::detach(self->attemptReconnect(), "CHAT SERVICE: reconnect");
    });
}

Future<void> ChatService::attemptReconnect()
{
    if (m_syncPaused || !storeHasToken() || m_syncSubscription)
        co_return;
    ChatRepository& repository = m_deps.repository();
    if (repository.isOffline()) {
        // Start-up never reached the homeserver: the stored token is checked first.
        try {
            Future<void> checked = repository.recheckToken();
            co_await guarded(this, checked);
        } catch (...) {
            AppLogger::log("CHAT SERVICE: Reconnect attempt failed: " + errorText(std::current_exception()));
            scheduleReconnect();
            co_return;
        }
        m_reauthTried = true;
    } else if (!m_reauthTried) {
        m_reauthTried = true;
        try {
            Future<void> reauth = repository.reauthenticate();
            co_await guarded(this, reauth);
            AppLogger::log("CHAT SERVICE: Re-authenticated with the homeserver");
        } catch (...) {
            AppLogger::log("CHAT SERVICE: Re-authentication failed: " + errorText(std::current_exception()));
        }
    }
    if (m_syncPaused || m_syncSubscription)
        co_return;
    try {
        Future<void> started = startSync();
        co_await guarded(this, started);
        AppLogger::log("CHAT SERVICE: Sync restarted");
    } catch (...) {
        AppLogger::log("CHAT SERVICE: Reconnect attempt failed: " + errorText(std::current_exception()));
        scheduleReconnect();
    }
}

void ChatService::cancelReconnect()
{
    m_reconnectTimer.reset();
    m_reconnectAttempts = 0;
    m_reauthTried = false;
}

void ChatService::subscribeConnectivity()
{
    if (m_connectivitySubscription || !m_deps.network)
        return;
    if (!m_deps.network->isInitialized())
        async::detach(m_deps.network->initialize(), "CHAT SERVICE: connectivity");
    m_connectivitySubscription = QObject::connect(m_deps.network, &network::NetworkUtils::connectionChanged, this,
                                                  [this](bool connected) { onConnectivity(connected); });
}

void ChatService::onConnectivity(bool connected)
{
    if (!connected || m_syncSubscription || m_syncPaused)
        return;
    AppLogger::log("CHAT SERVICE: Connection restored, restarting sync");
    m_reconnectAttempts = 0;
    m_reconnectTimer.reset();
    async::detach(attemptReconnect(), "CHAT SERVICE: reconnect");
}

std::optional<async::Clock::Duration> ChatService::firstRoomsClock()
{
    if (m_deps.firstRoomsReported && m_deps.firstRoomsReported())
        return std::nullopt;
    if (m_deps.bridgeAccountCount && m_deps.bridgeAccountCount() > 0)
        return async::Clock::now();
    if (m_deps.setFirstRoomsReported)
        m_deps.setFirstRoomsReported();
    return std::nullopt;
}

void ChatService::trackSyncFailed(const std::string& reason)
{
    if (!m_reportedSyncFailures.insert(reason).second)
        return;
    if (m_deps.track)
        m_deps.track("chat_sync_failed", {{"reason", reason}});
}

void ChatService::startEncryption()
{
    if (!m_deps.initializeE2ee) {
        endE2eeStart();
        return;
    }
    Future<void> started = m_deps.initializeE2ee();
    started.onComplete([self = QPointer<ChatService>(this), started] {
        if (!self)
            return;
        if (started.hasError())
            self->failE2ee(QString::fromStdString(errorText(started.error())), "encryption_failed");
        else
            self->endE2eeStart();
    });
}

void ChatService::endE2eeStart()
{
    m_e2eeInitialized.setValue(true);
    if (!m_e2eeReady.isCompleted())
        m_e2eeReady.complete();
}

void ChatService::failE2ee(const QString& text, const std::string& reason)
{
    AppLogger::error("E2EE: " + text.toStdString());
    trackSyncFailed(reason);
    m_e2eeInitialized.setError(text);
    m_e2eeInitialized.setAndNotify(true);
    completeE2eeReady();
}

Future<void> ChatService::pauseSync()
{
    cancelReconnect();
    m_syncPaused = true;
    forgetSubscription();
    setStatus(ChatServiceStatus::disconnected);
    co_return;
}

Future<void> ChatService::resumeSync()
{
    m_syncPaused = false;
    cancelReconnect();
    if (storeHasToken() && !m_syncSubscription) {
        Future<void> started = startSync();
        co_await started;
    }
}

Future<void> ChatService::stopForLogout()
{
    AppLogger::log("E2EE: Flushing pending key backups before wipe...");
    try {
        Future<std::uint32_t> flushed =
            async::withTimeout(m_deps.core().flushBackupKeys(), kFlushWait, "the key backup flush did not answer");
        const auto count = co_await flushed;
        AppLogger::log("E2EE: Successfully flushed " + std::to_string(count) + " backup keys before wipe.");
    } catch (...) {
        AppLogger::log("E2EE: Failed to flush backup keys before wipe: " + errorText(std::current_exception()));
    }
    m_syncPaused = true;
    try {
        cancelReconnect();
        // The core's stop is bounded too: sign-out must not hang on an engine that no
        // longer answers.
        Future<void> stopped = async::withTimeout(m_deps.core().stopSync(), kStopWait, "the sync did not stop");
        co_await stopped;
    } catch (...) {
        AppLogger::error("CHAT SERVICE: Could not stop sync for logout", std::current_exception());
    }
    forgetSubscription();
    setStatus(ChatServiceStatus::disconnected);
}

Future<void> ChatService::onWipe()
{
    Future<void> stopped = m_deps.core().stopSync();
    co_await stopped;
    cancelReconnect();
    if (m_connectivitySubscription) {
        QObject::disconnect(*m_connectivitySubscription);
        m_connectivitySubscription.reset();
    }
    forgetSubscription();
    stopE2ee();
    stopBridgeSide();
    Future<bool> wiped = m_deps.repository().wipe();
    if (!co_await wiped)
        throw BackendError("The chat repository could not be wiped");
    activeRoomId.reset();
    m_drafts.clear();
    setStatus(ChatServiceStatus::disconnected);
    m_e2eeInitialized.setError(std::nullopt);
    m_firstRoomsReceived.setValue(false);
    Holder::retire(this);
}

} // namespace pellum::chat
