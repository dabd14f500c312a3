#pragma once

#include "services/analytics/models/AnalyticsTrack.h"
#include "core/async/Future.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::corelink::crypto {
struct DeviceInfo;
} // namespace pellum::corelink::crypto

namespace pellum::chat {

class AppLifecycle;
class ChatEncryption;
class ChatService;
class ChatVerificationRelay;
class E2eeInitializedNotifier;

//! \brief The encryption operations of the chat service that the encryption screens use.
//! The program runs them on the chat service; tests give a fake.
class ChatEncryptionBackend
{
public:
    using Devices = std::vector<corelink::crypto::DeviceInfo>;

    virtual ~ChatEncryptionBackend() = default;

    //! Makes sure the chat service is initialised.
    virtual Future<void> initialize() = 0;
    virtual E2eeInitializedNotifier& e2eeInitialized() = 0;
    virtual std::optional<QString> recoveryKey() const = 0;
    virtual bool recoveryKeyNeedsConfirmation() const = 0;
    virtual void setRecoveryKeyNeedsConfirmation(bool value) = 0;
    virtual bool localKeysReady() const = 0;
    virtual Future<void> loadLocalRecoveryKeyFromStorage(bool waitIfMissing) = 0;
    //! The core's answer for this device.
    virtual Future<bool> isDeviceVerified() = 0;
    virtual Future<void> restoreEncryptionWithRecoveryKey(QString typedKey) = 0;
    virtual Future<void> resetEncryptionAndGenerateNewVault() = 0;
    virtual std::optional<QString> userId() const = 0;
    //! This device's id, as the chat settings keep it.
    virtual std::optional<QString> deviceId() const = 0;
    virtual Future<Devices> getDevicesForUser(QString userId) = 0;
    virtual Future<QString> startDeviceVerification(QString userId, QString deviceId) = 0;
    virtual Future<void> acceptIncomingDeviceVerification(QString userId, QString flowId) = 0;
    virtual Future<QStringList> fetchDeviceVerificationEmojis(QString userId, QString flowId) = 0;
    virtual Future<void> confirmDeviceVerificationEmojiMatch(QString userId, QString flowId) = 0;
    virtual Future<void> cancelDeviceVerification(QString userId, QString flowId) = 0;
    //! The re-broadcast verification events, the core's stream opened first.
    virtual ChatVerificationRelay& verificationEvents() = 0;
    //! Records whether this device counts as verified (the app's setting).
    virtual void setDeviceVerified(bool verified) = 0;
};

//! \brief The backend over a chat service: the program's instance, asked afresh for each
//! call, since a sign-out drops it.
class ChatServiceEncryptionBackend : public ChatEncryptionBackend
{
public:
    //! \a setDeviceVerified is the app's setting.
    ChatServiceEncryptionBackend(std::function<ChatService&()> service, std::function<void(bool)> setDeviceVerified);

    Future<void> initialize() override;
    E2eeInitializedNotifier& e2eeInitialized() override;
    std::optional<QString> recoveryKey() const override;
    bool recoveryKeyNeedsConfirmation() const override;
    void setRecoveryKeyNeedsConfirmation(bool value) override;
    bool localKeysReady() const override;
    Future<void> loadLocalRecoveryKeyFromStorage(bool waitIfMissing) override;
    Future<bool> isDeviceVerified() override;
    Future<void> restoreEncryptionWithRecoveryKey(QString typedKey) override;
    Future<void> resetEncryptionAndGenerateNewVault() override;
    std::optional<QString> userId() const override;
    std::optional<QString> deviceId() const override;
    Future<Devices> getDevicesForUser(QString userId) override;
    Future<QString> startDeviceVerification(QString userId, QString deviceId) override;
    Future<void> acceptIncomingDeviceVerification(QString userId, QString flowId) override;
    Future<QStringList> fetchDeviceVerificationEmojis(QString userId, QString flowId) override;
    Future<void> confirmDeviceVerificationEmojiMatch(QString userId, QString flowId) override;
    Future<void> cancelDeviceVerification(QString userId, QString flowId) override;
    ChatVerificationRelay& verificationEvents() override;
    void setDeviceVerified(bool verified) override;

private:
    ChatService& service() const { return m_service(); }
    //! The encryption side of the service, which all but the start and the ids go to.
    ChatEncryption& encryption() const;

    std::function<ChatService&()> m_service;
    std::function<void(bool)> m_setDeviceVerified;
};

//! \brief The system clipboard's plain text.
class ClipboardPort
{
public:
    virtual ~ClipboardPort() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
    //! Puts a secret on the clipboard, marked so that desktops which honour such a hint
    //! keep it out of their clipboard history. By default a plain `setText`.
    virtual void setSecretText(const QString& text) { setText(text); }
};

//! \brief The platform's save-file dialog: a suggested name and the bytes in, the chosen
//! path out, none when the user cancelled. It writes the bytes to the chosen path.
class SaveFileDialogPort
{
public:
    virtual ~SaveFileDialogPort() = default;
    virtual Future<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes) = 0;
};

//! \brief What the encryption screens run on, installed once by the program.
struct ChatEncryptionPorts
{
    using Properties = analytics::AnalyticsProperties;

    std::shared_ptr<ChatEncryptionBackend> backend;
    std::shared_ptr<ClipboardPort> clipboard;
    std::shared_ptr<SaveFileDialogPort> saveDialog;
    std::function<AppLifecycle*()> lifecycle;
    analytics::AnalyticsTrack track;
    //! Registers an analytics super property; the analytics side sends only changed values.
    std::function<void(const std::string& name, const std::string& value)> registerProperty;
};

} // namespace pellum::chat

namespace pellum::chat {

//! The emojis of a verification flow, asked up to three times: an empty answer is asked
//! again at once, a failed one after 300 ms. Empty when no attempt gave any.
Future<QStringList> fetchVerificationEmojis(std::shared_ptr<ChatEncryptionBackend> backend, QString userId,
                                            QString flowId);

} // namespace pellum::chat
