#pragma once

#include "bridge/chat/MediaContent.h"
#include "bridge/chat/SyncUpdate.h"
#include "bridge/crypto/CryptoRecords.h"
#include "bridge/runtime/NativeStream.h"
#include "core/async/Clock.h"
#include "core/async/Future.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/chat/service/ChatDraft.h"
#include "services/chat/service/ChatSendPorts.h"
#include "services/chat/service/ChatServiceNotifiers.h"
#include "services/chat/service/ChatVerificationRelay.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pellum::bridge {
class NativeCoreApi;
} // namespace pellum::bridge

namespace pellum::network {
class NetworkUtils;
} // namespace pellum::network

namespace pellum::async {
template<typename T>
class SequentialLock;
} // namespace pellum::async

namespace pellum::files {
class AppFile;
struct RecordedVoiceNote;
} // namespace pellum::files

namespace pellum::chat {

class Bridges;
class ChatContacts;
class ChatImports;
class ChatLinkPreview;
class ChatRepository;
class ChatRoom;
class Network;
class ChatRoomMember;
struct FileTypeConfig;
struct MentionInput;
struct MemberPage;
struct MessageSearchHit;
struct PhraseHit;
struct RoomFileCounts;
struct RoomSearchHit;
struct SeenByPreview;
struct TimelineOptions;
struct TimelinePage;

//! \brief The one way into the chat engine: homeserver sign-in, the native core's sync
//! stream kept up with reconnects, and the named listeners told what changed.
//!
//! An update only names rooms and events that the core has already written; listeners
//! re-read the database. Nothing restarts the sync while it is paused. The guards against
//! double starts are the fields themselves: a start begins only without a subscription.
class ChatService : public QObject, public lifecycle::Wipe, public lifecycle::Reset
{
    Q_OBJECT
public:
    using RoomsUpdated = std::function<void(const QStringList& roomIds)>;
    using IncomingMessage = std::function<void(const QString& roomId, const QString& eventId)>;

    //! What the service needs of its neighbours. Unset ports do nothing.
    struct Dependencies
    {
        std::function<ChatRepository&()> repository;
        std::function<bridge::NativeCoreApi&()> core;
        network::NetworkUtils* network = nullptr;
        std::function<Future<bool>()> isIntegratedChatEnabled;
        std::function<void(const std::string& event, const std::map<std::string, std::string>& properties)> track;
        std::function<void(const std::string& name, const std::string& value)> registerSuperProperty;
        std::function<void()> flushChatUsage;
        //! The application's sign-out, started without waiting.
        std::function<void()> logout;
        std::function<bool()> firstRoomsReported;
        std::function<void()> setFirstRoomsReported;
        std::function<int()> bridgeAccountCount;
        std::function<void(std::exception_ptr)> reportError;
        //! The encryption set-up after a good start. Unset: the start ends at once.
        std::function<Future<void>()> initializeE2ee;
        //! Sends left pending by an earlier run, re-sent at each start.
        std::function<void()> resumeOutstandingSends;
        //! Reloads the bridge accounts after a bridges update.
        std::function<Future<void>()> reloadBridges;
        //! Records whether this device counts as verified (the app's setting).
        std::function<void(bool verified)> setDeviceVerified;
    };

    static ChatService& instance();
    static void setDefaultDependencies(Dependencies dependencies);

    explicit ChatService(Dependencies dependencies);
    ~ChatService() override;

    ChatServiceStatus status() const { return m_status; }
    std::optional<QDateTime> connectedAt() const { return m_connectedAt; }
    E2eeInitializedNotifier& e2eeInitialized() { return m_e2eeInitialized; }
    Future<void> e2eeReady() const { return m_e2eeReady.future(); }
    BoolNotifier& firstRoomsReceived() { return m_firstRoomsReceived; }
    BoolNotifier& chatVisible() { return m_chatVisible; }
    bool isSyncing() const { return m_syncSubscription.has_value(); }
    bool isSyncPaused() const { return m_syncPaused; }
    int reconnectAttempts() const { return m_reconnectAttempts; }
    bool reconnectPending() const { return m_reconnectTimer.has_value(); }

    std::optional<QString> userId() const;
    std::optional<QString> deviceId() const;
    bool isAuthenticated() const;

    std::optional<QString> activeRoomId;
    std::function<void(const QString& eventId)> onActiveRoomEvent;

    //! Stores \a callback under \a key (replacing the one there) and returns it.
    RoomsUpdated setRoomsUpdatedCallback(const std::string& key, RoomsUpdated callback);
    //! The removed callback, or none when \a key was not registered.
    std::optional<RoomsUpdated> disposeRoomsUpdatedCallback(const std::string& key);
    //! Under the key "message_notifier".
    IncomingMessage setIncomingMessageCallback(IncomingMessage callback);
    void disposeIncomingMessageCallback();

    Future<void> pauseSync();
    Future<void> resumeSync();
    //! Flushes key backups (5 s at most) and stops the sync for sign-out. Never fails.
    Future<void> stopForLogout();

    //! Drops the process-wide instance.
    void reset() override;

    // Reads of the local chat store (ChatServiceReads.cpp). Each forwards to one query of
    // the data-access objects and adds what the query alone does not do; database errors
    // reach the caller unchanged.
    Q_PROPERTY(bool chatVisible READ isChatVisible WRITE setChatVisible NOTIFY chatVisibleChanged)
    Q_PROPERTY(QString activeRoomId READ activeRoomIdText NOTIFY activeRoomIdChanged)

    Future<TimelinePage> fetchTimeline(QString roomId, int limit, TimelineOptions options);
    Future<std::vector<ChatEvent>> fetchRange(QString roomId, QDateTime from, QDateTime to);
    //! The messages around each of \a eventIds (four each side), overlapping windows merged,
    //! in time order; empty windows left out.
    Future<std::vector<std::vector<ChatEvent>>> fetchAround(QString roomId, QSet<QString> eventIds);
    Future<std::optional<ChatEvent>> fetchEventById(QString roomId, QString eventId);
    Future<std::optional<ChatRoom>> fetchRoom(QString roomId);
    Future<std::map<QString, ChatRoom>> fetchRoomsByIds(QSet<QString> roomIds);
    Future<std::vector<QString>> fetchVisibleRoomIds(std::optional<bool> direct = std::nullopt, bool pinnedFirst = true);
    Future<std::int64_t> fetchTotalUnreadCount();
    Future<QHash<QString, std::int64_t>> fetchMessageCounts(QSet<QString> roomIds,
                                                            std::optional<QDateTime> from = std::nullopt);
    Future<QHash<QString, RoomFileCounts>> fetchFileCounts(QSet<QString> roomIds);
    Future<QHash<QString, std::int64_t>> fetchOwnMessageCounts(QSet<QString> roomIds);
    Future<QHash<QString, QDateTime>> fetchCatchUpStarts(QSet<QString> roomIds, int n);
    Future<std::vector<PhraseHit>> fetchMessagesHolding(QString phrase, QString excludedRoomId);
    //! Typed text is data: it reaches the store only as bound FTS phrases.
    Future<std::vector<MessageSearchHit>> searchMessages(QString query, int limit);
    //! The best hit of each visible room, best first.
    Future<std::vector<RoomSearchHit>> searchRooms(QString query);
    //! The visible rooms matching \a query in the visible-room order (not by rank).
    Future<std::vector<QString>> searchRoomIds(QString query, bool pinnedFirst = true);
    Future<QHash<QString, std::shared_ptr<const ChatRoomMember>>> fetchMembers(QString roomId, QSet<QString> userIds);
    Future<MemberPage> searchMembers(QString query, QString roomId, int offset = 0);
    Future<SeenByPreview> getSeenByPreview(QString roomId, QDateTime since);
    Future<MemberPage> getSeenByPage(QString roomId, int offset);

    //! Tells the core how far the user read \a room; public only where the room's spec
    //! shares read receipts.
    Future<void> setReadMarker(const ChatRoom& room, QString eventId);
    //! Tells the core without waiting; the core's answer is only logged.
    void setActiveChatRoom(std::optional<QString> roomId);
    //! The chat screen is shown, the application is in front and \a roomId is open.
    bool isViewingRoom(const QString& roomId) const;
    bool isChatVisible() const { return m_chatVisible.value(); }
    void setChatVisible(bool visible) { m_chatVisible.setValue(visible); }
    QString activeRoomIdText() const { return activeRoomId.value_or(QString()); }

    //! The room's kept draft, else an empty one (which is not kept).
    ChatDraft readDraft(const QString& roomId) const;
    //! Keeps \a draft when it is worth keeping, else forgets the room's draft.
    void writeDraft(const QString& roomId, ChatDraft draft);
    // Encryption and device verification (ChatServiceE2ee.cpp). The core holds every key;
    // the service decides when to make, restore or look for the key vault.

    //! The encryption start after each good sync start. Never fails: a failure ends in
    //! `e2eeInitialized().error()`. A start begun while one runs waits for that one, so two
    //! starts never both make a vault.
    Future<void> initializeE2EE();
    //! Takes over the key-backup key when the core already holds it. A run while another
    //! runs returns at once. \a waitIfMissing asks 60 more times, 500 ms apart.
    Future<void> loadLocalRecoveryKeyFromStorage(bool waitIfMissing = false);
    //! The stored key in display form; none when none or an empty one is stored.
    std::optional<QString> recoveryKey() const;
    //! Stores the display form of \a key (a secret of the secret store).
    void setRecoveryKey(const QString& key);
    bool recoveryKeyNeedsConfirmation() const;
    void setRecoveryKeyNeedsConfirmation(bool value);
    //! Twelve groups of four when \a key holds exactly 48 letters and digits, else \a key.
    static QString formatRecoveryKey(const QString& key);
    Future<QString> generateE2eeRecoveryVault(bool force = false);
    Future<bool> checkHomeserverHasSecretStorage();
    Future<void> restoreE2eeVaultWithRecoveryKey(QString key);
    //! The core's answer for this device; false without a Matrix user or on any error.
    Future<bool> isDeviceVerified();
    //! Restores with a typed key: "Key cannot be empty", or the core's error with nothing stored.
    Future<void> restoreEncryptionWithRecoveryKey(QString typedKey);
    //! A new vault in place of the old; fails with "CROSS_SIGNING_RESET_UNSUPPORTED" when
    //! the account cannot reset cross-signing. A failure stores nothing.
    Future<void> resetEncryptionAndGenerateNewVault();
    bool localKeysReady() const { return m_localKeysReady; }
    bool hasSecretStorage() const { return m_hasSecretStorage; }
    bool isLoadingRecoveryKey() const { return m_loadingRecoveryKey; }

    //! Opens the core's verification stream unless it is open (screens call it on opening).
    void ensureVerificationStream();
    //! The re-broadcast verification events, the core's stream opened first.
    ChatVerificationRelay& verificationEvents();
    //! The new flow's id. These calls pass the core's errors on unchanged.
    Future<QString> startDeviceVerification(QString userId, QString deviceId);
    Future<void> acceptIncomingDeviceVerification(QString userId, QString flowId);
    Future<QStringList> fetchDeviceVerificationEmojis(QString userId, QString flowId);
    Future<void> confirmDeviceVerificationEmojiMatch(QString userId, QString flowId);
    Future<void> cancelDeviceVerification(QString userId, QString flowId);
    Future<std::vector<bridge::crypto::DeviceInfo>> getDevicesForUser(QString userId);

signals:
    void statusChanged();
    void chatVisibleChanged();
    void activeRoomIdChanged();

protected:
    Future<void> onInitialize() override;
    Future<void> onInitializeError(std::exception_ptr error) override;
    Future<void> onWipe() override;

private:
    struct SyncStart;
    using Subscription = bridge::NativeStream<bridge::chat::SyncUpdate>::Subscription;

    Future<void> startSync();
    void onUpdate(std::shared_ptr<SyncStart> start, bridge::chat::SyncUpdate update);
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
    void trackSyncFailed(const std::string& reason);
    void startEncryption();
    void failE2ee(const QString& text, const std::string& reason);
    void endE2eeStart();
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
    E2eeInitializedNotifier m_e2eeInitialized;
    Completer<void> m_e2eeReady;
    ChatServiceStatus m_status = ChatServiceStatus::disconnected;
    std::optional<QDateTime> m_connectedAt;
    std::optional<Subscription> m_syncSubscription;
    std::shared_ptr<SyncStart> m_currentStart;
    BoolNotifier m_firstRoomsReceived{false};
    BoolNotifier m_chatVisible{true};
    std::vector<std::pair<std::string, IncomingMessage>> m_incomingMessageCallbacks;
    std::vector<std::pair<std::string, RoomsUpdated>> m_roomsUpdatedCallbacks;
    std::set<std::string> m_reportedSyncFailures;

    Future<std::vector<ChatEvent>> populateEventRelations(QString roomId, std::vector<ChatEvent> events);
    Future<std::vector<ChatEvent>> eventsByIdsSliced(QString roomId, std::vector<QString> ids);
    std::map<QString, ChatDraft> m_drafts;
    // Encryption (ChatServiceE2ee.cpp).
    Future<void> runE2eeStart();
    //! A vault made (in place of the old one with \a force), its key kept and flagged to confirm.
    Future<void> makeVault(bool force);
    Future<bool> hasLocalE2eeKeys();
    void completeE2eeReady();
    void retryDecryptionDetached(std::string failureLine);
    //! Stops the encryption side for a wipe: no more events, no late writes of a key. A
    //! suspended encryption step checks `m_e2eeStopped` after each await.
    void stopE2ee();

    bool m_hasSecretStorage = false;
    bool m_localKeysReady = false;
    bool m_loadingRecoveryKey = false;
    bool m_e2eeStopped = false;
    Future<void> m_e2eeStart;
    ChatVerificationRelay m_verificationRelay;

    // Bridge accounts seen from the service (ChatServiceBridges.cpp).
public:
    //! The repository's bridge accounts; StateError before its local start.
    Bridges& bridges();
    QUrl homeserverUri();
    //! The contact book refreshed once an account is connected, and listened to.
    void setContacts(std::shared_ptr<ChatContacts> contacts);
    //! The history-import tracker started with the service and stopped by its wipe; one
    //! handed over after the service started is started at once.
    void setImports(ChatImports* imports);
    //! Before a network login: the encryption made ready for the network's bridge bot.
    Future<void> prepareForNetwork(Network& network);
    //! Waits for the encryption start, then has the core upload this device's keys and
    //! open a session with \a botUserId. Failures are logged, never passed on.
    Future<void> prepareForBridgeConnection(QString botUserId);
    bool isWatchingConnecting() const { return m_connectingWatchTimer.has_value(); }

private:
    //! At initialisation: listens to the bridges and the contact book, starts the imports.
    void startBridgeSide();
    //! At wipe: the watch ends, the listeners go and the imports stop.
    void stopBridgeSide();
    void onBridgesChanged();
    void watchConnecting();
    void onContactsUpdated();

    std::shared_ptr<ChatContacts> m_contacts;
    ChatImports* m_imports = nullptr;
    bool m_bridgeSideStarted = false;
    std::optional<std::uint64_t> m_connectingWatchTimer;
    int m_connectingWatchTicks = 0;

    // Sending (ChatServiceSends.cpp, ChatServiceMedia.cpp). Every message of a room goes to
    // the core's sendMessage on the room's own queue, in the order of the calls; a re-send
    // keeps its transaction id, so the core never makes a second message of it.
public:
    //! The transaction id and the fraction of the bytes sent; 1.0 once more at the end.
    using UploadProgress = std::function<void(const QString& transactionId, double fraction)>;
    struct SendTextOptions
    {
        std::vector<MentionInput> mentions;
        std::optional<QString> replyToEventId;
        std::shared_ptr<const ChatLinkPreview> linkPreview;
        std::optional<QString> editOriginalEventId;
    };

    void setSendPorts(ChatSendPorts ports);
    //! Completes when the core has taken the message.
    Future<void> sendText(ChatRoom room, QString text, SendTextOptions options);
    //! Toggles the user's reaction \a key on \a event (the room's limit applied).
    Future<void> sendReaction(ChatRoom room, QString key, ChatEvent event);
    //! A copy of \a event's content into \a target; media is not uploaded again.
    Future<void> forwardEvent(ChatRoom target, ChatEvent event);
    //! Writes the columns in which \a changed differs from \a original to its row; false
    //! when the row is gone.
    Future<bool> updateEvent(ChatEvent original, ChatEvent changed);
    //! Re-sends a failed or pending message under its transaction id; others are left.
    Future<void> retrySendMessage(ChatEvent event, bool automatic = false, UploadProgress onUpload = {});
    //! Re-sends the echoes left pending or failed, room by room; never fails.
    void resumeOutstandingSends();

    Future<void> sendAttachment(ChatRoom room, QString caption, std::shared_ptr<files::AppFile> file,
                                UploadProgress onUpload = {}, std::optional<QString> replyToEventId = std::nullopt);
    Future<void> sendVoiceNote(ChatRoom room, files::RecordedVoiceNote note, UploadProgress onUpload = {},
                               std::optional<QString> replyToEventId = std::nullopt);
    //! Uploads \a bytes as they are (no progress, no encryption); the content URI or none.
    Future<std::optional<QString>> uploadImage(QByteArray bytes, QString mimeType);
    bool supportsCaption(const ChatRoom& room, const files::AppFile& file) const;
    //! The room's rule for the file's kind; null when the room has none.
    std::shared_ptr<const FileTypeConfig> fileConfigFor(const ChatRoom& room, const files::AppFile& file) const;
    //! Fails with the message the user is shown when the file may not be sent.
    static void validateFile(const FileTypeConfig* rule, const QString& mimeType, std::int64_t size);
    //! \a file, or a re-encoded copy in the temporary folder that the room accepts.
    Future<std::shared_ptr<files::AppFile>> transcodeForRoom(ChatRoom room, std::shared_ptr<files::AppFile> file);

private:
    struct WatchedSend
    {
        QString roomId;
        async::Clock::Duration startedAt{};
        QString kind;
        std::optional<QString> retry;
        bool reachedServer = false;
        std::optional<QString> eventId;
    };
    struct SendArgs;
    struct SendSlot;
    struct MediaSend;
    struct UploadResult;

    QString requireUserId() const;
    async::SequentialLock<void>& queueFor(const QString& roomId);
    Future<QString> sendMessage(QString body, QString kind, QString roomId, std::shared_ptr<SendArgs> args);
    Future<void> watchSend(QString transactionId, QString roomId, async::Clock::Duration startedAt, QString kind);
    void recordSendProgress(const QString& transactionId, const ChatEvent& row);
    bool mayMoveWatchedSend(const QString& roomId, const QString& eventId) const;
    Future<void> checkWatchedSend(QString roomId, QString eventId);
    Future<void> markLocalSendFailed(QString roomId, QString transactionId, QString error);
    void notifyActiveRoomEventsUpdated(const QString& roomId, const QString& eventId);
    void reportSendFailed(const QString& stage, const std::optional<WatchedSend>& watched, const std::exception_ptr& error);
    Future<void> resend(ChatEvent event);
    Future<void> resumeRoom(std::vector<ChatEvent> events);
    //! Takes the room's place in its queue now for an attachment whose media comes later.
    std::shared_ptr<SendSlot> reserveSend(const QString& roomId);
    Future<void> sendMedia(std::shared_ptr<MediaSend> send);
    Future<bridge::chat::MediaContent> upload(QString localPath, QJsonObject info, QString mimeType,
                                              UploadProgress onUpload, QString roomId, QString transactionId,
                                              std::optional<QByteArray> bytes = std::nullopt);
    Future<std::shared_ptr<files::AppFile>> transcode(std::shared_ptr<files::AppFile> file, bool toVideo);
    Future<void> resumeOutstanding();
    //! The ports with the program's own in every unset place.
    const ChatSendPorts& sendPorts();

    ChatSendPorts m_sendPorts;
    bool m_sendPortsResolved = false;
    //! Attachments whose upload or hand-over runs now: a sync start leaves them alone.
    std::set<QString> m_sendsInFlight;
    std::map<QString, std::unique_ptr<async::SequentialLock<void>>> m_sendQueues;
    std::map<QString, WatchedSend> m_watchedSends;
};

} // namespace pellum::chat
