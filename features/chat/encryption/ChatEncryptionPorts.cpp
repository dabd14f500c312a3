#include "features/chat/encryption/ChatEncryptionPorts.h"

#include "bridge/crypto/CryptoRecords.h"
#include "core/async/Async.h"
#include "services/chat/service/ChatService.h"

namespace pellum::chat {

Future<QStringList> fetchVerificationEmojis(std::shared_ptr<ChatEncryptionBackend> backend, QString userId,
                                            QString flowId)
{
    constexpr int attempts = 3;
    constexpr auto retryPause = std::chrono::milliseconds(300);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        bool failed = false;
        try {
            Future<QStringList> fetched = backend->fetchDeviceVerificationEmojis(userId, flowId);
            QStringList emojis = co_await fetched;
            if (!emojis.isEmpty())
                co_return emojis;
        } catch (...) {
            failed = true;
        }
        if (failed && attempt < attempts) {
            Future<void> paused = async::delay(retryPause);
            co_await paused;
        }
    }
    co_return QStringList();
}

ChatServiceEncryptionBackend::ChatServiceEncryptionBackend(std::function<ChatService&()> service,
                                                           std::function<void(bool)> setDeviceVerified)
    : m_service(std::move(service)), m_setDeviceVerified(std::move(setDeviceVerified))
{
}

Future<void> ChatServiceEncryptionBackend::initialize()
{
    return service().initialize();
}

E2eeInitializedNotifier& ChatServiceEncryptionBackend::e2eeInitialized()
{
    return service().e2eeInitialized();
}

std::optional<QString> ChatServiceEncryptionBackend::recoveryKey() const
{
    return service().recoveryKey();
}

bool ChatServiceEncryptionBackend::recoveryKeyNeedsConfirmation() const
{
    return service().recoveryKeyNeedsConfirmation();
}

void ChatServiceEncryptionBackend::setRecoveryKeyNeedsConfirmation(bool value)
{
    service().setRecoveryKeyNeedsConfirmation(value);
}

bool ChatServiceEncryptionBackend::localKeysReady() const
{
    return service().localKeysReady();
}

Future<void> ChatServiceEncryptionBackend::loadLocalRecoveryKeyFromStorage(bool waitIfMissing)
{
    return service().loadLocalRecoveryKeyFromStorage(waitIfMissing);
}

Future<bool> ChatServiceEncryptionBackend::isDeviceVerified()
{
    return service().isDeviceVerified();
}

Future<void> ChatServiceEncryptionBackend::restoreEncryptionWithRecoveryKey(QString typedKey)
{
    return service().restoreEncryptionWithRecoveryKey(std::move(typedKey));
}

Future<void> ChatServiceEncryptionBackend::resetEncryptionAndGenerateNewVault()
{
    return service().resetEncryptionAndGenerateNewVault();
}

std::optional<QString> ChatServiceEncryptionBackend::userId() const
{
    return service().userId();
}

std::optional<QString> ChatServiceEncryptionBackend::deviceId() const
{
    return service().deviceId();
}

Future<ChatEncryptionBackend::Devices> ChatServiceEncryptionBackend::getDevicesForUser(QString userId)
{
    return service().getDevicesForUser(std::move(userId));
}

Future<QString> ChatServiceEncryptionBackend::startDeviceVerification(QString userId, QString deviceId)
{
    return service().startDeviceVerification(std::move(userId), std::move(deviceId));
}

Future<void> ChatServiceEncryptionBackend::acceptIncomingDeviceVerification(QString userId, QString flowId)
{
    return service().acceptIncomingDeviceVerification(std::move(userId), std::move(flowId));
}

Future<QStringList> ChatServiceEncryptionBackend::fetchDeviceVerificationEmojis(QString userId, QString flowId)
{
    return service().fetchDeviceVerificationEmojis(std::move(userId), std::move(flowId));
}

Future<void> ChatServiceEncryptionBackend::confirmDeviceVerificationEmojiMatch(QString userId, QString flowId)
{
    return service().confirmDeviceVerificationEmojiMatch(std::move(userId), std::move(flowId));
}

Future<void> ChatServiceEncryptionBackend::cancelDeviceVerification(QString userId, QString flowId)
{
    return service().cancelDeviceVerification(std::move(userId), std::move(flowId));
}

ChatVerificationRelay& ChatServiceEncryptionBackend::verificationEvents()
{
    return service().verificationEvents();
}

void ChatServiceEncryptionBackend::setDeviceVerified(bool verified)
{
    if (m_setDeviceVerified)
        m_setDeviceVerified(verified);
}

} // namespace pellum::chat
