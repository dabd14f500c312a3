#pragma once

#include "services/analytics/models/AnalyticsTrack.h"
#include "corelink/chat/SyncUpdate.h"
#include "corelink/runtime/NativeStream.h"
#include "core/async/Clock.h"
#include "core/async/Future.h"
#include "services/chat/service/ChatServiceNotifiers.h"

#include <QtCore/QDateTime>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pellum::corelink {
class NativeCoreApi;
} // namespace pellum::corelink

namespace pellum::network {
class NetworkUtils;
} // namespace pellum::network

namespace pellum::chat {

class ChatRepository;

//! \brief The native core's sync stream kept up: started with the stored login, restarted
//! with backoff after a failure or a closed stream and when the connection comes back, and
//! the named listeners told what changed.
//!
//! An update only names rooms and events that the core has already written; listeners
//! re-read the database. Nothing restarts the sync while it is paused. The guards against
//! double starts are the fields themselves: a start begins only without a subscription.
class ChatSync : public QObject
{
    Q_OBJECT
public:
    using RoomsUpdated = std::function<void(const QStringList& roomIds)>;
    using IncomingMessage = std::function<void(const QString& roomId, const QString& eventId)>;

    struct Dependencies
    {
        std::function<ChatRepository&()> repository;
        std::function<corelink::NativeCoreApi&()> core;
        network::NetworkUtils* network = nullptr;
        analytics::AnalyticsTrack track;
        std::function<void(const std::string& name, const std::string& value)> registerSuperProperty;
        std::function<void()> flushChatUsage;
        //! The application's sign-out, started without waiting.
        std::function<void()> logout;
        std::function<bool()> firstRoomsReported;
        std::function<void()> setFirstRoomsReported;
        std::function<int()> bridgeAccountCount;
        //! Reloads the bridge accounts after a bridges update.
        std::function<Future<void>()> reloadBridges;

        // The neighbours a start and its updates reach.
        //! Sends left pending by an earlier run, re-sent at each start.
        std::function<void()> resumeOutstandingSends;
        //! An event of \a roomId was written (before the rooms-updated listeners hear of it).
        std::function<void(const QString& roomId, const QString& eventId)> eventWritten;
        //! The rooms of an update (member caches are forgotten before listeners re-read).
        std::function<void(const QStringList& roomIds)> roomsWritten;
        //! After the listeners heard of the rooms of an update.
        std::function<void()> roomsSynced;
        //! The encryption after a start: started, restarted for a late engine, or failed.
        std::function<void()> startEncryption;
        std::function<void()> restartEncryption;
        std::function<void(const QString& text, const std::string& reason)> failEncryption;
    };

    explicit ChatSync(Dependencies dependencies);
    ~ChatSync() override;

    ChatServiceStatus status() const { return m_status; }
    std::optional<QDateTime> connectedAt() const { return m_connectedAt; }
    //! How long the chats have been connected, on the monotonic clock (async::Clock);
    //! none before the first connection.
    std::optional<async::Clock::Duration> connectedFor() const;
    BoolNotifier& firstRoomsReceived() { return m_firstRoomsReceived; }
    bool isSyncing() const { return m_syncSubscription.has_value(); }
    bool isSyncPaused() const { return m_syncPaused; }
    int reconnectAttempts() const { return m_reconnectAttempts; }
    bool reconnectPending() const { return m_reconnectTimer.has_value(); }

    //! Stores \a callback under \a key (replacing the one there) and returns it.
    RoomsUpdated setRoomsUpdatedCallback(const std::string& key, RoomsUpdated callback);
    //! The removed callback, or none when \a key was not registered.
    std::optional<RoomsUpdated> disposeRoomsUpdatedCallback(const std::string& key);
    //! Under the key "message_notifier".
    IncomingMessage setIncomingMessageCallback(IncomingMessage callback);
    void disposeIncomingMessageCallback();
    //! Tells every rooms-updated listener about \a roomIds.
    void notifyRoomsUpdated(const QStringList& roomIds);

    //! The first start: the stream opened and the encryption started once the engine is up.
    Future<void> start();
    //! Start-up found the homeserver unreachable: the reconnects check the stored token.
    void startOffline();
    Future<void> pauseSync();
    Future<void> resumeSync();
    //! Flushes key backups (5 s at most) and stops the sync for sign-out. Never fails.
    Future<void> stopForLogout();
    //! Before a wipe: the reconnects, the connectivity listener and the stream end.
    void stopForWipe();
    //! After a wipe: disconnected.
    void endWipe();
    //! Counts a sync failure under \a reason, once per reason for the service's life.
    void trackSyncFailed(const std::string& reason);

signals:
    void statusChanged();

private:
    struct SyncStart;
    using Subscription = corelink::NativeStream<corelink::chat::SyncUpdate>::Subscription;

    Future<void> startSync();
    void onUpdate(std::shared_ptr<SyncStart> start, corelink::chat::SyncUpdate update);
    void onStreamError(std::shared_ptr<SyncStart> start, std::exception_ptr error);
    void onStreamClosed(std::shared_ptr<SyncStart> start);
    void markConnected();
    Future<void> recoverFromStoreMismatch(QString text, bool otherUser);
    void scheduleReconnect();
    Future<void> attemptReconnect();
    static std::chrono::milliseconds reconnectDelay(int attempt);
    void cancelReconnect();
    void subscribeConnectivity();
    void onConnectivity(bool connected);
    //! A started stopwatch (its start time) while the first rooms are awaited, else none.
    std::optional<async::Clock::Duration> firstRoomsClock();
    void forgetSubscription();
    void setStatus(ChatServiceStatus status);
    bool storeHasToken() const;

    Dependencies m_deps;

    std::optional<std::uint64_t> m_reconnectTimer;
    std::uint64_t m_nextTimerId = 0;
    int m_reconnectAttempts = 0;
    bool m_syncPaused = false;
    bool m_reauthTried = false;
    bool m_storeRecoveryTried = false;
    std::optional<QMetaObject::Connection> m_connectivitySubscription;
    ChatServiceStatus m_status = ChatServiceStatus::disconnected;
    std::optional<QDateTime> m_connectedAt;
    std::optional<async::Clock::Duration> m_connectedSince;
    std::optional<Subscription> m_syncSubscription;
    std::shared_ptr<SyncStart> m_currentStart;
    BoolNotifier m_firstRoomsReceived{false};
    std::vector<std::pair<std::string, IncomingMessage>> m_incomingMessageCallbacks;
    std::vector<std::pair<std::string, RoomsUpdated>> m_roomsUpdatedCallbacks;
    std::set<std::string> m_reportedSyncFailures;
};

} // namespace pellum::chat
