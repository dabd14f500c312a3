/*
 * Forwards the encryption screens' operations to the chat service and fetches the emojis of a
 * device verification with retries. Each forwarding method first resolves the service through the
 * stored getter, so no reference to it is kept between calls. Start-up and the user and device ids
 * come from the service itself, the verified flag goes to a separate setter, and the rest goes to
 * the service's encryption side. The emoji helper works on the abstract backend instead, so it
 * runs over any implementation of it.
 */
#include "features/chat/encryption/ChatEncryptionPorts.h"

#include "corelink/crypto/CryptoRecords.h"
#include "core/async/Async.h"
#include "services/chat/service/ChatEncryption.h"
#include "services/chat/service/ChatService.h"

namespace pellum::chat {

// The backend and both ids are taken by value because the coroutine frame has to own them across
// its suspensions; references could dangle once the caller moves on.
Future<QStringList> fetchVerificationEmojis(std::shared_ptr<ChatEncryptionBackend> backend, QString userId,
                                            QString flowId)
{
    constexpr int attempts = 3;
    constexpr auto retryPause = std::chrono::milliseconds(300);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        // The failure is only noted in the handler, since C++ does not allow `co_await` inside a
        // catch block; the pause therefore comes after it.
        bool failed = false;
        try {
            Future<QStringList> fetched = backend->fetchDeviceVerificationEmojis(userId, flowId);
            QStringList emojis = co_await fetched;
            if (!emojis.isEmpty())
                co_return emojis;
        } catch (...) {
            failed = true;
        }
        // The last attempt is not followed by a pause. Three failures cost two pauses, 600 ms in
        // all, while an empty answer leaves `failed` false and goes straight to the next attempt.
        if (failed && attempt < attempts) {
            Future<void> paused = async::delay(retryPause);
            co_await paused;
        }
    }
    // Errors are swallowed above, so a caller cannot tell three failures from three empty answers.
    co_return QStringList();
}

// The service getter has to be callable, as an empty `std::function` throws when called; the
// verified setter may be empty.
ChatServiceEncryptionBackend::ChatServiceEncryptionBackend(std::function<ChatService&()> service,
                                                           std::function<void(bool)> setDeviceVerified)
    : m_service(std::move(service)), m_setDeviceVerified(std::move(setDeviceVerified))
{
}

ChatEncryption& ChatServiceEncryptionBackend::encryption() const
{
    return m_service().encryption();
}

Future<void> ChatServiceEncryptionBackend::initialize()
{
    return service().initialize();
}

E2eeInitializedNotifier& ChatServiceEncryptionBackend::e2eeInitialized()
{
    return encryption().e2eeInitialized();
}

std::optional<QString> ChatServiceEncryptionBackend::recoveryKey() const
{
    return encryption().recoveryKey();
}

bool ChatServiceEncryptionBackend::recoveryKeyNeedsConfirmation() const
{
    return encryption().recoveryKeyNeedsConfirmation();
}

void ChatServiceEncryptionBackend::setRecoveryKeyNeedsConfirmation(bool value)
{
    encryption().setRecoveryKeyNeedsConfirmation(value);
}

bool ChatServiceEncryptionBackend::localKeysReady() const
{
    return encryption().localKeysReady();
}

Future<void> ChatServiceEncryptionBackend::loadLocalRecoveryKeyFromStorage(bool waitIfMissing)
{
    return encryption().loadLocalRecoveryKeyFromStorage(waitIfMissing);
}

Future<bool> ChatServiceEncryptionBackend::isDeviceVerified()
{
    return encryption().isDeviceVerified();
}

Future<void> ChatServiceEncryptionBackend::restoreEncryptionWithRecoveryKey(QString typedKey)
{
    return encryption().restoreEncryptionWithRecoveryKey(std::move(typedKey));
}

Future<void> ChatServiceEncryptionBackend::resetEncryptionAndGenerateNewVault()
{
    return encryption().resetEncryptionAndGenerateNewVault();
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
    return encryption().getDevicesForUser(std::move(userId));
}

Future<QString> ChatServiceEncryptionBackend::startDeviceVerification(QString userId, QString deviceId)
{
    return encryption().startDeviceVerification(std::move(userId), std::move(deviceId));
}

Future<void> ChatServiceEncryptionBackend::acceptIncomingDeviceVerification(QString userId, QString flowId)
{
    return encryption().acceptIncomingDeviceVerification(std::move(userId), std::move(flowId));
}

Future<QStringList> ChatServiceEncryptionBackend::fetchDeviceVerificationEmojis(QString userId, QString flowId)
{
    return encryption().fetchDeviceVerificationEmojis(std::move(userId), std::move(flowId));
}

Future<void> ChatServiceEncryptionBackend::confirmDeviceVerificationEmojiMatch(QString userId, QString flowId)
{
    return encryption().confirmDeviceVerificationEmojiMatch(std::move(userId), std::move(flowId));
}

Future<void> ChatServiceEncryptionBackend::cancelDeviceVerification(QString userId, QString flowId)
{
    return encryption().cancelDeviceVerification(std::move(userId), std::move(flowId));
}

ChatVerificationRelay& ChatServiceEncryptionBackend::verificationEvents()
{
    return encryption().verificationEvents();
}

void ChatServiceEncryptionBackend::setDeviceVerified(bool verified)
{
    // Without a setter the verified state is dropped silently.
    if (m_setDeviceVerified)
        m_setDeviceVerified(verified);
}

} // namespace pellum::chat
