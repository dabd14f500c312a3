#pragma once

#include "core/async/Clock.h"
#include "core/async/Future.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/chat/models/ChatModelContext.h"
#include "services/chat/service/ChatDraft.h"
#include "services/chat/service/ChatSendOptions.h"
#include "services/chat/service/ChatServiceNotifiers.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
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
#include <string>
#include <vector>

namespace pellum::corelink {
class NativeCoreApi;
} // namespace pellum::corelink

namespace pellum::corelink::crypto {
struct DeviceInfo;
} // namespace pellum::corelink::crypto

namespace pellum::network {
class NetworkUtils;
} // namespace pellum::network

namespace pellum::files {
class AppFile;
struct RecordedVoiceNote;
} // namespace pellum::files

namespace pellum::chat {

class Bridges;
class ChatContacts;
class ChatEncryption;
class ChatEvent;
class ChatImports;
class ChatQueries;
class ChatRepository;
class ChatRoom;
class ChatRoomMember;
class ChatSender;
class ChatSync;
class ChatVerificationRelay;
class ChatViewState;
class Network;
struct ChatSendPorts;
struct FileTypeConfig;
struct MemberPage;
struct MessageSearchHit;
struct PhraseHit;
struct RoomFileCounts;
struct RoomSearchHit;
struct SeenByPreview;
struct TimelineOptions;
struct TimelinePage;

//! \brief The chat engine as the program starts and wipes it: one object that builds the
//! chat's services, each of one concern, wires them to each other and runs their start and
//! wipe in order.
//!
//! - `sync()`: the native core's sync stream kept up with reconnects, and the named
//!   listeners told what changed;
//! - `sender()`: sending and media;
//! - `encryption()`: the key vault, the recovery key and device verification;
//! - `view()`: the drafts and what the user has open;
//! - `queries()`: the reads of the local chat store.
//!
//! It also keeps the bridge accounts' side (contacts refreshed, a watch while an account
//! connects, the history imports). New callers take the service of the concern they use;
//! the forwarding members below keep the older callers working while they move.
class ChatService : public QObject, public lifecycle::Wipe, public lifecycle::Reset
{
    Q_OBJECT
    // Made first, since the two public fields of the view state below refer into it.
    std::unique_ptr<ChatViewState> m_view;

public:
    using RoomsUpdated = std::function<void(const QStringList& roomIds)>;
    using IncomingMessage = std::function<void(const QString& roomId, const QString& eventId)>;
    using UploadProgress = ChatUploadProgress;
    using SendTextOptions = ChatSendTextOptions;

    //! What the service needs of its neighbours. `repository` and `core` are required;
    //! the other ports do nothing when unset.
    struct Dependencies
    {
        std::function<ChatRepository&()> repository;
        std::function<corelink::NativeCoreApi&()> core;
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
        //! Whether a good sync start also starts the encryption; off, the start ends at once.
        bool startsEncryption = false;
        //! Sends left pending by an earlier run, re-sent at each start. Unset: the sender's own.
        std::function<void()> resumeOutstandingSends;
        //! Reloads the bridge accounts after a bridges update.
        std::function<Future<void>()> reloadBridges;
        //! Records whether this device counts as verified (the app's setting).
        std::function<void(bool verified)> setDeviceVerified;
        //! The holder's retirement of this instance, which `reset` calls; unset, the reset
        //! keeps the instance.
        std::function<void(const ChatService*)> retire;
    };

    //! ArgumentError when a required port is unset.
    explicit ChatService(Dependencies dependencies);
    ~ChatService() override;

    //! The chat's services, each of one concern; they live as long as this object.
    ChatSync& sync() { return *m_sync; }
    ChatSender& sender() { return *m_sender; }
    ChatEncryption& encryption() { return *m_encryption; }
    ChatViewState& view() { return *m_view; }
    ChatQueries& queries() { return *m_queries; }

    std::optional<QString> userId() const;
    std::optional<QString> deviceId() const;
    bool isAuthenticated() const;
    //! What the chat values built for this session read of it: from the start on, who is
    //! signed in; before the start, and once this service is gone, the empty context. A
    //! holder keeps the context it got, so a value outliving the service stays safe.
    std::shared_ptr<const ChatModelContext> modelContext() const { return m_modelContext; }

    //! Retires this instance from its holder.
    void reset() override;

    // The bridge accounts seen from the service (ChatServiceBridges.cpp).
    //! The repository's bridge accounts; StateError before its local start.
    Bridges& bridges();
    QUrl homeserverUri();
    //! The contact book refreshed once an account is connected, and listened to.
    void setContacts(std::shared_ptr<ChatContacts> contacts);
    //! The history-import tracker started with the service and stopped by its wipe; one
    //! handed over after the service started is started at once.
    void setImports(ChatImports* imports);
    bool isWatchingConnecting() const { return m_connectingWatchTimer.has_value(); }

    // Forwarded to sync().
    ChatServiceStatus status() const;
    std::optional<QDateTime> connectedAt() const;
    std::optional<async::Clock::Duration> connectedFor() const;
    BoolNotifier& firstRoomsReceived();
    bool isSyncing() const;
    bool isSyncPaused() const;
    int reconnectAttempts() const;
    bool reconnectPending() const;
    RoomsUpdated setRoomsUpdatedCallback(const std::string& key, RoomsUpdated callback);
    std::optional<RoomsUpdated> disposeRoomsUpdatedCallback(const std::string& key);
    IncomingMessage setIncomingMessageCallback(IncomingMessage callback);
    void disposeIncomingMessageCallback();
    Future<void> pauseSync();
    Future<void> resumeSync();
    Future<void> stopForLogout();

    // Forwarded to view(). The two fields are the view state's own.
    Q_PROPERTY(bool chatVisible READ isChatVisible WRITE setChatVisible NOTIFY chatVisibleChanged)
    Q_PROPERTY(QString activeRoomId READ activeRoomIdText NOTIFY activeRoomIdChanged)
    std::optional<QString>& activeRoomId;
    std::function<void(const QString& eventId)>& onActiveRoomEvent;
    BoolNotifier& chatVisible();
    Future<void> setReadMarker(const ChatRoom& room, QString eventId);
    void setActiveChatRoom(std::optional<QString> roomId);
    bool isViewingRoom(const QString& roomId) const;
    bool isChatVisible() const;
    void setChatVisible(bool visible);
    QString activeRoomIdText() const { return activeRoomId.value_or(QString()); }
    ChatDraft readDraft(const QString& roomId) const;
    void writeDraft(const QString& roomId, ChatDraft draft);

    // Forwarded to queries().
    Future<TimelinePage> fetchTimeline(QString roomId, int limit, TimelineOptions options);
    Future<std::vector<ChatEvent>> fetchRange(QString roomId, QDateTime from, QDateTime to);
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
    Future<std::vector<MessageSearchHit>> searchMessages(QString query, int limit);
    Future<std::vector<RoomSearchHit>> searchRooms(QString query);
    Future<std::vector<QString>> searchRoomIds(QString query, bool pinnedFirst = true);
    Future<QHash<QString, std::shared_ptr<const ChatRoomMember>>> fetchMembers(QString roomId, QSet<QString> userIds);
    Future<MemberPage> searchMembers(QString query, QString roomId, int offset = 0);
    Future<SeenByPreview> getSeenByPreview(QString roomId, QDateTime since);
    Future<MemberPage> getSeenByPage(QString roomId, int offset);

    // Forwarded to encryption().
    E2eeInitializedNotifier& e2eeInitialized();
    Future<void> e2eeReady() const;
    Future<void> initializeE2EE();
    Future<void> loadLocalRecoveryKeyFromStorage(bool waitIfMissing = false);
    std::optional<QString> recoveryKey() const;
    void setRecoveryKey(const QString& key);
    bool recoveryKeyNeedsConfirmation() const;
    void setRecoveryKeyNeedsConfirmation(bool value);
    static QString formatRecoveryKey(const QString& key);
    Future<QString> generateE2eeRecoveryVault(bool force = false);
    Future<bool> checkHomeserverHasSecretStorage();
    Future<void> restoreE2eeVaultWithRecoveryKey(QString key);
    Future<bool> isDeviceVerified();
    Future<void> restoreEncryptionWithRecoveryKey(QString typedKey);
    Future<void> resetEncryptionAndGenerateNewVault();
    bool localKeysReady() const;
    bool hasSecretStorage() const;
    bool isLoadingRecoveryKey() const;
    void ensureVerificationStream();
    ChatVerificationRelay& verificationEvents();
    Future<QString> startDeviceVerification(QString userId, QString deviceId);
    Future<void> acceptIncomingDeviceVerification(QString userId, QString flowId);
    Future<QStringList> fetchDeviceVerificationEmojis(QString userId, QString flowId);
    Future<void> confirmDeviceVerificationEmojiMatch(QString userId, QString flowId);
    Future<void> cancelDeviceVerification(QString userId, QString flowId);
    Future<std::vector<corelink::crypto::DeviceInfo>> getDevicesForUser(QString userId);
    Future<void> prepareForNetwork(Network& network);
    Future<void> prepareForBridgeConnection(QString botUserId);

    // Forwarded to sender().
    void setSendPorts(ChatSendPorts ports);
    Future<void> sendText(ChatRoom room, QString text, SendTextOptions options);
    Future<void> sendReaction(ChatRoom room, QString key, ChatEvent event);
    Future<void> forwardEvent(ChatRoom target, ChatEvent event);
    Future<bool> updateEvent(ChatEvent original, ChatEvent changed);
    Future<void> retrySendMessage(ChatEvent event, bool automatic = false, UploadProgress onUpload = {});
    void resumeOutstandingSends();
    Future<void> sendAttachment(ChatRoom room, QString caption, std::shared_ptr<files::AppFile> file,
                                UploadProgress onUpload = {}, std::optional<QString> replyToEventId = std::nullopt);
    Future<void> sendVoiceNote(ChatRoom room, files::RecordedVoiceNote note, UploadProgress onUpload = {},
                               std::optional<QString> replyToEventId = std::nullopt);
    Future<std::optional<QString>> uploadImage(QByteArray bytes, QString mimeType);
    bool supportsCaption(const ChatRoom& room, const files::AppFile& file) const;
    std::shared_ptr<const FileTypeConfig> fileConfigFor(const ChatRoom& room, const files::AppFile& file) const;
    static void validateFile(const FileTypeConfig* rule, const QString& mimeType, std::int64_t size);
    Future<std::shared_ptr<files::AppFile>> transcodeForRoom(ChatRoom room, std::shared_ptr<files::AppFile> file);

signals:
    void statusChanged();
    void chatVisibleChanged();
    void activeRoomIdChanged();

protected:
    Future<void> onInitialize() override;
    Future<void> onInitializeError(std::exception_ptr error) override;
    Future<void> onWipe() override;

private:
    //! At initialisation: listens to the bridges and the contact book, starts the imports.
    void startBridgeSide();
    //! At wipe: the watch ends, the listeners go and the imports stop.
    void stopBridgeSide();
    void onBridgesChanged();
    void watchConnecting();
    void onContactsUpdated();

    Dependencies m_deps;
    std::unique_ptr<ChatQueries> m_queries;
    std::unique_ptr<ChatEncryption> m_encryption;
    std::unique_ptr<ChatSender> m_sender;
    std::unique_ptr<ChatSync> m_sync;
    std::shared_ptr<const ChatModelContext> m_modelContext = std::make_shared<const ChatModelContext>();

    std::shared_ptr<ChatContacts> m_contacts;
    ChatImports* m_imports = nullptr;
    bool m_bridgeSideStarted = false;
    std::uint64_t m_nextTimerId = 0;
    std::optional<std::uint64_t> m_connectingWatchTimer;
    int m_connectingWatchTicks = 0;
};

} // namespace pellum::chat
