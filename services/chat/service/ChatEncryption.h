#pragma once

#include "core/async/Future.h"
#include "services/chat/service/ChatServiceNotifiers.h"
#include "services/chat/service/ChatVerificationRelay.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellum::corelink {
class NativeCoreApi;
} // namespace pellum::corelink

namespace pellum::corelink::crypto {
struct DeviceInfo;
} // namespace pellum::corelink::crypto

namespace pellum::chat {

class ChatRepository;
class Network;

//! \brief Encryption and device verification. The core holds every key; this decides when
//! to make, restore or look for the key vault, keeps the recovery key as a secret of the
//! chat store, and relays the core's verification events.
//!
//! The sync starts it after each good start (`startAfterSync`); the screens drive the
//! manual restore, the reset and the verification flows.
class ChatEncryption : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        std::function<ChatRepository&()> repository;
        std::function<corelink::NativeCoreApi&()> core;
        //! Whether a good sync start starts the encryption; without it the start ends at once.
        bool startsOnSync = false;
        //! Records whether this device counts as verified (the app's setting).
        std::function<void(bool verified)> setDeviceVerified;
        //! Counts a failed start under \a reason (once per reason).
        std::function<void(const std::string& reason)> trackFailure;
    };

    explicit ChatEncryption(Dependencies dependencies);
    ~ChatEncryption() override;

    E2eeInitializedNotifier& e2eeInitialized() { return m_e2eeInitialized; }
    Future<void> e2eeReady() const { return m_e2eeReady.future(); }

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
    Future<std::vector<corelink::crypto::DeviceInfo>> getDevicesForUser(QString userId);

    //! Before a network login: the encryption made ready for the network's bridge bot.
    Future<void> prepareForNetwork(Network& network);
    //! Waits for the encryption start, then has the core upload this device's keys and
    //! open a session with \a botUserId. Failures are logged, never passed on.
    Future<void> prepareForBridgeConnection(QString botUserId);

    // What the sync and the service's start tell it.
    //! After a good sync start: the encryption start, or its end at once when it is off.
    void startAfterSync();
    //! An engine that came up after its start had given up: the start runs once more.
    void restartAfterLateEngine();
    //! The start ends with \a text as its error, counted under \a reason.
    void fail(const QString& text, const std::string& reason);
    //! Rooms arrived: a key another device shared after a verification may be here now.
    void onRoomsSynced();
    //! Ready without a start (the chat is off, or nobody is signed in).
    void completeE2eeReady();
    //! Stops the encryption side for a wipe: no more events, no late writes of a key. A
    //! suspended encryption step checks `m_e2eeStopped` after each await.
    void stop();
    //! After a wipe: the error of the last start forgotten.
    void clearError();

private:
    Future<void> runE2eeStart();
    //! A vault made (in place of the old one with \a force), its key kept and flagged to confirm.
    Future<void> makeVault(bool force);
    Future<bool> hasLocalE2eeKeys();
    void endE2eeStart();
    void retryDecryptionDetached(std::string failureLine);
    void trackFailure(const std::string& reason);

    Dependencies m_deps;
    E2eeInitializedNotifier m_e2eeInitialized;
    Completer<void> m_e2eeReady;
    bool m_hasSecretStorage = false;
    bool m_localKeysReady = false;
    bool m_loadingRecoveryKey = false;
    bool m_e2eeStopped = false;
    Future<void> m_e2eeStart;
    ChatVerificationRelay m_verificationRelay;
};

} // namespace pellum::chat
